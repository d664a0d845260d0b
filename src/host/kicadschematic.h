#pragma once

#include "host/design.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace perechen::host {

// The title block of a KiCad schematic, UTF-8 as in the file.
struct KicadTitleBlock {
    std::string title;
    std::string date;
    std::string rev;
    std::string company;
};

// A KiCad 6 to 9 schematic (.kicad_sch, UTF-8 S-expressions): the root file
// and every sheet file of its hierarchy, each held losslessly as its bytes
// plus the spans of what an edit may touch. Components are the placed symbols
// of the hierarchy's instances: a sheet used twice gives its symbols twice,
// the units of one part make one component, and symbols left out of the
// bill of materials are no components at all. Saving unchanged writes
// nothing; a change rewrites only the strings and forms it touches, in the
// files that hold them.
class KicadSchematic final : public Design {
public:
    // Gives the bytes of a file of the design, or false with *error set.
    using FileReader = std::function<bool(const std::string &path, std::string &bytes, std::string *error)>;

    // Reads the hierarchy from its root file; on refusal returns null with a
    // message naming the file (and the line where one is to blame).
    static std::unique_ptr<KicadSchematic> load(const std::string &rootPath, std::string *error);
    static std::unique_ptr<KicadSchematic> load(const std::string &rootPath, const FileReader &read,
                                                std::string *error);

    // Whether bytes are a KiCad schematic (ignoring a byte-order mark and blanks).
    static bool recognises(std::string_view bytes);
    // The root's title block; false when the bytes are no readable schematic.
    static bool readTitleBlock(std::string_view bytes, KicadTitleBlock &out);
    // The case-size text a footprint name gives for `Type` (see the README).
    static std::string typeFromFootprint(std::string_view footprint);

    const std::string &path() const override { return mPath; }
    bool modified() const override { return mModified; }
    std::size_t componentCount() const override { return mComponents.size(); }
    const std::string &refDes(std::size_t i) const override { return mComponents[i].refDes; }
    const std::string &type(std::size_t i) const override { return mComponents[i].type; }
    std::size_t attributeCount(std::size_t i) const override { return mComponents[i].view.size(); }
    const std::string &attributeName(std::size_t i, std::size_t a) const override
    {
        return mComponents[i].view[a].name;
    }
    const std::string &attributeValue(std::size_t i, std::size_t a) const override
    {
        return mComponents[i].view[a].value;
    }
    bool attributeValueHeld(std::size_t i, std::size_t a) const override { return !mComponents[i].view[a].lossy; }
    bool hasComponent(std::string_view refDes) const override;

    EditResult addAttribute(std::string_view refDes, std::string_view name, std::string_view value) override;
    EditResult modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                               std::string_view value) override;
    EditResult deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name) override;
    bool save(std::string *error) override;

    // The files of the hierarchy, root first, and the bytes each would have
    // with every pending edit applied.
    std::vector<std::string> files() const;
    std::string render(const std::string &file) const;

    // Public only for the implementation's helpers.
    struct Field {
        std::string name;  // UTF-8
        std::string value; // UTF-8, as edited
        std::string fileValue;
        bool inFile = false;
        bool removed = false;
        bool hidden = false;
        Span valueToken;
        Span removal;
        std::size_t node = 0;
    };
    // One instance entry: KiCad 7+ inside the symbol, KiCad 6 in the root's
    // symbol_instances (there with the value and footprint of the instance).
    struct Instance {
        std::string path;
        std::string reference;
        int unit = 0;
        bool hasValue = false;
        bool hasFootprint = false;
        std::string value, fileValue, footprint, fileFootprint;
        Span valueToken, footprintToken;
    };
    // A hidden field's form, cloned for additions: its text and where its
    // name, value and id stand in it.
    struct Template {
        std::string text;
        Span name, value, id;
    };
    struct Symbol {
        std::string libId;
        std::string uuid;
        int unit = 1;
        bool inBom = true;
        std::vector<Field> fields;
        std::vector<Instance> instances;
        std::size_t insertAt = 0; // after its last field
        std::string indent;       // of its fields
        int maxId = -1;           // KiCad 6/7 field ids
        double x = 0, y = 0;
        int line = 0; // of the symbol, for messages
        Template hiddenTemplate; // one of its own hidden fields
        std::vector<std::size_t> users; // components it is a unit of
    };
    struct SheetRef {
        std::string uuid;
        std::string file; // as written, relative to the file naming it
        bool inBom = true;
        int line = 0;
    };
    struct File {
        std::string path;
        std::string bytes;
        std::string eol;
        int version = 0;
        std::string uuid;
        std::vector<Symbol> symbols;
        std::vector<SheetRef> sheets;
        std::vector<Instance> rootInstances; // KiCad 6, root only
        bool haveRootInstances = false;
        Template hiddenTemplate; // for symbols without a hidden field
        int uses = 0; // instances of the file in the hierarchy
    };

private:
    struct AttributeView {
        std::string name;  // Windows-1251, readable form where it could not be held
        std::string value;
        bool lossy = false;
        enum class Kind { Field, Reference, Derived } kind = Kind::Field;
        std::string fieldName; // UTF-8 name of the field it shows
    };
    struct Placement {
        std::size_t file = 0;
        std::size_t symbol = 0;
        Instance *kicad6 = nullptr; // the root's entry for this instance
    };
    struct Component {
        std::string refDes; // Windows-1251
        std::string type;
        std::vector<Placement> units;
        std::vector<AttributeView> view;
    };

    KicadSchematic() = default;
    void buildView(Component &c);
    void rebuildViewsOf(const Component &edited);
    Component *findMutable(std::string_view refDes);
    const AttributeView *pick(const Component &c, std::size_t index, std::string_view name) const;
    std::string renderFile(const File &f) const;

    std::string mPath;
    std::vector<std::unique_ptr<File>> mFiles;
    std::vector<Component> mComponents;
    std::unordered_map<std::string, std::size_t> mIndex;
    bool mModified = false;
};

} // namespace perechen::host
