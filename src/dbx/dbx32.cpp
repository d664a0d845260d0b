// The DBX connector: the program's side of a conversation with sch-host, or
// with a design served inside the calling process. A conversation fetches the
// whole component list with its attributes in one exchange the first time a
// walk needs it and walks that copy; changes go to the host at once and are
// mirrored in the copy, so a full walk costs one round trip, not one per call.

#include "dbx/dbx32.h"

#include "common/dbxcodes.h"

#include "host/hostservice.h"
#include "design/design.h"
#include "host/protocol.h"
#include "design/textcodec.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace perechen::host;
using namespace perechen::design;

// The design's bounds are the records' widths, less the NUL.
static_assert(kRecordRefDesBytes == sizeof(ComponentRecord::refDes) - 1);
static_assert(kRecordValueBytes == sizeof(AttributeRecord::value) - 1);

// sch-host answers with the codes of common/dbxcodes.h: each must be the
// status or flag of the same name that callers of the connector see.
constexpr bool sameCode(std::int64_t host, std::int64_t connector)
{
    return host == connector;
}
static_assert(sameCode(perechen::DBX_OK, DBX_OK) && sameCode(perechen::DBX_SERVER_ERROR, DBX_SERVER_ERROR)
              && sameCode(perechen::DBX_NO_CONNECTION, DBX_NO_CONNECTION)
              && sameCode(perechen::DBX_SERVER_BUSY, DBX_SERVER_BUSY)
              && sameCode(perechen::DBX_BAD_INPUT, DBX_BAD_INPUT)
              && sameCode(perechen::DBX_ITEM_NOT_FOUND, DBX_ITEM_NOT_FOUND)
              && sameCode(perechen::DBX_NO_MORE_ITEMS, DBX_NO_MORE_ITEMS)
              && sameCode(perechen::DBX_INVALID_ATTRIBUTE_VALUE, DBX_INVALID_ATTRIBUTE_VALUE)
              && sameCode(perechen::DBX_INVALID_ATTRIBUTE_NAME, DBX_INVALID_ATTRIBUTE_NAME)
              && sameCode(perechen::DBX_DUPLICATE_ATTRIBUTE, DBX_DUPLICATE_ATTRIBUTE)
              && sameCode(perechen::DBX_COMPONENT_NOT_FOUND, DBX_COMPONENT_NOT_FOUND)
              && sameCode(perechen::DBX_ATTRIBUTE_VALUE_NOT_HELD, DBX_ATTRIBUTE_VALUE_NOT_HELD)
              && sameCode(perechen::DBX_ATTRIBUTE_DERIVED, DBX_ATTRIBUTE_DERIVED));

