#include "schematic/attributes.h"

#include "naming/matchpattern.h"
#include "naming/normalizevalue.h"
#include "naming/textrules.h"
#include "schematic/cp1251.h"
#include "schematic/dbxstatus.h"
#include "schematic/refdes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace perechen {

namespace {

const QString kTitle = QStringLiteral("Title");
const QString kType = QStringLiteral("Type");
const QString kSType = QStringLiteral("SType");
const QString kValue = QStringLiteral("Value");
const QString kAddit = QStringLiteral("Addit");
const QString kDocum = QStringLiteral("Docum");
const QString kNote = QStringLiteral("Note");
const QString kSupplier = QStringLiteral("Поставщик");
const QString kProductCode = QStringLiteral("Код продукции");

// The attributes the list reads.
struct Listed {
    std::string_view bytes;
    const QString *name;
    QString ComponentAttributes::*field;
};
const Listed kListed[] = {
    {"Title", &kTitle, &ComponentAttributes::Title}, {"Type", &kType, &ComponentAttributes::Type},
    {"SType", &kSType, &ComponentAttributes::SType}, {"Value", &kValue, &ComponentAttributes::Value},
    {"Addit", &kAddit, &ComponentAttributes::Addit}, {"Docum", &kDocum, &ComponentAttributes::Docum},
    {"Note", &kNote, &ComponentAttributes::Note},
    // "Поставщик" and "Код продукции" as the records hold them, in Windows-1251.
    {"\xCF\xEE\xF1\xF2\xE0\xE2\xF9\xE8\xEA", &kSupplier, &ComponentAttributes::Supplier},
    {"\xCA\xEE\xE4 \xEF\xF0\xEE\xE4\xF3\xEA\xF6\xE8\xE8", &kProductCode, &ComponentAttributes::ProductCode},
};

// A text field of a record: left-aligned, blank-padded to its width, with a
// NUL after the text when asked and when it fits.
template <std::size_t N>
void putText(char (&field)[N], const QByteArray &text, bool nul)
{
    const std::size_t used = std::min<std::size_t>(std::size_t(text.size()), N);
    std::memset(field, ' ', N);
    std::memcpy(field, text.constData(), used);
    if (nul && used < N)
        field[used] = '\0';
}

QString attributeName(const AttributeRecord &record) { return TrimFixedText(record.name, sizeof record.name); }

QString attributeValue(const AttributeRecord &record) { return TrimFixedText(record.value, sizeof record.value); }

// Designators as the connector takes them: Windows-1251, NUL-terminated.
QByteArray designatorBytes(const QString &refDes) { return EncodeCp1251(refDes).bytes; }

void insertOrdered(QStringList &list, const QString &value)
{
    const auto at = std::lower_bound(list.begin(), list.end(), value,
                                     [](const QString &a, const QString &b) { return compareOrdinal(a, b) < 0; });
    if (at == list.end() || compareOrdinal(*at, value) != 0)
        list.insert(at, value);
}

} // namespace

std::int32_t DbxConversation::open()
{
    close();
    const std::int32_t status = mDbx.TOpenDesign(0, 16000, "sch", &mHandle);
    mOpen = true; // closed even after a failed opening, as every caller does
    return status;
}

void DbxConversation::close()
{
    if (mOpen) {
        mDbx.TCloseDesign(&mHandle, "");
        mOpen = false;
    }
}

bool IsListedDesignator(const QString &refDes)
{
    return MatchesPattern(refDes, u"[A-Z]*");
}

namespace {

// The other tools' field names as the connector's records hold them.
bool isOtherToolFieldBytes(std::string_view name)
{
    // Every such name is Cyrillic: an ASCII name is none of them.
    if (name.empty() || static_cast<unsigned char>(name.front()) < 0x80)
        return false;
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> out;
        for (const QStringView n : OtherToolFieldNames())
            out.push_back(EncodeCp1251(n.toString()).bytes);
        return out;
    }();
    return std::any_of(names.begin(), names.end(),
                       [&](const QByteArray &n) { return std::string_view(n.constData(), std::size_t(n.size())) == name; });
}

std::vector<SymbolField> decodedOthers(const ComponentAttributes &a)
{
    std::vector<SymbolField> out;
    out.reserve(a.others.size());
    for (const auto &[name, value] : a.others)
        out.push_back({DecodeCp1251(name.data(), name.size()), DecodeCp1251(value.data(), value.size())});
    return out;
}

} // namespace

