#pragma once

#include "design/design.h"
#include "design/kicad/viewtexts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace perechen::design {

namespace kicad {
struct File;
struct PlacedComponent;
struct Placement;
struct Root;
} // namespace kicad

// A KiCad 6 to 9 schematic (.kicad_sch, UTF-8 S-expressions): the root file
// and every sheet file of its hierarchy, each held losslessly as its bytes
// (or read again, checked, when those were let go of) plus the spans of what
// an edit may touch. Components are the placed symbols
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

    // Opens a KiCad design as the user names it: a project file (.kicad_pro)
    // gives every top-level sheet of its project; a schematic gives its
    // hierarchy, with the instance paths its project (the .kicad_pro beside
    // it) gives. A schematic that another sheet of its project names, or
    // one of several top-level sheets, is refused naming the project file
    // to open instead. `variant` names a design variant of the project
    // (empty: the base design); one the project does not define is refused
    // naming those it does.
    static std::unique_ptr<KicadSchematic> open(const std::string &path, const std::string &variant,
                                                std::string *error);
    // The same, every file of the design read through `read`; with
    // `filesOnDisk` (`read` reads the disk's files) their bytes are let go
    // of once read, and read again from the disk when a save or a render
    // needs them: a file that then differs from what was read is refused.
    static std::unique_ptr<KicadSchematic> open(const std::string &path, const std::string &variant,
                                                const FileReader &read, std::string *error,
                                                bool filesOnDisk = false);
    // The design variants the project of a KiCad design names (UTF-8), in
    // its order; false with *error when its project file cannot be read.
    static bool variantNames(const std::string &path, std::vector<std::string> &names, std::string *error);

    // Whether bytes are a KiCad schematic (ignoring a byte-order mark and blanks).
    static bool recognises(std::string_view bytes);
    // The case-size text a footprint name gives for `Type` (see the README).
    static std::string typeFromFootprint(std::string_view footprint);

    ~KicadSchematic() override;
    KicadSchematic(KicadSchematic &&) noexcept;
    KicadSchematic &operator=(KicadSchematic &&) noexcept;

    const std::string &path() const override { return mPath; }
    bool modified() const override { return mModified; }
    std::size_t componentCount() const override;
    const std::string &refDes(std::size_t i) const override;
    const std::string &type(std::size_t i) const override;
    std::size_t attributeCount(std::size_t i) const override;
    const std::string &attributeName(std::size_t i, std::size_t a) const override;
    const std::string &attributeValue(std::size_t i, std::size_t a) const override;
    bool attributeValueHeld(std::size_t i, std::size_t a) const override;
    bool attributeDerived(std::size_t i, std::size_t a) const override;
    std::size_t findComponent(std::string_view refDes) const override;

    EditResult addAttribute(std::string_view refDes, std::string_view name, std::string_view value) override;
    EditResult modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                               std::string_view value) override;
    EditResult deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name) override;
    bool saveGuarded(std::string *error, const ReplaceGuard &guard) override;
    // The root's: the sheet KiCad prints the project's title block on.
    TitleBlock titleBlock() const override;
    // The uuid of the component's first unit and the instance path it is placed at.
    std::string componentKey(std::size_t i) const override;
    const std::string &componentFile(std::size_t i) const override;

    // The files of the hierarchy, root first, and the bytes each would have
    // with every pending edit applied.
    std::vector<std::string> files() const;
    std::string render(const std::string &file) const;

private:
    struct AttributeView;
    struct ViewPlace;
    using Component = kicad::PlacedComponent;

    KicadSchematic();
    static std::unique_ptr<KicadSchematic> load(const std::string &path, const std::vector<kicad::Root> &roots,
                                                const std::string &variant, const FileReader &read,
                                                std::string *error, bool filesOnDisk);
    // Gives f its bytes again when they were let go of: read from the disk
    // and checked to be those read; false with *error when they differ or
    // cannot be read. letGo() lets go of them again.
    static bool takeBack(kicad::File &f, std::string *error);
    static void letGo(kicad::File &f);
    void buildView(std::size_t component);
    void makeView(const Component &c, std::vector<AttributeView> &views);
    const AttributeView &view(std::size_t i, std::size_t a) const;
    // What a field's name is to the views, the name seen at the k-th field
    // of a symbol; valid until the next call.
    struct ShownName {
        std::string utf8;
        const std::string *shown = nullptr; // in mTexts
        std::uint32_t index = 0;            // in mNames
        enum class Role { Reference, Value, Footprint, Other } role = Role::Other;
        int naming = -1; // among the naming fields
    };
    const ShownName &shownName(std::size_t k, const std::string &utf8);
    // The UTF-8 name of the field a view shows.
    std::string fieldNameOf(const Component &c, const AttributeView &a) const;
    void rebuildViewsOf(const Component &edited);
    // The derived texts made while the views are first built.
    kicad::DerivedTexts mDerived;
    std::uint32_t mDerivedNames[6] = {};
    bool mDerivedNamesKnown = false;
    bool renderFile(const kicad::File &f, std::string &out) const;

    std::string mPath;
    std::vector<kicad::Root> mRoots;
    std::string mVariant; // UTF-8; empty: the base design
    std::vector<std::unique_ptr<kicad::File>> mFiles;
    std::vector<std::string> mSheetPaths; // kicad::Placement::sheetPath
    bool mUsersKnown = false;             // kicad::Symbol::users
    std::vector<Component> mComponents;
    std::vector<ViewPlace> mViewPlaces;      // by component
    std::vector<AttributeView> mViews;       // ViewPlace::begin
    std::vector<AttributeView> mViewScratch; // a view being built again
    std::unordered_map<std::string, std::size_t> mIndex;
    // The views' names, and their values that are not a field's own text.
    kicad::ShownTexts mTexts;
    // The views' names, each once, by the place a view gives.
    kicad::FieldNames mNames;
    std::vector<ShownName> mShownNames;
    bool mModified = false;
    bool mFilesOnDisk = false;
};

} // namespace perechen::design