namespace {

// Texts point into the conversation's snapshot reply, or into its store of
// texts written since; a walk copies nothing per attribute.
struct CachedAttribute {
    std::string_view name;
    std::string_view value;
    uint32_t flags = 0; // DBX_ATTRIBUTE_* bits
};

struct CachedComponent {
    std::string_view refDes;
    std::string_view type;
    std::vector<CachedAttribute> attributes;
};

class Transport {
public:
    virtual ~Transport() = default;
    // DBX_OK with the reply, or the status of a broken conversation.
    virtual int32_t call(const std::string &request, std::string &reply) = 0;
};

class SocketTransport final : public Transport {
public:
    SocketTransport(int fd, int timeoutMs)
        : mFd(fd)
        , mTimeoutMs(timeoutMs)
    {
    }
    ~SocketTransport() override
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    int32_t call(const std::string &request, std::string &reply) override
    {
        if (mFd < 0)
            return DBX_NO_CONNECTION;
        if (sendFrame(mFd, request, mTimeoutMs) == FrameResult::Ok
            && receiveFrame(mFd, reply, mTimeoutMs) == FrameResult::Ok)
            return DBX_OK;
        // Gone or silent: either way this conversation cannot be trusted to
        // stay in step any more.
        ::close(mFd);
        mFd = -1;
        return DBX_SERVER_TERMINATED;
    }

private:
    int mFd;
    int mTimeoutMs;
};

struct InProcessHost {
    HostService service;
};

class InProcessTransport final : public Transport {
public:
    explicit InProcessTransport(std::shared_ptr<InProcessHost> host)
        : mHost(std::move(host))
    {
    }
    int32_t call(const std::string &request, std::string &reply) override
    {
        reply = mHost->service.handle(request);
        return DBX_OK;
    }

private:
    std::shared_ptr<InProcessHost> mHost;
};

constexpr std::size_t kNotStarted = static_cast<std::size_t>(-1);

struct Conversation {
    std::unique_ptr<Transport> transport;
    std::string variant; // the design variant walked, UTF-8; empty: the design itself
    bool haveSnapshot = false;
    std::unique_ptr<const std::string> snapshot; // held by pointer: the texts point into it
    std::deque<std::string> written;
    std::vector<CachedComponent> components;
    std::unordered_map<std::string_view, std::size_t> index;
    std::size_t nextComponent = kNotStarted;
    std::size_t attributeComponent = kNotStarted;
    std::size_t nextAttribute = 0;
    std::string saveFailure; // the host's reason for the last failed save, UTF-8
};

// The routines are plain C entry points without a context argument, so the
// conversations and the in-process design live here; one lock keeps callers
// on several threads from tearing them.
std::mutex gMutex;
std::map<int32_t, Conversation> gConversations;
int32_t gNextHandle = 1;
std::shared_ptr<InProcessHost> gInProcess;
bool gEnvironmentRead = false;

int32_t serveFile(const char *path, const char *variant, std::string *message)
{
    gEnvironmentRead = true;
    if (path == nullptr || *path == '\0') {
        gInProcess.reset();
        return DBX_OK;
    }
    auto host = std::make_shared<InProcessHost>();
    std::string said;
    if (!host->service.open(path, true, &said, variant != nullptr ? variant : "")) {
        if (message != nullptr)
            *message = said;
        return DBX_UNABLE_TO_OPEN_FILE;
    }
    gInProcess = std::move(host);
    return DBX_OK;
}

Conversation *find(const int32_t *conv)
{
    if (conv == nullptr)
        return nullptr;
    const auto it = gConversations.find(*conv);
    return it == gConversations.end() ? nullptr : &it->second;
}

// Reads a text field the program filled: up to its first NUL or its end,
// without the blanks that pad it.
std::string fieldText(const char *field, std::size_t width)
{
    const char *end = static_cast<const char *>(std::memchr(field, '\0', width));
    std::string s(field, end != nullptr ? static_cast<std::size_t>(end - field) : width);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

template <std::size_t N>
void putText(char (&field)[N], std::string_view text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

int32_t exchange(Conversation &c, const std::string &request, std::string &reply)
{
    if (const int32_t rc = c.transport->call(request, reply); rc != DBX_OK)
        return rc;
    MessageReader in(reply);
    const int32_t status = in.i32();
    return in.ok() ? status : DBX_BAD_SERVER_DATA;
}

// Fetches the components of `variant` into the conversation; on failure
// the conversation keeps what it had.
int32_t fetchSnapshot(Conversation &c, const std::string &variant)
{
    MessageWriter request;
    request.op(Op::Snapshot);
    // A host that knows no variants still answers the walk of the design.
    if (!variant.empty())
        request.str(variant);
    auto reply = std::make_unique<std::string>();
    if (const int32_t rc = exchange(c, request.take(), *reply); rc != DBX_OK)
        return rc;
    MessageReader in(*reply);
    in.i32();
    const uint32_t count = in.u32();
    std::vector<CachedComponent> components;
    components.reserve(std::min<uint32_t>(count, 1u << 20));
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        CachedComponent comp;
        comp.refDes = in.str();
        comp.type = in.str();
        const uint32_t attributes = in.u32();
        comp.attributes.reserve(std::min<uint32_t>(attributes, 1024));
        for (uint32_t a = 0; a < attributes && in.ok(); ++a) {
            CachedAttribute attr;
            attr.name = in.str();
            attr.value = in.str();
            attr.flags = in.u32();
            comp.attributes.push_back(std::move(attr));
        }
        components.push_back(std::move(comp));
    }
    if (!in.ok())
        return DBX_BAD_SERVER_DATA;
    c.snapshot = std::move(reply);
    c.written.clear();
    c.components = std::move(components);
    c.index.clear();
    for (std::size_t i = 0; i < c.components.size(); ++i)
        c.index.emplace(designatorKey(c.components[i].refDes), i);
    c.variant = variant;
    c.haveSnapshot = true;
    c.nextComponent = kNotStarted;
    c.attributeComponent = kNotStarted;
    c.nextAttribute = 0;
    return DBX_OK;
}

int32_t ensureSnapshot(Conversation &c)
{
    return c.haveSnapshot ? DBX_OK : fetchSnapshot(c, c.variant);
}

CachedComponent *cachedComponent(Conversation &c, const char *refDes)
{
    // " R1 " as the record gave it and "R1" as the program trimmed it are
    // one designator.
    const auto it = c.index.find(std::string(designatorKey(refDes)));
    return it == c.index.end() ? nullptr : &c.components[it->second];
}

// The C library's memset, called: for a record's constant size compilers
// inline `rep stos`, slow to start on many processors, and a walk clears a
// record for every component and attribute of the design.
void *(*const volatile clearRecord)(void *, int, std::size_t) = std::memset;

void fillComponent(const Conversation &c, std::size_t i, ComponentRecord *record)
{
    clearRecord(record, 0, sizeof *record);
    record->componentId = static_cast<int32_t>(i + 1);
    putText(record->refDes, c.components[i].refDes);
    putText(record->compType, c.components[i].type);
}

void fillAttribute(const CachedComponent &comp, std::size_t i, AttributeRecord *record)
{
    clearRecord(record, 0, sizeof *record);
    record->attributeId = static_cast<int32_t>(i + 1);
    putText(record->name, comp.attributes[i].name);
    putText(record->value, comp.attributes[i].value);
    record->numbers[DBX_ATTRIBUTE_FLAGS_INDEX] = static_cast<int32_t>(comp.attributes[i].flags);
}

// Which of the component's attributes a record read earlier stands for: the
// one at its position when the name still matches, else the first of the name.
std::size_t attributeIndex(const CachedComponent &comp, const AttributeRecord &record, const std::string &name)
{
    const std::size_t at = record.attributeId > 0 ? static_cast<std::size_t>(record.attributeId - 1) : kNotStarted;
    const std::size_t i = pickAttribute(comp.attributes, at, name);
    return i < comp.attributes.size() ? i : kNotStarted;
}

// Every routine starts alike: under the lock, a known conversation, the
// pointers it was given present.
template <typename Fn>
int32_t inConversation(int32_t *conv, bool argumentsGiven, Fn &&fn)
{
    std::lock_guard lock(gMutex);
    Conversation *c = find(conv);
    if (c == nullptr)
        return DBX_INVALID_CONV_HANDLE;
    if (!argumentsGiven)
        return DBX_BAD_INPUT;
    return fn(*c);
}

enum class Change { Add, Modify, Delete };

int32_t changeAttribute(Change kind, Conversation &c, const char *refDes, AttributeRecord *record)
{
    const std::string name = fieldText(record->name, sizeof record->name);
    const std::string value = fieldText(record->value, sizeof record->value);
    CachedComponent *comp = c.haveSnapshot ? cachedComponent(c, refDes) : nullptr;
    std::size_t at = static_cast<std::size_t>(std::max(record->attributeId - 1, 0));
    if (comp != nullptr && kind != Change::Add) {
        at = attributeIndex(*comp, *record, name);
        if (at == kNotStarted)
            return DBX_ITEM_NOT_FOUND;
    }
    MessageWriter request;
    request.op(kind == Change::Add ? Op::Add : kind == Change::Modify ? Op::Modify : Op::Delete).str(refDes);
    if (kind != Change::Add)
        request.u32(static_cast<uint32_t>(at));
    request.str(name);
    if (kind != Change::Delete)
        request.str(value);
    std::string reply;
    const int32_t status = exchange(c, request.take(), reply);
    if (status != DBX_OK || comp == nullptr)
        return status;
    // Where the walk goes on after the attribute at `i` is taken out.
    const auto erase = [&](std::size_t i) {
        comp->attributes.erase(comp->attributes.begin() + static_cast<std::ptrdiff_t>(i));
        if (c.attributeComponent == static_cast<std::size_t>(comp - c.components.data()) && i < c.nextAttribute)
            --c.nextAttribute;
    };
    switch (kind) {
    case Change::Add: {
        // A derived attribute of the name: the host wrote nothing when the
        // text stays the one shown, else the field now stands in its place.
        const auto derived = std::find_if(comp->attributes.begin(), comp->attributes.end(), [&](const CachedAttribute &a) {
            return a.name == name && (a.flags & DBX_ATTRIBUTE_DERIVED) != 0;
        });
        if (derived != comp->attributes.end()) {
            if (derived->value == value)
                break;
            erase(static_cast<std::size_t>(derived - comp->attributes.begin()));
        }
        comp->attributes.push_back({c.written.emplace_back(name), c.written.emplace_back(value), 0});
        break;
    }
    case Change::Modify:
        // A text the host took from a record is held; rewriting the same
        // stand-in form keeps it what it was.
        if (comp->attributes[at].value != value)
            comp->attributes[at].flags = 0;
        comp->attributes[at].value = c.written.emplace_back(value);
        break;
    case Change::Delete:
        // The walk goes on with the attribute after the deleted one.
        erase(at);
        break;
    }
    return DBX_OK;
}

// Writes texts, each ending in a NUL, and an empty one after the last, as
// DbxGetTitleBlock and DbxGetVariants give them.
int32_t putTextList(const std::vector<std::string_view> &list, char *buffer, int32_t bufferSize, int32_t *length)
{
    std::string texts;
    for (const std::string_view text : list) {
        // A NUL inside a text would end it early for the caller.
        std::remove_copy(text.begin(), text.end(), std::back_inserter(texts), '\0');
        texts += '\0';
    }
    texts += '\0';
    if (texts.size() > static_cast<std::size_t>(INT32_MAX))
        return DBX_BAD_SERVER_DATA;
    *length = static_cast<int32_t>(texts.size());
    if (texts.size() > static_cast<std::size_t>(bufferSize))
        return DBX_BAD_INPUT;
    std::memcpy(buffer, texts.data(), texts.size());
    return DBX_OK;
}

// Answers a routine that gives its texts as putTextList writes them: the
// host's reply to `op` holds a count of entries, and `readEntry` takes one
// entry of it into the texts.
template <typename ReadEntry>
int32_t answerTextList(int32_t *conv, Op op, char *buffer, int32_t bufferSize, int32_t *length, ReadEntry readEntry)
{
    const bool given = length != nullptr && bufferSize >= 0 && (buffer != nullptr || bufferSize == 0);
    return inConversation(conv, given, [&](Conversation &c) -> int32_t {
        std::string reply;
        if (const int32_t status = exchange(c, MessageWriter().op(op).take(), reply); status != DBX_OK)
            return status;
        MessageReader in(reply);
        in.i32();
        const uint32_t count = in.u32();
        std::vector<std::string_view> texts;
        for (uint32_t i = 0; i < count && in.ok(); ++i)
            readEntry(in, texts);
        if (!in.ok())
            return DBX_BAD_SERVER_DATA;
        return putTextList(texts, buffer, bufferSize, length);
    });
}

} // namespace

extern "C" {

int32_t TOpenDesign(int32_t, int32_t, const char *, int32_t *conv)
{
    if (conv == nullptr)
        return DBX_BAD_INPUT;
    std::lock_guard lock(gMutex);
    if (!gEnvironmentRead) {
        const char *path = std::getenv("PERECHEN_DBX_DESIGN");
        std::string message;
        if (path != nullptr && *path != '\0') {
            if (const int32_t rc = serveFile(path, nullptr, &message); rc != DBX_OK)
                return rc;
        }
        gEnvironmentRead = true;
    }
    Conversation c;
    if (gInProcess) {
        c.transport = std::make_unique<InProcessTransport>(gInProcess);
    } else {
        const int ms = dbxTimeoutMs();
        const int fd = connectTo(socketPath(), ms);
        if (fd < 0)
            return DBX_CONNECTION_ERROR;
        c.transport = std::make_unique<SocketTransport>(fd, ms);
    }
    std::string reply;
    if (const int32_t status = exchange(c, MessageWriter().op(Op::Open).take(), reply); status != DBX_OK)
        return status == DBX_SERVER_TERMINATED ? DBX_CONNECTION_ERROR : status;
    const int32_t handle = gNextHandle++;
    if (gNextHandle <= 0)
        gNextHandle = 1;
    gConversations.emplace(handle, std::move(c));
    *conv = handle;
    return DBX_OK;
}

int32_t TCloseDesign(int32_t *conv, const char *)
{
    std::lock_guard lock(gMutex);
    if (find(conv) == nullptr)
        return DBX_INVALID_CONV_HANDLE;
    gConversations.erase(*conv);
    return DBX_OK;
}

int32_t TGetDesignInfo(int32_t *conv, DesignInfoRecord *info)
{
    return inConversation(conv, info != nullptr, [&](Conversation &c) -> int32_t {
        std::string reply;
        if (const int32_t status = exchange(c, MessageWriter().op(Op::Info).take(), reply); status != DBX_OK)
            return status;
        MessageReader in(reply);
        in.i32();
        std::string path = cp1251FromUtf8Lossy(in.str());
        if (!in.ok())
            return DBX_BAD_SERVER_DATA;
        // The program keeps only the file name, so a path too long for the field
        // loses folders from its front, never the name.
        if (path.size() >= sizeof info->designName) {
            const std::size_t cut = path.find('/', path.size() - (sizeof info->designName - 1));
            path = cut == std::string::npos ? path.substr(path.size() - (sizeof info->designName - 1)) : path.substr(cut);
        }
        std::memset(info, 0, sizeof *info);
        putText(info->designName, path);
        return DBX_OK;
    });
}

int32_t TGetFirstComponent(int32_t *conv, ComponentRecord *component)
{
    return inConversation(conv, component != nullptr, [&](Conversation &c) -> int32_t {
        if (const int32_t rc = ensureSnapshot(c); rc != DBX_OK)
            return rc;
        c.nextComponent = 0;
        if (c.components.empty())
            return DBX_NO_MORE_COMPONENTS;
        fillComponent(c, c.nextComponent++, component);
        return DBX_OK;
    });
}

int32_t TGetNextComponent(int32_t *conv, ComponentRecord *component)
{
    return inConversation(conv, component != nullptr, [&](Conversation &c) -> int32_t {
        if (c.nextComponent == kNotStarted)
            return DBX_GETFIRST_NOT_CALLED;
        if (c.nextComponent >= c.components.size())
            return DBX_NO_MORE_COMPONENTS;
        fillComponent(c, c.nextComponent++, component);
        return DBX_OK;
    });
}

int32_t TGetFirstCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute)
{
    return inConversation(conv, refDes != nullptr && attribute != nullptr, [&](Conversation &c) -> int32_t {
        if (const int32_t rc = ensureSnapshot(c); rc != DBX_OK)
            return rc;
        const CachedComponent *comp = cachedComponent(c, refDes);
        if (comp == nullptr)
            return DBX_COMPONENT_NOT_FOUND;
        c.attributeComponent = static_cast<std::size_t>(comp - c.components.data());
        c.nextAttribute = 0;
        if (comp->attributes.empty())
            return DBX_NO_MORE_ITEMS;
        fillAttribute(*comp, c.nextAttribute++, attribute);
        return DBX_OK;
    });
}

int32_t TGetNextCompAttribute(int32_t *conv, AttributeRecord *attribute)
{
    return inConversation(conv, attribute != nullptr, [&](Conversation &c) -> int32_t {
        if (c.attributeComponent == kNotStarted)
            return DBX_GETCOMP_NOT_CALLED;
        const CachedComponent &comp = c.components[c.attributeComponent];
        if (c.nextAttribute >= comp.attributes.size())
            return DBX_NO_MORE_ITEMS;
        fillAttribute(comp, c.nextAttribute++, attribute);
        return DBX_OK;
    });
}

int32_t TAddCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute)
{
    return inConversation(conv, refDes != nullptr && attribute != nullptr,
                          [&](Conversation &c) -> int32_t { return changeAttribute(Change::Add, c, refDes, attribute); });
}