ComponentAttributes ReadComponentAttributes(DbxConversation &conversation, const QString &refDes)
{
    ComponentAttributes out;
    const DbxLibrary &dbx = conversation.dbx();
    const QByteArray designator = designatorBytes(refDes);
    AttributeRecord record{};
    bool otherTool = false;
    // The other attributes as the records hold them, decoded only for a
    // symbol that carries another tool's field.
    std::vector<std::pair<std::string, std::string>> others;
    for (std::int32_t status = dbx.TGetFirstCompAttribute(conversation.handle(), designator.constData(), &record);
         status == DBX_OK; status = dbx.TGetNextCompAttribute(conversation.handle(), &record)) {
        // The names are compared as the record holds them: the list's are
        // ASCII, which Windows-1251 writes as it is, and a name of other
        // bytes is none of them, so no other name is decoded.
        const std::string_view name = FixedTextBytes(record.name, sizeof record.name);
        const auto listed = std::find_if(std::begin(kListed), std::end(kListed),
                                         [&](const Listed &l) { return l.bytes == name; });
        if (listed == std::end(kListed)) {
            otherTool = otherTool || isOtherToolFieldBytes(name);
            others.emplace_back(name, FixedTextBytes(record.value, sizeof record.value));
            continue;
        }
        const QString &known = *listed->name;
        out.*listed->field = attributeValue(record);
        const std::int32_t flags = record.numbers[DBX_ATTRIBUTE_FLAGS_INDEX];
        out.notHeld.removeAll(known);
        if (flags & DBX_ATTRIBUTE_VALUE_NOT_HELD)
            out.notHeld.append(known);
        out.derived.removeAll(known);
        if (flags & DBX_ATTRIBUTE_DERIVED) {
            if (out.derived.isEmpty())
                out.derived.reserve(int(std::size(kListed)));
            out.derived.append(known);
        }
    }
    if (otherTool)
        out.others = std::move(others);
    return out;
}

FieldSetNaming ListNaming(const QString &refDes, const ComponentAttributes &a)
{
    const NamingAttributes own{a.Title, a.Type, a.SType, a.Value, a.Addit, a.Docum, a.Note};
    if (a.others.empty()) {
        FieldSetNaming out;
        out.attributes = own;
        return out;
    }
    return ApplyFieldSets(refDes, own, a.derived, decodedOthers(a));
}

