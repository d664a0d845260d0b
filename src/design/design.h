#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace perechen::design {

// ValueTooLong: the value in the file is longer than the connector's record
// shows it, so replacing it would cut text the user never saw.
enum class EditResult { Ok, NoComponent, NoAttribute, Duplicate, BadName, BadValue, ValueTooLong };

// What the connector's records hold of a designator and of an attribute value
// (each field ends in a NUL).
inline constexpr std::size_t kRecordRefDesBytes = 99;
inline constexpr std::size_t kRecordValueBytes = 255;

// A designator as the program compares it: up to its first NUL, without the
// blanks around it, as the program's fixed-text trimming gives it.
std::string_view designatorKey(std::string_view refDes);

// Why a design whose designator (Windows-1251) does not fit the record's
// field is refused: every reader refuses it rather than lose the component.
std::string designatorTooLong(std::string_view refDes);

// The drawing's title block as the design's file holds it, in KiCad's terms
// (title, date, rev, company, comments 1 to 9). UTF-8: it is only ever read,
// so nothing of it has to fit the records' code page.
struct TitleBlock {
    std::string title;
    std::string date;
    std::string rev;
    std::string company;
    std::array<std::string, 9> comments;

    bool operator==(const TitleBlock &) const = default;
};

// What a save must find under each name at the instant it puts its new file
// there: the file the design was read from. `unchanged` is handed the target
// and a descriptor open on what stood there; it answers an empty text, or
// why that is not the file read (another program saved it meanwhile).
// `beforePlacing` is called right before each target is replaced: where a
// test puts another program's save inside that window.
struct ReplaceGuard {
    std::function<std::string(const std::string &target, int fd)> unchanged;
    std::function<void(const std::string &target)> beforePlacing;
};

// One open design as sch-host and the connector see it, whatever its format:
// components with their attributes, edited in memory and saved on request.
// Every text crossing this interface is Windows-1251, as the connector's
// records are; each format keeps its own bytes and writes back only what an
// edit changed.
class Design {
public:
    virtual ~Design() = default;

    // The file named to open the design (for KiCad the root schematic).
    virtual const std::string &path() const = 0;
    virtual bool modified() const = 0;

    virtual std::size_t componentCount() const = 0;
    virtual const std::string &refDes(std::size_t component) const = 0;
    // What the component is drawn from: P-CAD's compRef, KiCad's lib_id.
    virtual const std::string &type(std::size_t component) const = 0;
    virtual std::size_t attributeCount(std::size_t component) const = 0;
    virtual const std::string &attributeName(std::size_t component, std::size_t attribute) const = 0;
    virtual const std::string &attributeValue(std::size_t component, std::size_t attribute) const = 0;
    // False when the design holds a text Windows-1251 has no bytes for and
    // attributeValue gives its readable stand-in ("<U+2126>") instead.
    virtual bool attributeValueHeld(std::size_t component, std::size_t attribute) const = 0;
    // True for an attribute the design shows without holding it: a KiCad
    // naming field the symbol lacks, its text derived (`Type` from the
    // footprint, `Title` from the designator's class) or empty. Nothing in a
    // file stands behind it; writing a text other than the one shown creates
    // the field, and an edit that leaves the text as shown writes nothing.
    virtual bool attributeDerived(std::size_t, std::size_t) const { return false; }
    // The component named refDes (blanks around it not counting), or
    // componentCount() when there is none.
    virtual std::size_t findComponent(std::string_view refDes) const = 0;
    bool hasComponent(std::string_view refDes) const { return findComponent(refDes) < componentCount(); }

    // `index` is the attribute's position as last read (from 0); when the
    // attribute there has another name, the first attribute of that name is meant.
    virtual EditResult addAttribute(std::string_view refDes, std::string_view name, std::string_view value) = 0;
    virtual EditResult modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                                       std::string_view value) = 0;
    virtual EditResult deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name) = 0;

    // Writes every changed file atomically; on failure the edits stay pending.
    virtual bool save(std::string *error) { return saveGuarded(error, {}); }
    // The same, each file replaced only while `guard` finds it as read.
    virtual bool saveGuarded(std::string *error, const ReplaceGuard &guard) = 0;

    // Empty for a format whose files keep no title block (P-CAD).
    virtual TitleBlock titleBlock() const { return {}; }
    // What names the component across a re-read of the design, so an edit
    // made here finds it again after another program saved the files: by
    // default its designator.
    virtual std::string componentKey(std::size_t component) const { return std::string(designatorKey(refDes(component))); }
    // The file that holds the component, for messages.
    virtual const std::string &componentFile(std::size_t) const { return path(); }
};

// Gives the bytes of a file of a design, or false with *error set.
using FileReader = std::function<bool(const std::string &path, std::string &bytes, std::string *error)>;

// The attribute an edit means by (index, name), for every reader and the
// connector alike: the one at `index` when it carries that name, else the
// first of that name; list.size() when there is none.
template <typename List>
std::size_t pickAttribute(const List &list, std::size_t index, std::string_view name)
{
    if (index < list.size() && list[index].name == name)
        return index;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return i;
    }
    return list.size();
}

// The design a file given by the user stands for: KiCad's intermediate
// netlist (an .xml, as KiCad's "Generate BOM" dialog hands it to its
// command) means the project beside it of the same base name, read from its
// own files; any other file is itself.
std::string designFileFor(const std::string &path);

// Opens the design at path with the reader its content asks for: a P-CAD
// ASCII schematic (ACCEL_ASCII), a KiCad schematic ("(kicad_sch") or KiCad
// project (.kicad_pro), or the project a KiCad netlist stands for. `variant`
// names a KiCad design variant (empty: the base design). Anything else is
// refused with a message naming the file.
std::unique_ptr<Design> loadDesign(const std::string &path, std::string *error, const std::string &variant = {});
// The same, every file of the design read through `read`. `filesOnDisk`
// says that `read` reads the files on disk: a design may then let go of a
// file's bytes once read and read them again from the disk (checked against
// what it read) when a save needs them; otherwise it keeps them.
std::unique_ptr<Design> loadDesign(const std::string &path, const FileReader &read, std::string *error,
                                   const std::string &variant = {}, bool filesOnDisk = false);

// The names of the design variants the design at path defines (UTF-8);
// false with *error when its project file cannot be read. A design without
// variants gives none.
bool designVariants(const std::string &path, std::vector<std::string> &names, std::string *error);

} // namespace perechen::design