int32_t TModifyCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute)
{
    return inConversation(conv, refDes != nullptr && attribute != nullptr,
                          [&](Conversation &c) -> int32_t { return changeAttribute(Change::Modify, c, refDes, attribute); });
}

int32_t TDeleteCompAttribute(int32_t *conv, const char *refDes, AttributeRecord *attribute)
{
    return inConversation(conv, refDes != nullptr && attribute != nullptr,
                          [&](Conversation &c) -> int32_t { return changeAttribute(Change::Delete, c, refDes, attribute); });
}

int32_t TGetFirstSelectedItem(int32_t *conv, SelectedItemRecord *item)
{
    return inConversation(conv, item != nullptr, [&](Conversation &c) -> int32_t {
        std::string reply;
        if (const int32_t status = exchange(c, MessageWriter().op(Op::Selected).take(), reply); status != DBX_OK)
            return status;
        MessageReader in(reply);
        in.i32();
        const std::string_view refDes = in.str();
        if (!in.ok())
            return DBX_BAD_SERVER_DATA;
        std::memset(item, 0, sizeof *item);
        item->itemType = refDes.empty() ? 0 : 1;
        putText(item->refDes, refDes);
        return DBX_OK;
    });
}

int32_t TSaveDesign(int32_t *conv)
{
    return inConversation(conv, true, [&](Conversation &c) -> int32_t {
        std::string reply;
        const int32_t status = exchange(c, MessageWriter().op(Op::Save).take(), reply);
        c.saveFailure.clear();
        if (status != DBX_OK && !reply.empty()) {
            MessageReader in(reply);
            in.i32();
            const std::string_view why = in.str();
            if (in.ok())
                c.saveFailure = why;
        }
        return status;
    });
}