FieldSetNaming ListNamer::operator()(const QString &refDes, const ComponentAttributes &a)
{
    if (a.others.empty())
        return ListNaming(refDes, a);
    // The key: every text the naming depends on, each ended by a byte no
    // text holds; the designator's own field only where a template may name
    // the designator.
    constexpr char end = '\x1f';
    const auto add = [this](const QString &text) {
        mKey.append(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
        mKey.append(end);
    };
    mKey.truncate(0); // keeps its room
    const QChar letter = ValueUnitLetter(refDes);
    mKey.append(reinterpret_cast<const char *>(&letter), sizeof letter);
    for (const QString *text : {&a.Title, &a.Type, &a.SType, &a.Value, &a.Addit, &a.Docum, &a.Note})
        add(*text);
    for (const QString &name : a.derived)
        add(name);
    static const QByteArray designatorNames[] = {EncodeCp1251(QStringLiteral("Обозначение")).bytes,
                                                 QByteArrayLiteral("Reference")};
    bool namesDesignator = false;
    for (const auto &[name, value] : a.others) {
        if (name == "Reference")
            continue;
        if (!namesDesignator && value.find('$') != std::string::npos) {
            for (const QByteArray &n : designatorNames)
                namesDesignator = namesDesignator
                    || value.find(std::string_view(n.constData(), std::size_t(n.size()))) != std::string::npos;
        }
        mKey.append(name.data(), qsizetype(name.size()));
        mKey.append(end);
        mKey.append(value.data(), qsizetype(value.size()));
        mKey.append(end);
    }
    if (namesDesignator)
        return ListNaming(refDes, a);
    if (const auto it = mNamings.constFind(mKey); it != mNamings.cend())
        return *it;
    FieldSetNaming naming = ListNaming(refDes, a);
    mNamings.insert(mKey, naming);
    return naming;
}

std::int32_t WriteComponentAttributeStatus(const DbxLibrary &dbx, MessageSeam &messages, const QString &refDes,
                                           const QString &name, const QString &value, bool *shown)
{
    if (shown)
        *shown = false;
    if (!IsListedDesignator(refDes))
        return DBX_COMPONENT_NOT_FOUND;
    const Cp1251Encoding encoded = EncodeCp1251(value.left(255));
    if (!encoded.ok())
        return DBX_INVALID_ATTRIBUTE_VALUE;

    DbxConversation conversation(dbx);
    if (const std::int32_t status = conversation.open(); status != DBX_OK) {
        conversation.close();
        messages.show({QStringLiteral("AttribWrite: ") + DbxStatusText(status), MessageIcon::Exclamation});
        if (shown)
            *shown = true;
        return status;
    }
    const QByteArray designator = designatorBytes(refDes);
    AttributeRecord record{};
    for (std::int32_t status = dbx.TGetFirstCompAttribute(conversation.handle(), designator.constData(), &record);
         status == DBX_OK; status = dbx.TGetNextCompAttribute(conversation.handle(), &record)) {
        if (attributeName(record) == name) {
            putText(record.value, encoded.bytes, true);
            return dbx.TModifyCompAttribute(conversation.handle(), designator.constData(), &record);
        }
    }
    return DBX_ITEM_NOT_FOUND;
}

bool WriteComponentAttribute(const DbxLibrary &dbx, MessageSeam &messages, const QString &refDes,
                             const QString &name, const QString &value)
{
    return WriteComponentAttributeStatus(dbx, messages, refDes, name, value) == DBX_OK;
}

std::vector<QStringList> GroupAttributeValueLists(DbxConversation &conversation, const QString &refDes,
                                                  const QStringList &names)
{
    const DbxLibrary &dbx = conversation.dbx();
    const QString prefix = RefDesPrefix(refDes);
    std::vector<QStringList> lists(std::size_t(names.size()));
    // A candidate is kept from one component to the next, so a member without
    // the attribute adds the value seen before it again, which changes nothing.
    QStringList candidates(names.size());
    ComponentRecord component{};
    AttributeRecord record{};
    for (std::int32_t status = dbx.TGetFirstComponent(conversation.handle(), &component); status == DBX_OK;
         status = dbx.TGetNextComponent(conversation.handle(), &component)) {
        const QString designator = TrimFixedText(component.refDes, sizeof component.refDes);
        if (RefDesPrefix(designator) != prefix)
            continue;
        std::vector<bool> found(std::size_t(names.size()), false);
        const QByteArray bytes = designatorBytes(designator);
        for (std::int32_t a = dbx.TGetFirstCompAttribute(conversation.handle(), bytes.constData(), &record);
             a == DBX_OK; a = dbx.TGetNextCompAttribute(conversation.handle(), &record)) {
            const qsizetype i = names.indexOf(attributeName(record));
            if (i >= 0 && !found[std::size_t(i)]) {
                found[std::size_t(i)] = true;
                candidates[i] = attributeValue(record);
            }
            if (std::all_of(found.begin(), found.end(), [](bool f) { return f; }))
                break;
        }
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!candidates[i].isEmpty())
                insertOrdered(lists[std::size_t(i)], candidates[i]);
    }
    return lists;
}

QStringList GroupAttributeValues(DbxConversation &conversation, const QString &refDes, const QString &name)
{
    return GroupAttributeValueLists(conversation, refDes, {name}).front();
}

