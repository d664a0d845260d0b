#pragma once

#include "design/design.h"
#include "design/textlayout.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace perechen::design {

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

// A P-CAD ASCII schematic (ACCEL_ASCII, Windows-1251) held losslessly: the
// file's bytes plus the components of its netlist. Saving unchanged gives the
// same bytes; a change rewrites only the spans it touches.
class PcadSchematic final : public Design {
public:
    // Reads and checks a design; on refusal returns null and sets *error to
    // a message for the user. `name` is how the file is named in messages.
    static std::unique_ptr<PcadSchematic> parse(std::string bytes, const std::string &name,
                                                std::string *error);
    static std::unique_ptr<PcadSchematic> load(const std::string &path, std::string *error);
    // A design from the bytes already read from path.
    static std::unique_ptr<PcadSchematic> load(const std::string &path, std::string bytes, std::string *error);

    const std::string &path() const override { return mPath; }
    const std::string &bytes() const { return mBytes; }
    const std::string &lineEnding() const { return mEol; }
    const std::vector<Component> &components() const { return mComponents; }
    // By designator, blanks around it not counting.
    const Component *find(std::string_view refDes) const;
    bool modified() const override { return mModified; }

    std::size_t componentCount() const override { return mComponents.size(); }
    const std::string &refDes(std::size_t i) const override { return mComponents[i].refDes; }
    const std::string &type(std::size_t i) const override { return mComponents[i].type; }
    std::size_t attributeCount(std::size_t i) const override { return mComponents[i].attributes.size(); }
    const std::string &attributeName(std::size_t i, std::size_t a) const override
    {
        return mComponents[i].attributes[a].name;
    }
    const std::string &attributeValue(std::size_t i, std::size_t a) const override
    {
        return mComponents[i].attributes[a].value;
    }
    // Windows-1251 is the format's own encoding: every text is held.
    bool attributeValueHeld(std::size_t, std::size_t) const override { return true; }
    std::size_t findComponent(std::string_view refDes) const override;

    // Edits of the component named refDes. `index` is the attribute's
    // position as last read (from 0); when the attribute there has another
    // name, the first attribute of that name is meant.
    EditResult addAttribute(std::string_view refDes, std::string_view name, std::string_view value) override;
    EditResult modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                               std::string_view value) override;
    EditResult deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name) override;

    // The file's bytes with every edit applied.
    std::string render() const;
    // Writes render() atomically to path() (or to `path` when given) and
    // continues from the written bytes. On failure nothing changes.
    bool save(std::string *error, const std::string &path, const ReplaceGuard &guard = {});
    bool save(std::string *error) override { return save(error, std::string()); }
    bool saveGuarded(std::string *error, const ReplaceGuard &guard) override
    {
        return save(error, std::string(), guard);
    }

    // The text form of the format: quotes, backslashes and line breaks escaped.
    static std::string quote(std::string_view text);

    // Same components with the same attributes, in the same order, and the
    // same attributes on their gates.
    bool sameContent(const PcadSchematic &other) const;

private:
    bool renderInto(std::string &out) const;

    std::string mPath;
    std::string mBytes;
    std::string mEol;
    std::vector<Component> mComponents;
    std::unordered_map<std::string, std::size_t> mIndex;
    bool mModified = false;
};

} // namespace perechen::design