int32_t DbxSaveFailure(int32_t *conv, char *message, int32_t messageSize)
{
    return inConversation(conv, message != nullptr && messageSize > 0, [&](Conversation &c) -> int32_t {
        const std::size_t n = std::min(c.saveFailure.size(), static_cast<std::size_t>(messageSize - 1));
        std::memcpy(message, c.saveFailure.data(), n);
        message[n] = '\0';
        return DBX_OK;
    });
}

int32_t DbxGetTitleBlock(int32_t *conv, char *buffer, int32_t bufferSize, int32_t *length)
{
    return answerTextList(conv, Op::TitleBlock, buffer, bufferSize, length,
                          [](MessageReader &in, std::vector<std::string_view> &texts) {
                              const std::string_view name = in.str();
                              const std::string_view value = in.str();
                              // An empty name would end the list early.
                              if (!name.empty()) {
                                  texts.push_back(name);
                                  texts.push_back(value);
                              }
                          });
}

int32_t DbxGetVariants(int32_t *conv, char *buffer, int32_t bufferSize, int32_t *length)
{
    return answerTextList(conv, Op::Variants, buffer, bufferSize, length,
                          [](MessageReader &in, std::vector<std::string_view> &texts) {
                              // An empty name would end the list early; it would name the design itself anyway.
                              if (const std::string_view name = in.str(); !name.empty())
                                  texts.push_back(name);
                          });
}

int32_t DbxUseVariant(int32_t *conv, const char *variant)
{
    return inConversation(conv, true, [&](Conversation &c) -> int32_t {
        return fetchSnapshot(c, variant != nullptr ? variant : "");
    });
}

int32_t DbxServeDesignFile(const char *path, const char *variant, char *message, int32_t messageSize)
{
    std::lock_guard lock(gMutex);
    std::string text;
    const int32_t status = serveFile(path, variant, &text);
    if (message != nullptr && messageSize > 0) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(messageSize - 1));
        std::memcpy(message, text.data(), n);
        message[n] = '\0';
    }
    return status;
}

} // extern "C"
