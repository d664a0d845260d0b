#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace perechen::host {

// Byte range [begin, end) of the file as read.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Names and values are Windows-1251 bytes with the file's escapes resolved.
struct Attribute {
    std::string name;
    std::string value;
    // Attributes read from the file remember where they stand, so a save
    // rewrites only their value token or cuts out their list.
    bool inFile = false;
    std::string fileValue;
    Span valueToken;
    Span removal;
};

struct Component {
    std::string refDes;
    int line = 0; // of the compInst, for messages
    std::string type; // the compRef
    std::vector<Attribute> attributes;
    // The same-named attributes of the component's placed gates (symbols).
    std::vector<Attribute> gateAttributes;
    // Lists cut out by deletions, waiting for the next save.
    std::vector<Span> removed;
    // Where added attributes go: before the compInst's closing parenthesis,
    // on a line of their own when that parenthesis stands on its own line.
    std::size_t insertAt = 0;
    bool insertAtLineStart = false;
    std::string childIndent;
};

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

// A P-CAD ASCII schematic (ACCEL_ASCII, Windows-1251) held losslessly: the
// file's bytes plus the components of its netlist. Saving unchanged gives the
// same bytes; a change rewrites only the spans it touches.
class PcadSchematic {
public:
    // Reads and checks a design; on refusal returns null and sets *error to
    // a message for the user. `name` is how the file is named in messages.
    static std::unique_ptr<PcadSchematic> parse(std::string bytes, const std::string &name,
                                                std::string *error);
    static std::unique_ptr<PcadSchematic> load(const std::string &path, std::string *error);

    const std::string &path() const { return mPath; }
    const std::string &bytes() const { return mBytes; }
    const std::string &lineEnding() const { return mEol; }
    const std::vector<Component> &components() const { return mComponents; }
    // By designator, blanks around it not counting.
    const Component *find(std::string_view refDes) const;
    bool modified() const { return mModified; }

    // Edits of the component named refDes. `index` is the attribute's
    // position as last read (from 0); when the attribute there has another
    // name, the first attribute of that name is meant.
    EditResult addAttribute(std::string_view refDes, std::string_view name, std::string_view value);
    EditResult modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                               std::string_view value);
    EditResult deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name);

    // The file's bytes with every edit applied.
    std::string render() const;
    // Writes render() atomically to path() (or to `path` when given) and
    // continues from the written bytes. On failure nothing changes.
    bool save(std::string *error, const std::string &path = {});

    // The text form of the format: quotes, backslashes and line breaks escaped.
    static std::string quote(std::string_view text);

    // Same components with the same attributes, in the same order.
    bool sameContent(const PcadSchematic &other) const;

private:
    Component *findMutable(std::string_view refDes);
    static EditResult checkText(std::string_view name, std::string_view value);

    std::string mPath;
    std::string mBytes;
    std::string mEol;
    std::vector<Component> mComponents;
    std::unordered_map<std::string, std::size_t> mIndex;
    bool mModified = false;
};

// Writes bytes to path through a temporary file in the same folder that is
// flushed to disk and renamed over the target; keeps the target's mode.
bool writeFileAtomically(const std::string &path, std::string_view bytes, std::string *error);

} // namespace perechen::host
