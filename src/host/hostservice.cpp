#include "host/hostservice.h"

#include "common/dbxcodes.h"
#include "host/protocol.h"
#include "design/textcodec.h"

#include <algorithm>
#include <iostream>

namespace perechen::host {

using namespace perechen::design;

namespace {

std::int32_t statusOf(EditResult r)
{
    switch (r) {
    case EditResult::Ok: return DBX_OK;
    case EditResult::NoComponent: return DBX_COMPONENT_NOT_FOUND;
    case EditResult::NoAttribute: return DBX_ITEM_NOT_FOUND;
    case EditResult::Duplicate: return DBX_DUPLICATE_ATTRIBUTE;
    case EditResult::BadName: return DBX_INVALID_ATTRIBUTE_NAME;
    case EditResult::BadValue:
    case EditResult::ValueTooLong: return DBX_INVALID_ATTRIBUTE_VALUE;
    }
    return DBX_SERVER_ERROR;
}

// What the first snapshot of a design takes room for per attribute: its
// name, value and flags with their lengths, each text as long as a naming
// attribute's usually is and more.
constexpr std::size_t kRoomPerAttribute = 64;

std::string reply(std::int32_t status)
{
    return MessageWriter().i32(status).take();
}

// Every component with every attribute.
void writeSnapshot(const Design &d, MessageWriter &out)
{
    out.i32(DBX_OK).u32(static_cast<std::uint32_t>(d.componentCount()));
    for (std::size_t c = 0; c < d.componentCount(); ++c) {
        const std::size_t count = d.attributeCount(c);
        out.str(d.refDes(c)).str(d.type(c)).u32(static_cast<std::uint32_t>(count));
        for (std::size_t a = 0; a < count; ++a) {
            out.str(d.attributeName(c, a)).str(d.attributeValue(c, a));
            out.u32((d.attributeValueHeld(c, a) ? 0u : std::uint32_t(DBX_ATTRIBUTE_VALUE_NOT_HELD))
                    | (d.attributeDerived(c, a) ? std::uint32_t(DBX_ATTRIBUTE_DERIVED) : 0u));
        }
    }
}

} // namespace

HostService::HostService(std::unique_ptr<Design> design)
    : mDesign(design ? std::make_unique<FollowedDesign>(std::move(design)) : nullptr)
{
}

void HostService::changed()
{
    if (onChange)
        onChange();
}

bool HostService::open(const std::string &path, bool discard, std::string *message, const std::string &variant)
{
    if (mDesign && mDesign->modified() && !discard) {
        *message = mDesign->path() + " has unsaved changes: save them first, or open with --discard";
        return false;
    }
    std::string notice;
    auto design = FollowedDesign::load(path, message, variant, &notice);
    if (!design)
        return false;
    mDesign = std::move(design);
    mSelected.clear();
    mSaveFailure.clear();
    // A save that was cut short and is now finished or undone: said where
    // every opening is seen, sch-host's and the in-process connector's.
    mDiskState = notice;
    if (!notice.empty())
        std::cerr << notice << std::endl;
    *message = "opened " + path + " (" + std::to_string(mDesign->componentCount()) + " components)"
               + (notice.empty() ? "" : "; " + notice);
    changed();
    return true;
}

bool HostService::save(std::string *message)
{
    if (!mDesign) {
        *message = "no design is open";
        return false;
    }
    if (!mDesign->save(message)) {
        mSaveFailure = *message;
        changed();
        return false;
    }
    mSaveFailure.clear();
    mDiskState.clear();
    *message = "saved " + mDesign->path();
    changed();
    return true;
}

bool HostService::follow()
{
    if (!mDesign)
        return false;
    std::string message;
    const FollowedDesign::Disk disk = mDesign->follow(&message);
    if (disk == FollowedDesign::Disk::Same)
        return false;
    if (disk != FollowedDesign::Disk::Reread) {
        // Said once, not at every look while the edits wait for a save.
        if (message != mDiskState) {
            mDiskState = message;
            changed();
        }
        return false;
    }
    mDiskState.clear();
    mSaveFailure.clear();
    // The selected item stays while the design still has it.
    if (!mSelected.empty() && !mDesign->hasComponent(mSelected))
        mSelected.clear();
    changed();
    return true;
}

void HostService::select(std::string refDes, bool otherItem)
{
    mSelected = std::move(refDes);
    mOtherItem = otherItem && mSelected.empty();
    changed();
}

void HostService::setBusy(bool busy)
{
    mBusy = busy;
    changed();
}

std::string HostService::statusText() const
{
    std::string s;
    if (mDesign) {
        s += "design: " + mDesign->path() + "\n";
        s += "components: " + std::to_string(mDesign->componentCount()) + "\n";
        s += std::string("unsaved changes: ") + (mDesign->modified() ? "yes" : "no") + "\n";
        if (!mDiskState.empty())
            s += "on disk: " + mDiskState + "\n";
        if (!mSaveFailure.empty())
            s += "last save: " + mSaveFailure + "\n";
    } else {
        s += "design: none\n";
    }
    s += "selected: "
         + (mOtherItem ? std::string("an item that is not a component")
            : mSelected.empty() ? std::string("none")
                                : utf8FromCp1251(mSelected))
         + "\n";
    s += std::string("busy: ") + (mBusy ? "on" : "off");
    return s;
}

std::string HostService::control(bool ok, const std::string &message)
{
    return MessageWriter().i32(ok ? 0 : 1).str(message).take();
}

std::string HostService::snapshot(const Design &d)
{
    // Walks repeat: the last snapshot's size spares the reply its regrowth.
    // The first takes room for more than most designs write (room reserved
    // and not written costs nothing): megabytes for a large design, which
    // growing would copy and hold twice over at its peak, while measuring
    // them first would read every attribute of the design twice.
    std::size_t bytes = mSnapshotBytes;
    if (bytes == 0) {
        bytes = 8;
        for (std::size_t c = 0; c < d.componentCount(); ++c)
            bytes += 12 + d.refDes(c).size() + d.type(c).size() + d.attributeCount(c) * kRoomPerAttribute;
    }
    MessageWriter out;
    out.reserve(bytes);
    writeSnapshot(d, out);
    mSnapshotBytes = out.bytes().size();
    return out.take();
}

std::int32_t HostService::variantDesign(const std::string &name, std::unique_ptr<Design> &out) const
{
    std::vector<std::string> names;
    std::string error;
    if (!designVariants(mDesign->path(), names, &error))
        return DBX_SERVER_ERROR;
    if (std::find(names.begin(), names.end(), name) == names.end())
        return DBX_ITEM_NOT_FOUND;
    out = loadDesign(mDesign->path(), &error, name);
    if (!out)
        return DBX_SERVER_ERROR;
    // One by one, a refusal passed over: the variant leaves the part out,
    // or its own text of the field stands over the design's and is not the
    // edit's to replace; either way the variant shows what it says itself.
    for (const FollowedDesign::Edit &edit : mDesign->pendingEdits())
        applyEdits(*out, {edit}, nullptr);
    return DBX_OK;
}

std::string HostService::handle(std::string_view request)
{
    MessageReader in(request);
    const auto op = static_cast<Op>(in.u8());
    if (!in.ok())
        return reply(DBX_BAD_INPUT);
    const bool dbxOp = op < Op::ControlOpen;
    if (dbxOp && op != Op::Open && !mDesign)
        return reply(DBX_NO_CONNECTION);
    // Every conversation begins with Open (a command with its one request):
    // what it walks is what the files hold now, unless edits are pending here.
    if ((op == Op::Open && !mBusy) || op == Op::ControlSelect || op == Op::ControlStatus)
        follow();

    switch (op) {
    case Op::Open:
        return reply(mBusy ? DBX_SERVER_BUSY : mDesign ? DBX_OK : DBX_NO_CONNECTION);
    case Op::Info:
        return MessageWriter().i32(DBX_OK).str(mDesign->path()).take();
    case Op::Snapshot: {
        // The variant is a later addition to the request: without it, the
        // design itself, as for every client that never names one.
        const std::string variant = in.atEnd() ? std::string() : std::string(in.str());
        if (!in.ok())
            return reply(DBX_BAD_INPUT);
        if (variant.empty())
            return snapshot(mDesign->design());
        std::unique_ptr<Design> chosen;
        if (const std::int32_t status = variantDesign(variant, chosen); status != DBX_OK)
            return reply(status);
        return snapshot(*chosen);
    }
    case Op::Add:
    case Op::Modify:
    case Op::Delete: {
        const std::string_view refDes = in.str();
        const std::uint32_t index = op == Op::Add ? 0 : in.u32();
        const std::string_view name = in.str();
        const std::string_view value = op == Op::Delete ? std::string_view() : in.str();
        if (!in.ok())
            return reply(DBX_BAD_INPUT);
        // The connector's own bound: a value no record holds could never be
        // changed through one afterwards.
        if (value.size() > kRecordValueBytes)
            return reply(DBX_INVALID_ATTRIBUTE_VALUE);
        const EditResult r = op == Op::Add      ? mDesign->addAttribute(refDes, name, value)
                             : op == Op::Modify ? mDesign->modifyAttribute(refDes, index, name, value)
                                                : mDesign->deleteAttribute(refDes, index, name);
        if (r == EditResult::Ok)
            changed();
        return reply(statusOf(r));
    }
    case Op::Selected:
        if (mSelected.empty() && !mOtherItem)
            return reply(DBX_NO_MORE_ITEMS);
        return MessageWriter().i32(DBX_OK).str(mSelected).take();
    case Op::Save: {
        std::string message;
        if (save(&message))
            return reply(DBX_OK);
        // The status the connector's routine returns, and the reason (UTF-8)
        // for a caller that asks for it.
        return MessageWriter().i32(DBX_SERVER_ERROR).str(message).take();
    }
    case Op::TitleBlock: {
        const TitleBlock tb = mDesign->titleBlock();
        std::vector<std::pair<std::string, const std::string *>> filled;
        for (const auto &[name, text] : {std::pair{"title", &tb.title}, std::pair{"date", &tb.date},
                                         std::pair{"rev", &tb.rev}, std::pair{"company", &tb.company}}) {
            if (!text->empty())
                filled.emplace_back(name, text);
        }
        for (std::size_t i = 0; i < tb.comments.size(); ++i) {
            if (!tb.comments[i].empty())
                filled.emplace_back("comment" + std::to_string(i + 1), &tb.comments[i]);
        }
        MessageWriter out;
        out.i32(DBX_OK).u32(static_cast<std::uint32_t>(filled.size()));
        for (const auto &[name, text] : filled)
            out.str(name).str(*text);
        return out.take();
    }
    case Op::Variants: {
        std::vector<std::string> names;
        if (std::string error; !designVariants(mDesign->path(), names, &error))
            return reply(DBX_SERVER_ERROR);
        MessageWriter out;
        out.i32(DBX_OK).u32(static_cast<std::uint32_t>(names.size()));
        for (const std::string &name : names)
            out.str(name);
        return out.take();
    }
    case Op::ControlOpen: {
        const std::string path(in.str());
        const bool discard = in.u8() != 0;
        std::string message;
        const bool ok = in.ok() && open(path, discard, &message);
        return control(ok, message);
    }
    case Op::ControlSelect: {
        const bool otherItem = in.u8() != 0;
        const std::string refDes(in.str());
        if (!in.ok())
            return control(false, "bad request");
        if (!refDes.empty() && (!mDesign || !mDesign->hasComponent(refDes)))
            return control(false, "no component " + utf8FromCp1251(refDes) + " in the design");
        select(refDes, otherItem);
        return control(true, otherItem ? "selected an item that is not a component"
                             : refDes.empty() ? "nothing selected"
                                              : "selected " + utf8FromCp1251(refDes));
    }
    case Op::ControlBusy: {
        const bool busy = in.u8() != 0;
        setBusy(busy);
        return control(in.ok(), busy ? "busy on" : "busy off");
    }
    case Op::ControlSave: {
        std::string message;
        const bool ok = save(&message);
        return control(ok, message);
    }
    case Op::ControlStatus:
        return control(true, statusText());
    case Op::ControlQuit: {
        const bool discard = in.u8() != 0;
        if (mDesign && mDesign->modified() && !discard)
            return control(false, mDesign->path() + " has unsaved changes: save them first, or quit with --discard");
        mQuit = true;
        return control(true, "quitting");
    }
    }
    return reply(DBX_BAD_INPUT);
}

} // namespace perechen::host
