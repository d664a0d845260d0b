#include "design/followeddesign.h"

#include "design/edits.h"
#include "design/filesetwriter.h"
#include "design/textcodec.h"

#include <algorithm>
#include <unordered_map>

namespace perechen::design {

namespace {

std::string names(const std::vector<std::string> &paths)
{
    std::string out;
    for (const std::string &p : paths)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

// The place of the occurrence-th attribute named `name`, or the count.
std::size_t nthNamed(const Design &design, std::size_t component, std::string_view name, std::size_t occurrence)
{
    const std::size_t count = design.attributeCount(component);
    for (std::size_t a = 0; a < count; ++a) {
        if (design.attributeName(component, a) == name && occurrence-- == 0)
            return a;
    }
    return count;
}

std::size_t occurrenceOf(const Design &design, std::size_t component, std::size_t attribute)
{
    std::size_t n = 0;
    for (std::size_t a = 0; a < attribute; ++a)
        n += design.attributeName(component, a) == design.attributeName(component, attribute) ? 1 : 0;
    return n;
}

std::unordered_map<std::string, std::size_t> byKey(const Design &design)
{
    std::unordered_map<std::string, std::size_t> out;
    out.reserve(design.componentCount());
    for (std::size_t c = 0; c < design.componentCount(); ++c)
        out.emplace(design.componentKey(c), c);
    return out;
}

std::optional<std::string> valueOf(const Design &design, std::size_t component, const FollowedDesign::Edit &edit)
{
    const std::size_t a = nthNamed(design, component, edit.name, edit.occurrence);
    if (a == design.attributeCount(component))
        return std::nullopt;
    return design.attributeValue(component, a);
}

std::string gone(const std::vector<std::string> &paths, bool pending)
{
    return "not saved: " + names(paths) + (paths.size() == 1 ? " was" : " were")
           + " deleted or renamed since read and is not made anew; nothing is written"
           + (pending ? " and the edits stay pending" : "");
}

std::string where(const FollowedDesign::Edit &edit)
{
    return edit.file + ": " + utf8FromCp1251(edit.refDes) + ", " + utf8FromCp1251(edit.name);
}

const char *resultText(EditResult r)
{
    switch (r) {
    case EditResult::Ok: return "done";
    case EditResult::NoComponent: return "no such component";
    case EditResult::NoAttribute: return "no such attribute";
    case EditResult::Duplicate: return "the attribute is there already";
    case EditResult::BadName: return "the name cannot be written";
    case EditResult::BadValue: return "the text cannot be written";
    case EditResult::ValueTooLong: return "the file's text is longer than the program shows";
    }
    return "refused";
}

} // namespace

std::vector<std::string> editConflicts(const Design &design, const std::vector<FollowedDesign::Edit> &edits)
{
    std::vector<std::string> out;
    const auto components = byKey(design);
    for (const FollowedDesign::Edit &edit : edits) {
        const auto it = components.find(edit.key);
        if (it == components.end()) {
            out.push_back(where(edit) + ": изменено здесь, а компонент удален в редакторе схем");
            continue;
        }
        const std::optional<std::string> disk = valueOf(design, it->second, edit);
        if (disk != edit.before && disk != edit.after)
            out.push_back(where(edit) + ": изменено и здесь, и в редакторе схем");
    }
    return out;
}

bool applyEdits(Design &design, const std::vector<FollowedDesign::Edit> &edits, std::string *error)
{
    const auto components = byKey(design);
    for (const FollowedDesign::Edit &edit : edits) {
        const auto it = components.find(edit.key);
        const std::size_t c = it == components.end() ? design.componentCount() : it->second;
        EditResult r = EditResult::NoComponent;
        if (c < design.componentCount()) {
            const std::size_t a = nthNamed(design, c, edit.name, edit.occurrence);
            const bool present = a < design.attributeCount(c);
            const std::string refDes = design.refDes(c);
            if (present && edit.after && design.attributeValue(c, a) == *edit.after)
                continue;
            if (!present && !edit.after)
                continue;
            r = !edit.after ? design.deleteAttribute(refDes, a, edit.name)
                : present   ? design.modifyAttribute(refDes, a, edit.name, *edit.after)
                            : design.addAttribute(refDes, edit.name, *edit.after);
        }
        if (r != EditResult::Ok) {
            if (error != nullptr)
                *error = "not saved: " + where(edit) + ": the edit cannot be made on the file as it is now ("
                         + resultText(r) + "); nothing is written and the edits stay pending";
            return false;
        }
    }
    return true;
}

std::unique_ptr<FollowedDesign> FollowedDesign::load(const std::string &path, std::string *error,
                                                     const std::string &variant, std::string *notice)
{
    auto out = std::unique_ptr<FollowedDesign>(new FollowedDesign());
    out->mVariant = variant;
    std::string said = finishInterruptedSave(path);
    out->mDesign = loadDesign(path, out->mStamps.reader(), error, variant, true);
    if (!out->mDesign)
        return nullptr;
    // A project or a netlist names the design by another file than the one
    // a save keeps its journal beside.
    if (out->mDesign->path() != path) {
        if (std::string more = finishInterruptedSave(out->mDesign->path()); !more.empty()) {
            said = std::move(more);
            out->mStamps = FileStamps();
            out->mDesign = loadDesign(path, out->mStamps.reader(), error, variant, true);
            if (!out->mDesign)
                return nullptr;
        }
    }
    if (notice != nullptr)
        *notice = std::move(said);
    return out;
}

FollowedDesign::FollowedDesign(std::unique_ptr<Design> design)
    : mDesign(std::move(design))
{
}

void FollowedDesign::logEdit(Edit edit)
{
    const auto same = std::find_if(mEdits.begin(), mEdits.end(), [&](const Edit &e) {
        return e.key == edit.key && e.name == edit.name && e.occurrence == edit.occurrence;
    });
    if (same == mEdits.end()) {
        mEdits.push_back(std::move(edit));
        return;
    }
    // What counts is the text it had before the first edit and the one it
    // has now; edited back, there is nothing left to merge.
    same->after = std::move(edit.after);
    if (same->after == same->before)
        mEdits.erase(same);
}

FollowedDesign::Edit FollowedDesign::editOf(std::size_t component, std::string_view name) const
{
    Edit edit;
    edit.key = mDesign->componentKey(component);
    edit.refDes = mDesign->refDes(component);
    edit.file = mDesign->componentFile(component);
    edit.name = name;
    return edit;
}

EditResult FollowedDesign::addAttribute(std::string_view refDes, std::string_view name, std::string_view value)
{
    EditTarget t;
    Edit edit;
    if (checkAdd(*mDesign, refDes, name, value, t) == EditResult::Ok) {
        edit = editOf(t.component, name);
        // A format may show an attribute it derives before the file has it.
        if (const std::size_t a = nthNamed(*mDesign, t.component, name, 0); a < mDesign->attributeCount(t.component))
            edit.before = mDesign->attributeValue(t.component, a);
        edit.after = std::string(value);
    }
    const EditResult r = mDesign->addAttribute(refDes, name, value);
    if (r == EditResult::Ok)
        logEdit(std::move(edit));
    return r;
}

EditResult FollowedDesign::modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                                           std::string_view value)
{
    EditTarget t;
    Edit edit;
    const bool logged = checkModify(*mDesign, refDes, index, name, value, t) == EditResult::Ok && !t.unchanged;
    if (logged) {
        edit = editOf(t.component, name);
        edit.occurrence = occurrenceOf(*mDesign, t.component, t.attribute);
        edit.before = mDesign->attributeValue(t.component, t.attribute);
        edit.after = std::string(value);
    }
    const EditResult r = mDesign->modifyAttribute(refDes, index, name, value);
    if (r == EditResult::Ok && logged)
        logEdit(std::move(edit));
    return r;
}

EditResult FollowedDesign::deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name)
{
    EditTarget t;
    Edit edit;
    if (checkDelete(*mDesign, refDes, index, name, t) == EditResult::Ok) {
        edit = editOf(t.component, name);
        edit.occurrence = occurrenceOf(*mDesign, t.component, t.attribute);
        edit.before = mDesign->attributeValue(t.component, t.attribute);
    }
    const EditResult r = mDesign->deleteAttribute(refDes, index, name);
    if (r == EditResult::Ok)
        logEdit(std::move(edit));
    return r;
}