void AttribsAdd(const DbxLibrary &dbx, MessageSeam &messages, const QString &refDes, const QString &title)
{
    DbxConversation conversation(dbx);
    if (const std::int32_t status = conversation.open(); status != DBX_OK) {
        conversation.close();
        messages.show({QStringLiteral("AttribsAdd: ") + DbxStatusText(status), MessageIcon::Exclamation});
        return;
    }
    const QString groupPrefix = RefDesPrefix(refDes);
    const Cp1251Encoding titleEncoded = EncodeCp1251(title);
    if (!refDes.isEmpty() && !titleEncoded.ok()) {
        // The group's titles would all turn into question marks: refuse the
        // pass, as a single write refuses such a value.
        conversation.close();
        messages.show({QStringLiteral("AttribsAdd: ") + DbxStatusText(DBX_INVALID_ATTRIBUTE_VALUE),
                       MessageIcon::Exclamation});
        return;
    }
    const QByteArray &titleBytes = titleEncoded.bytes;
    const QString created[] = {kTitle, kSType, kAddit, kDocum, kNote};
    ComponentRecord component{};
    // One record for the whole pass: an added attribute carries the fields of
    // the attribute read last, as the connector expects a full record.
    AttributeRecord record{};
    for (std::int32_t status = dbx.TGetFirstComponent(conversation.handle(), &component); status == DBX_OK;
         status = dbx.TGetNextComponent(conversation.handle(), &component)) {
        const QString designator = TrimFixedText(component.refDes, sizeof component.refDes);
        if (!IsListedDesignator(designator))
            continue;
        const QByteArray bytes = designatorBytes(designator);
        bool found[5] = {false, false, false, false, false};
        for (std::int32_t a = dbx.TGetFirstCompAttribute(conversation.handle(), bytes.constData(), &record);
             a == DBX_OK; a = dbx.TGetNextCompAttribute(conversation.handle(), &record)) {
            const QString name = attributeName(record);
            if (name == QStringLiteral("ID")) {
                dbx.TDeleteCompAttribute(conversation.handle(), bytes.constData(), &record);
            } else if (name == kTitle) {
                if (!refDes.isEmpty() && groupPrefix == RefDesPrefix(designator)) {
                    putText(record.value, titleBytes, false);
                    dbx.TModifyCompAttribute(conversation.handle(), bytes.constData(), &record);
                }
                found[0] = true;
            } else {
                for (int i = 1; i < 5; ++i)
                    if (name == created[i])
                        found[i] = true;
            }
        }
        for (int i = 0; i < 5; ++i) {
            if (found[i])
                continue;
            putText(record.name, created[i].toLatin1(), true);
            putText(record.value, QByteArray(), false);
            dbx.TAddCompAttribute(conversation.handle(), bytes.constData(), &record);
        }
    }
}

QString SelectedComponent(const DbxLibrary &dbx, MessageSeam &messages)
{
    DbxConversation conversation(dbx);
    if (const std::int32_t status = conversation.open(); status != DBX_OK) {
        conversation.close();
        messages.show({QStringLiteral("cmdSelect: ") + DbxStatusText(status), MessageIcon::Exclamation});
        return {};
    }
    SelectedItemRecord item{};
    const std::int32_t status = dbx.TGetFirstSelectedItem(conversation.handle(), &item);
    conversation.close();
    if (status != DBX_OK) {
        messages.show({QStringLiteral("Выделенный символ не найден"), MessageIcon::Exclamation});
        return {};
    }
    const QString designator = TrimFixedText(item.refDes, sizeof item.refDes);
    if (!IsListedDesignator(designator)) {
        messages.show({QStringLiteral("Выделен не символ схемы"), MessageIcon::Exclamation});
        return {};
    }
    return designator;
}

std::int32_t SaveDesignStatus(const DbxLibrary &dbx, QString *reason)
{
    DbxConversation conversation(dbx);
    std::int32_t status = conversation.open();
    if (status == DBX_OK)
        status = dbx.TSaveDesign(conversation.handle());
    // "Server Error" alone would not tell the user that the editor changed
    // what was edited here too, nor which attribute.
    if (status != DBX_OK && reason != nullptr && dbx.DbxSaveFailure != nullptr) {
        char text[4096] = {};
        if (dbx.DbxSaveFailure(conversation.handle(), text, sizeof text) == DBX_OK)
            *reason = QString::fromUtf8(text);
    }
    return status;
}

QString SaveFailureText(std::int32_t status, const QString &reason)
{
    QString text = QStringLiteral("Схема не сохранена!\nПричина: ") + DbxStatusText(status);
    if (!reason.isEmpty())
        text += u'\n' + reason;
    return text;
}

bool SaveSchematic(const DbxLibrary &dbx, MessageSeam &messages)
{
    QString reason;
    if (const std::int32_t status = SaveDesignStatus(dbx, &reason); status != DBX_OK) {
        messages.show({SaveFailureText(status, reason), MessageIcon::Exclamation});
        return false;
    }
    messages.show({QStringLiteral("Схема сохранена успешно!"), MessageIcon::Information});
    return true;
}

} // namespace perechen
