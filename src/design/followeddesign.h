#pragma once

#include "design/design.h"
#include "design/filestamps.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace perechen::design {

// A design that follows its files on disk while another program (the
// schematic editor) may save them too. It keeps the stamps of every file it
// read and a log of the edits made since; looking again re-reads the design
// when the files changed and nothing is pending, and a save with edits
// pending merges: the files read again, every edit checked against them and
// applied to them, or nothing written at all. Nothing another program saved
// is ever written over.
class FollowedDesign final : public Design {
public:
    // Reads the design at path and takes the stamps of its files.
    // `variant` names a KiCad design variant (empty: the base design); every
    // re-read reads the same one.
    // A save of it cut short (killed, power lost) is first finished or
    // undone as its journal says; *notice (when given) then says which.
    static std::unique_ptr<FollowedDesign> load(const std::string &path, std::string *error,
                                                const std::string &variant = {}, std::string *notice = nullptr);
    // A design read by other means: its files are not followed.
    explicit FollowedDesign(std::unique_ptr<Design> design);

    // One edit as the merge needs it: the component by its key, the
    // attribute by name and place among those of its name, the text it had
    // when edited and the text it is to have (none: absent).
    struct Edit {
        std::string key;
        std::string refDes; // as the user knew it, for messages
        std::string file;
        std::string name;
        std::size_t occurrence = 0;
        std::optional<std::string> before;
        std::optional<std::string> after;
    };

    enum class Disk { Same, Reread, ChangedWithEdits, Missing, Unreadable };
    // Looks at the files again. Changed and nothing pending: the design is
    // read again (Reread), or kept when the files cannot be read now
    // (Unreadable, *message says why). With edits pending the design stays
    // as it is (ChangedWithEdits) until a save merges. *message names the
    // files.
    Disk follow(std::string *message);

    const std::vector<Edit> &pendingEdits() const { return mEdits; }
    // The design as read from the files and edited since: a walk of all its
    // attributes asks it directly.
    const Design &design() const { return *mDesign; }
    bool followed() const { return !mStamps.empty(); }

    const std::string &path() const override { return mDesign->path(); }
    bool modified() const override { return mDesign->modified(); }
    std::size_t componentCount() const override { return mDesign->componentCount(); }
    const std::string &refDes(std::size_t c) const override { return mDesign->refDes(c); }
    const std::string &type(std::size_t c) const override { return mDesign->type(c); }
    std::size_t attributeCount(std::size_t c) const override { return mDesign->attributeCount(c); }
    const std::string &attributeName(std::size_t c, std::size_t a) const override
    {
        return mDesign->attributeName(c, a);
    }
    const std::string &attributeValue(std::size_t c, std::size_t a) const override
    {
        return mDesign->attributeValue(c, a);
    }
    bool attributeValueHeld(std::size_t c, std::size_t a) const override { return mDesign->attributeValueHeld(c, a); }
    bool attributeDerived(std::size_t c, std::size_t a) const override { return mDesign->attributeDerived(c, a); }
    TitleBlock titleBlock() const override { return mDesign->titleBlock(); }
    std::size_t findComponent(std::string_view refDes) const override { return mDesign->findComponent(refDes); }
    std::string componentKey(std::size_t c) const override { return mDesign->componentKey(c); }
    const std::string &componentFile(std::size_t c) const override { return mDesign->componentFile(c); }

    EditResult addAttribute(std::string_view refDes, std::string_view name, std::string_view value) override;
    EditResult modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                               std::string_view value) override;
    EditResult deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name) override;

    // Before writing, looks at the files: one deleted or renamed fails the
    // save naming it (it is never made anew); changed ones are merged with
    // the pending edits, or the save fails naming each designator and
    // attribute changed on both sides and writes nothing. Each file is
    // replaced only while it still holds what was read; one another program
    // saved in that last instant is put back and merged with as any other
    // (a few times at most). On failure the edits stay pending.
    bool saveGuarded(std::string *error, const ReplaceGuard &guard) override;

private:
    FollowedDesign() = default;
    // An edit of the named attribute of component, known as the merge knows it.
    Edit editOf(std::size_t component, std::string_view name) const;
    void logEdit(Edit edit);
    // The guard of a save made from the files as `stamps` knows them.
    using GuardFor = std::function<ReplaceGuard(const FileStamps &stamps)>;
    bool merge(const FileStamps::Look &look, const GuardFor &guard, std::string *error);
    bool saveOnce(const GuardFor &guard, std::string *error);
    // Reads the design again as the files now are; false leaves all as it was.
    bool reread(std::string *error);

    std::unique_ptr<Design> mDesign;
    FileStamps mStamps;
    std::string mVariant;
    std::vector<Edit> mEdits;
};

// Where `edits` land in `design` (read again from the disk): the lines naming
// every file, designator and attribute changed on both sides, empty when
// every edited attribute still holds the text it had when edited or already
// the new one.
std::vector<std::string> editConflicts(const Design &design, const std::vector<FollowedDesign::Edit> &edits);
// Applies `edits` to `design` through its own edit operations; false with
// *error when one is refused.
bool applyEdits(Design &design, const std::vector<FollowedDesign::Edit> &edits, std::string *error);

} // namespace perechen::design