bool FollowedDesign::reread(std::string *error)
{
    FileStamps stamps;
    auto again = loadDesign(path(), stamps.reader(), error, mVariant, true);
    if (!again)
        return false;
    mDesign = std::move(again);
    mStamps = std::move(stamps);
    mEdits.clear();
    return true;
}

FollowedDesign::Disk FollowedDesign::follow(std::string *message)
{
    if (!followed())
        return Disk::Same;
    const FileStamps::Look look = mStamps.look();
    if (look.same())
        return Disk::Same;
    std::string said;
    if (!look.changed.empty())
        said = "changed on disk since read: " + names(look.changed);
    if (!look.missing.empty())
        said += (said.empty() ? "" : "; ") + std::string("deleted or renamed since read: ") + names(look.missing);
    if (mDesign->modified()) {
        if (message != nullptr)
            *message = said + "; a save merges the edits pending here into the files";
        return Disk::ChangedWithEdits;
    }
    std::string why;
    if (!reread(&why)) {
        if (message != nullptr)
            *message = said + "; kept as read before: " + why;
        return look.missing.empty() ? Disk::Unreadable : Disk::Missing;
    }
    if (message != nullptr)
        *message = "read again: " + said;
    return Disk::Reread;
}

bool FollowedDesign::merge(const FileStamps::Look &look, const GuardFor &guard, std::string *error)
{
    // Read as the files now are: the hierarchy as the editor left it, so a
    // file gone with the sheet that used it is no longer asked for.
    FileStamps stamps;
    std::string why;
    auto again = loadDesign(path(), stamps.reader(), &why, mVariant, true);
    if (!again) {
        if (error != nullptr)
            *error = !look.missing.empty() ? gone(look.missing, true)
                                           : "not saved: the design was changed on disk and cannot be read now: " + why
                                                 + "; nothing is written and the edits stay pending";
        return false;
    }
    if (const std::vector<std::string> conflicts = editConflicts(*again, mEdits); !conflicts.empty()) {
        if (error != nullptr) {
            *error = "not saved: changed both here and in the schematic editor:";
            for (const std::string &line : conflicts)
                *error += "\n" + line;
            *error += "\nnothing is written; the edits stay pending (open --discard or quit --discard drops them)";
        }
        return false;
    }
    if (!applyEdits(*again, mEdits, error) || !again->saveGuarded(error, guard(stamps)))
        return false;
    mDesign = std::move(again);
    mStamps = std::move(stamps);
    mEdits.clear();
    return true;
}

bool FollowedDesign::saveGuarded(std::string *error, const ReplaceGuard &outer)
{
    if (!followed())
        return mDesign->saveGuarded(error, outer);
    bool tripped = false;
    const GuardFor guard = [&](const FileStamps &stamps) {
        ReplaceGuard g;
        g.beforePlacing = outer.beforePlacing;
        g.unchanged = [&stamps, &outer, &tripped](const std::string &target, int fd) {
            std::string why = stamps.differs(target, fd);
            if (why.empty() && outer.unchanged)
                why = outer.unchanged(target, fd);
            tripped |= !why.empty();
            return why;
        };
        return g;
    };
    // Another program's save in the instant before a file is replaced is
    // put back by the writer, then merged with as any other.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        tripped = false;
        std::string why;
        if (saveOnce(guard, &why))
            return true;
        if (!tripped || attempt == kAttempts) {
            if (error != nullptr)
                *error = tripped ? "not saved: " + why + "; nothing is written and the edits stay pending" : why;
            return false;
        }
    }
}

bool FollowedDesign::saveOnce(const GuardFor &guard, std::string *error)
{
    const FileStamps::Look look = mStamps.look();
    // Gone and nothing else changed: the design still names the file, and a
    // save would make it anew where the editor took it away.
    if (!look.missing.empty() && look.changed.empty()) {
        if (error != nullptr)
            *error = gone(look.missing, mDesign->modified());
        return false;
    }
    if (!look.same()) {
        if (!mDesign->modified())
            return reread(error);
        if (!merge(look, guard, error))
            return false;
    } else {
        if (!mDesign->saveGuarded(error, guard(mStamps)))
            return false;
        mEdits.clear();
    }
    // The stamps of the files as now written. Should another program have
    // saved them again meanwhile, that is what is read: nothing is pending.
    std::string ignored;
    reread(&ignored);
    return true;
}

} // namespace perechen::design
