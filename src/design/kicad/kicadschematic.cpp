#include "design/kicad/kicadschematic.h"
#include "design/textcodec.h"

#include "common/cp1251table.h"
#include "common/designatorclasses.h"
#include "design/designfile.h"
#include "design/edits.h"
#include "design/filestamps.h"
#include "design/kicad/kicadfile.h"
#include "design/kicad/kicadhierarchy.h"
#include "design/kicad/kicadproject.h"
#include "design/sexpr/sexpr.h"
#include "naming/kicadclasswords.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace perechen::design {

using kicad::Field;
using kicad::File;
using kicad::Instance;
using kicad::Placement;
using kicad::Symbol;
using kicad::isKicadOwnField;
using kicad::newField;

namespace {

// The naming fields the program reads, in the order a symbol that lacks
// them shows them.
constexpr std::string_view kNamingFields[] = {"Title", "Type", "SType", "Addit", "Docum", "Note"};

// The class word of a designator (Windows-1251) as a KiCad symbol without a
// Title shows it; empty for a class without a word and for one the table
// does not know, which leaves the part out of the list as an empty title does.
std::string titleFromDesignator(std::string_view refDes)
{
    const DesignatorClassRow *row = FindDesignatorClass(designatorKey(refDes));
    std::string out;
    if (row == nullptr)
        return out;
    for (const char16_t ch : row->className)
        out += static_cast<char>(Cp1251Encode(ch));
    return out;
}

// What KiCad knows of the symbol says more than the letters: KiCad's
// default letters (D, Q, J, U, Y) stand for other classes than ГОСТ 2.710's.
std::string derivedTitle(const std::string *libId, std::string_view refDes)
{
    if (libId != nullptr) {
        if (const std::u16string_view word = KicadClassWord(*libId); !word.empty()) {
            std::string out;
            for (const char16_t ch : word)
                out += static_cast<char>(Cp1251Encode(ch));
            return out;
        }
    }
    return titleFromDesignator(refDes);
}

// Whether the files of the component's units read a lone "~" as an empty
// text, so that the text "~" cannot be written into them.
bool tildeCannotBeWritten(const std::vector<std::unique_ptr<File>> &files, const std::vector<Placement> &units)
{
    return std::any_of(units.begin(), units.end(),
                       [&](const Placement &u) { return kicad::tildeMeansEmpty(*files[u.file]); });
}

} // namespace

// One for every field of every component, so it holds no text of its own
// and as little else: a design of ten thousand parts has a hundred thousand.
// The name is shared with every other component's field of that name, and
// the value is the field's own text where that is ASCII (which Windows-1251
// writes alike), else its conversion, shared by every view showing it. What
// a value points into lives until the views are built again: the
// component's designator, its file's fields, the design's kept texts.
struct KicadSchematic::AttributeView {
    enum class Kind : std::uint8_t { Field, Reference, Derived };
    const std::string *value = nullptr; // Windows-1251, readable form where it could not be held
    std::uint32_t name = 0;             // in mNames, the same
    // The field it shows among those of the component's first unit (a file
    // holds fewer than 2^29); for a derived one, its place in kNamingFields.
    std::uint32_t field : 29 = 0;
    std::uint32_t lossy : 1 = 0;
    std::uint32_t kindBits : 2 = 0;
    Kind kind() const { return static_cast<Kind>(kindBits); }
    void setKind(Kind k) { kindBits = static_cast<std::uint32_t>(k); }
};

// Where a component's views stand in mViews: `count` of them from `begin`
// on, in room for `room`. A view built again that outgrows its room moves
// to the end.
struct KicadSchematic::ViewPlace {
    std::uint32_t begin = 0, count = 0, room = 0;
};

const KicadSchematic::AttributeView &KicadSchematic::view(std::size_t i, std::size_t a) const
{
    static_assert(sizeof(void *) != 8 || sizeof(AttributeView) == 16);
    return mViews[mViewPlaces[i].begin + a];
}

KicadSchematic::KicadSchematic() = default;
KicadSchematic::~KicadSchematic() = default;
KicadSchematic::KicadSchematic(KicadSchematic &&) noexcept = default;
KicadSchematic &KicadSchematic::operator=(KicadSchematic &&) noexcept = default;

std::size_t KicadSchematic::componentCount() const
{
    return mComponents.size();
}

const std::string &KicadSchematic::refDes(std::size_t i) const
{
    return mComponents[i].refDes;
}

const std::string &KicadSchematic::type(std::size_t i) const
{
    return mComponents[i].type;
}

std::size_t KicadSchematic::attributeCount(std::size_t i) const
{
    return mViewPlaces[i].count;
}

const std::string &KicadSchematic::attributeName(std::size_t i, std::size_t a) const
{
    return mNames[view(i, a).name];
}

const std::string &KicadSchematic::attributeValue(std::size_t i, std::size_t a) const
{
    return *view(i, a).value;
}

bool KicadSchematic::attributeValueHeld(std::size_t i, std::size_t a) const
{
    return !view(i, a).lossy;
}

bool KicadSchematic::attributeDerived(std::size_t i, std::size_t a) const
{
    return view(i, a).kind() == AttributeView::Kind::Derived;
}

std::string KicadSchematic::componentKey(std::size_t i) const
{
    const Placement &first = mComponents[i].units.front();
    const File &f = *mFiles[first.file];
    const std::string_view uuid = f.uuidOf(f.symbols[first.symbol]);
    // A symbol without a uuid is known only by its designator.
    return uuid.empty() ? Design::componentKey(i) : mSheetPaths[first.sheetPath] + '/' + std::string(uuid);
}

const std::string &KicadSchematic::componentFile(std::size_t i) const
{
    return mFiles[mComponents[i].units.front().file]->path;
}

bool KicadSchematic::recognises(std::string_view bytes)
{
    return kicad::recognises(bytes);
}

TitleBlock KicadSchematic::titleBlock() const
{
    return mFiles.empty() ? TitleBlock{} : mFiles.front()->titleBlock;
}

std::string KicadSchematic::typeFromFootprint(std::string_view footprint)
{
    const std::size_t colon = footprint.find(':');
    const std::string_view library = colon == std::string_view::npos ? std::string_view() : footprint.substr(0, colon);
    const std::string_view name = colon == std::string_view::npos ? footprint : footprint.substr(colon + 1);
    std::vector<std::string_view> parts;
    for (std::size_t pos = 0;;) {
        const std::size_t next = name.find('_', pos);
        parts.push_back(name.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos)
            break;
        pos = next + 1;
    }
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    const auto digits = [&](std::string_view t) { return !t.empty() && std::all_of(t.begin(), t.end(), digit); };
    const auto endsWith = [](std::string_view t, std::string_view tail) {
        return t.size() >= tail.size() && t.substr(t.size() - tail.size()) == tail;
    };
    // KiCad's chip footprints, <X>_0805_2012Metric...: the naming rules read
    // R_0805 and C_1206 as case sizes, for any other X the size stands alone.
    if (parts.size() >= 3 && !parts[0].empty() && digits(parts[1]) && endsWith(parts[2], "Metric")
        && digits(parts[2].substr(0, parts[2].size() - 6))) {
        if ((parts[0] == "R" || parts[0] == "C") && parts[1].size() == 4)
            return std::string(parts[0]) + "_" + std::string(parts[1]);
        return std::string(parts[1]);
    }
    // A package of KiCad's Package_ libraries is named by its parts up to
    // the first dimension (3.9x4.9mm, W7.62mm) or pitch (P1.27mm):
    // SOIC-8_3.9x4.9mm_P1.27mm is an SOIC-8. Connectors, through-hole
    // resistors, mounting holes and the like name no case the list could use.
    if (library.substr(0, 8) != "Package_")
        return {};
    const auto dimensionOrPitch = [&](std::string_view part) {
        if (part.size() >= 2 && part[0] == 'P' && digit(part[1]))
            return true;
        if (endsWith(part, "mm") && part.size() > 2 && digit(part[part.size() - 3]))
            return true;
        for (std::size_t i = 1; i + 1 < part.size(); ++i) {
            if (part[i] == 'x' && digit(part[i - 1]) && digit(part[i + 1]))
                return true;
        }
        return false;
    };
    std::size_t end = parts[0].size();
    for (std::size_t i = 1; i < parts.size() && !dimensionOrPitch(parts[i]); ++i)
        end += 1 + parts[i].size();
    return std::string(name.substr(0, end));
}

std::unique_ptr<KicadSchematic> KicadSchematic::load(const std::string &rootPath, std::string *error)
{
    return load(rootPath, {kicad::Root{rootPath, {}}}, {}, readDesignFile, error, true);
}

std::unique_ptr<KicadSchematic> KicadSchematic::load(const std::string &rootPath, const FileReader &read,
                                                     std::string *error)
{
    return load(rootPath, {kicad::Root{rootPath, {}}}, {}, read, error, false);
}

namespace {

bool isProjectFile(const std::string &path)
{
    return path.size() > 10 && path.compare(path.size() - 10, 10, ".kicad_pro") == 0;
}

std::string variantList(const kicad::Project &project)
{
    if (project.variants.empty())
        return project.path + " defines no design variants";
    std::string names;
    for (const kicad::VariantName &v : project.variants)
        names += (names.empty() ? "" : ", ") + v.name;
    return "the design variants of " + project.path + " are: " + names;
}

} // namespace

bool KicadSchematic::variantNames(const std::string &path, std::vector<std::string> &names, std::string *error)
{
    names.clear();
    const std::string projectPath = isProjectFile(path) ? path : kicad::projectBeside(path);
    if (projectPath.empty())
        return true;
    kicad::Project project;
    if (!kicad::readProject(projectPath, readDesignFile, project, error))
        return false;
    for (const kicad::VariantName &v : project.variants)
        names.push_back(v.name);
    return true;
}

std::unique_ptr<KicadSchematic> KicadSchematic::open(const std::string &path, const std::string &variant,
                                                     std::string *error)
{
    return open(path, variant, readDesignFile, error, true);
}

std::unique_ptr<KicadSchematic> KicadSchematic::open(const std::string &path, const std::string &variant,
                                                     const FileReader &read, std::string *error, bool filesOnDisk)
{
    const auto refuse = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    const std::string projectPath = isProjectFile(path) ? path : kicad::projectBeside(path);
    if (projectPath.empty()) {
        if (!variant.empty())
            return refuse("unknown design variant \"" + variant + "\": " + path
                          + " has no project file (.kicad_pro) beside it to define variants");
        return load(path, {kicad::Root{path, {}}}, {}, read, error, filesOnDisk);
    }
    kicad::Project project;
    if (!kicad::readProject(projectPath, read, project, error))
        return nullptr;
    if (!variant.empty()
        && std::none_of(project.variants.begin(), project.variants.end(),
                        [&](const kicad::VariantName &v) { return v.name == variant; }))
        return refuse("unknown design variant \"" + variant + "\": " + variantList(project));
    if (isProjectFile(path))
        return load(path, project.roots, variant, read, error, filesOnDisk);

    // A part of a project is never listed as if it were the whole of it.
    const auto root = std::find_if(project.roots.begin(), project.roots.end(),
                                   [&](const kicad::Root &r) { return kicad::samePath(r.path, path); });
    if (root != project.roots.end()) {
        if (project.roots.size() > 1)
            return refuse(path + " is one of the " + std::to_string(project.roots.size())
                          + " top-level sheets of the project " + projectPath + ": open " + projectPath);
        return load(path, {*root}, variant, read, error, filesOnDisk);
    }
    kicad::Hierarchy whole;
    std::string ignored;
    kicad::readHierarchy(project.roots, {}, readDesignFile, whole, &ignored, false);
    for (const auto &f : whole.files) {
        if (kicad::samePath(f->path, path))
            return refuse(path + " is a sheet of the project " + projectPath + ": open " + projectPath);
    }
    // A schematic of its own that shares the folder.
    if (!variant.empty())
        return refuse("unknown design variant \"" + variant + "\": " + path + " is not a sheet of "
                      + projectPath);
    return load(path, {kicad::Root{path, {}}}, {}, read, error, filesOnDisk);
}

std::unique_ptr<KicadSchematic> KicadSchematic::load(const std::string &path, const std::vector<kicad::Root> &roots,
                                                     const std::string &variant, const FileReader &read,
                                                     std::string *error, bool filesOnDisk)
{
    kicad::Hierarchy hierarchy;
    if (!kicad::readHierarchy(roots, variant, read, hierarchy, error, !filesOnDisk))
        return nullptr;
    auto design = std::unique_ptr<KicadSchematic>(new KicadSchematic());
    design->mFilesOnDisk = filesOnDisk;
    design->mPath = path;
    design->mRoots = roots;
    design->mVariant = variant;
    design->mFiles = std::move(hierarchy.files);
    design->mSheetPaths = std::move(hierarchy.sheetPaths);
    design->mIndex = std::move(hierarchy.index);
    // The hierarchy's components stay where it made them: their views
    // point to their designators.
    design->mComponents = std::move(hierarchy.components);
    design->mViewPlaces.resize(design->mComponents.size());
    design->mViews.reserve(design->mComponents.size() * kicad::view_sizes::kAttributesPerComponent);
    design->mTexts.rememberConversions(true);
    design->mDerived.keep(true);
    for (std::size_t i = 0; i < design->mComponents.size(); ++i)
        design->buildView(i);
    design->mDerived.keep(false);
    design->mTexts.rememberConversions(false);
    return design;
}

void KicadSchematic::buildView(std::size_t i)
{
    ViewPlace &place = mViewPlaces[i];
    // A component's first view is made where it stays, at the end of
    // mViews; one made again is made aside and put in its place.
    const bool first = place.room == 0;
    std::vector<AttributeView> &views = first ? mViews : mViewScratch;
    const std::size_t begin = first ? mViews.size() : 0;
    if (!first)
        mViewScratch.clear();
    makeView(mComponents[i], views);
    const auto count = static_cast<std::uint32_t>(views.size() - begin);
    if (first) {
        place.begin = static_cast<std::uint32_t>(begin);
        place.room = std::max<std::uint32_t>(count, 1);
    } else if (count > place.room) {
        place.begin = static_cast<std::uint32_t>(mViews.size());
        place.room = count;
        mViews.insert(mViews.end(), views.begin(), views.end());
    } else {
        std::copy(views.begin(), views.end(), mViews.begin() + place.begin);
    }
    place.count = count;
}

void KicadSchematic::makeView(const Component &c, std::vector<AttributeView> &views)
{
    const Placement &first = c.units.front();
    const File &file = *mFiles[first.file];
    const std::span<const Field> fields = file.fieldsOf(file.symbols[first.symbol]);
    bool have[std::size(kNamingFields)] = {};
    const std::string *footprint = nullptr;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Field &f = fields[k];
        if (f.removed)
            continue;
        AttributeView &a = views.emplace_back();
        a.field = static_cast<std::uint32_t>(k);
        const ShownName &n = shownName(k, *f.name);
        a.name = n.index;
        if (n.role == ShownName::Role::Reference) {
            a.setKind(AttributeView::Kind::Reference);
            a.value = &c.refDes;
            continue;
        }
        const std::string *value = f.value;
        if (first.kicad6 != nullptr && n.role == ShownName::Role::Value && first.kicad6->hasValue)
            value = &first.kicad6->value;
        if (first.kicad6 != nullptr && n.role == ShownName::Role::Footprint && first.kicad6->hasFootprint)
            value = &first.kicad6->footprint;
        if (first.variant != nullptr) {
            for (const auto &[name, text] : first.variant->fields) {
                if (name == *f.name)
                    value = &text;
            }
        }
        if (n.role == ShownName::Role::Footprint)
            footprint = value;
        if (n.naming >= 0)
            have[n.naming] = true;
        bool lossy = false;
        a.value = mTexts.shown(*value, &lossy);
        a.lossy = lossy;
    }
    // What the symbol lacks is shown, not written: opening a design and
    // leaving it changes no file.
    static_assert(std::size(kNamingFields) == std::size(decltype(mDerivedNames){}));
    if (!mDerivedNamesKnown) {
        for (std::size_t n = 0; n < std::size(kNamingFields); ++n)
            mDerivedNames[n] = mNames.index(mTexts.hold(std::string(kNamingFields[n])));
        mDerivedNamesKnown = true;
    }
    using kicad::DerivedText;
    using From = kicad::DerivedTexts::From;
    for (std::size_t n = 0; n < std::size(kNamingFields); ++n) {
        if (have[n])
            continue;
        AttributeView &a = views.emplace_back();
        a.setKind(AttributeView::Kind::Derived);
        a.field = static_cast<std::uint32_t>(n);
        a.name = mDerivedNames[n];
        if (kNamingFields[n] == "Type") {
            const DerivedText t = mDerived.get(From::Footprint, footprint, [&] {
                DerivedText made;
                made.shown = mTexts.hold(
                    toCp1251(typeFromFootprint(footprint != nullptr ? *footprint : std::string()), &made.lossy));
                return made;
            });
            a.value = t.shown;
            a.lossy = t.lossy;
        } else if (kNamingFields[n] == "Title") {
            // By the library symbol while the table knows it (shown null
            // where it does not), else by the designator's class.
            const std::string *libId = file.symbols[first.symbol].libId;
            DerivedText t = mDerived.get(From::LibrarySymbol, libId, [&] {
                return DerivedText{libId != nullptr && !KicadClassWord(*libId).empty()
                                       ? mTexts.hold(derivedTitle(libId, c.refDes))
                                       : nullptr,
                                   false};
            });
            if (t.shown == nullptr)
                t = mDerived.get(From::DesignatorClass, FindDesignatorClass(designatorKey(c.refDes)), [&] {
                    return DerivedText{mTexts.hold(titleFromDesignator(c.refDes)), false};
                });
            a.value = t.shown;
        } else {
            a.value = mTexts.hold({});
        }
    }
}

void KicadSchematic::rebuildViewsOf(const Component &edited)
{
    mModified = true;
    // Which components each symbol is a unit of: known from the first edit
    // on, which a design read only to be listed never makes.
    if (!mUsersKnown) {
        for (std::size_t i = 0; i < mComponents.size(); ++i) {
            for (const Placement &u : mComponents[i].units)
                mFiles[u.file]->symbols[u.symbol].users.push_back(i);
        }
        mUsersKnown = true;
    }
    // Fields of a shared sheet belong to every instance of it.
    std::set<std::size_t> users;
    for (const Placement &u : edited.units) {
        const Symbol &s = mFiles[u.file]->symbols[u.symbol];
        users.insert(s.users.begin(), s.users.end());
    }
    for (const std::size_t i : users)
        buildView(i);
}

const KicadSchematic::ShownName &KicadSchematic::shownName(std::size_t k, const std::string &utf8)
{
    // Symbols of a design mostly list the same fields in the same order:
    // the name last seen at a place is the likeliest there.
    if (k >= mShownNames.size())
        mShownNames.resize(k + 1);
    ShownName &n = mShownNames[k];
    if (n.shown != nullptr && n.utf8 == utf8)
        return n;
    n.utf8 = utf8;
    n.shown = mTexts.hold(toCp1251(utf8, nullptr));
    n.index = mNames.index(n.shown);
    n.role = utf8 == "Reference"   ? ShownName::Role::Reference
             : utf8 == "Value"     ? ShownName::Role::Value
             : utf8 == "Footprint" ? ShownName::Role::Footprint
                                   : ShownName::Role::Other;
    n.naming = -1;
    for (std::size_t i = 0; i < std::size(kNamingFields); ++i) {
        if (utf8 == kNamingFields[i])
            n.naming = static_cast<int>(i);
    }
    return n;
}

std::string KicadSchematic::fieldNameOf(const Component &c, const AttributeView &a) const
{
    if (a.kind() == AttributeView::Kind::Derived)
        return std::string(kNamingFields[a.field]);
    const Placement &first = c.units.front();
    const File &file = *mFiles[first.file];
    return *file.fieldsOf(file.symbols[first.symbol])[a.field].name;
}

std::size_t KicadSchematic::findComponent(std::string_view refDes) const
{
    const auto it = mIndex.find(std::string(designatorKey(refDes)));
    return it == mIndex.end() ? mComponents.size() : it->second;
}

EditResult KicadSchematic::addAttribute(std::string_view refDes, std::string_view name, std::string_view value)
{
    EditTarget t;
    if (const EditResult r = checkAdd(*this, refDes, name, value, t); r != EditResult::Ok)
        return r;
    Component &c = mComponents[t.component];
    const ViewPlace &place = mViewPlaces[t.component];
    std::string uName, uValue;
    if (!fromCp1251(name, uName))
        return EditResult::BadName;
    if (!fromCp1251(value, uValue))
        return EditResult::BadValue;
    for (std::uint32_t k = 0; k < place.count; ++k) {
        const AttributeView &a = mViews[place.begin + k];
        if (mNames[a.name] != name)
            continue;
        if (a.kind() != AttributeView::Kind::Derived)
            return EditResult::Duplicate;
        // The text shown stays the text: no field is written for it.
        if (*a.value == value)
            return EditResult::Ok;
    }
    if (uValue == "~" && tildeCannotBeWritten(mFiles, c.units))
        return EditResult::BadValue;
    for (const Placement &u : c.units) {
        Symbol &s = mFiles[u.file]->symbols[u.symbol];
        // A unit out of step that has the field already gets the text, not
        // a second field of the name.
        const std::span<Field> fields = mFiles[u.file]->fieldsOf(s);
        const auto has =
            std::find_if(fields.begin(), fields.end(), [&](const Field &f) { return *f.name == uName && !f.removed; });
        if (has != fields.end()) {
            has->value = mFiles[u.file]->textOf(uValue);
            has->edited = true;
            continue;
        }
        Field f;
        f.name = mFiles[u.file]->textOf(uName);
        f.value = mFiles[u.file]->textOf(uValue);
        mFiles[u.file]->addField(s, f);
    }
    rebuildViewsOf(c);
    return EditResult::Ok;
}

EditResult KicadSchematic::modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                                           std::string_view value)
{
    EditTarget t;
    if (const EditResult r = checkModify(*this, refDes, index, name, value, t); r != EditResult::Ok || t.unchanged)
        return r;
    Component &c = mComponents[t.component];
    const AttributeView a = view(t.component, t.attribute);
    std::string uValue;
    if (!fromCp1251(value, uValue))
        return EditResult::BadValue;
    switch (a.kind()) {
    case AttributeView::Kind::Reference:
        // Designators are KiCad's annotation, changed there.
        return EditResult::BadName;
    case AttributeView::Kind::Derived:
        return addAttribute(refDes, name, value);
    case AttributeView::Kind::Field:
        break;
    }
    if (uValue == "~" && tildeCannotBeWritten(mFiles, c.units))
        return EditResult::BadValue;
    const std::string fieldName = fieldNameOf(c, a);
    const bool perInstance = fieldName == "Value" || fieldName == "Footprint";
    for (const Placement &u : c.units) {
        File &file = *mFiles[u.file];
        Symbol &s = file.symbols[u.symbol];
        if (perInstance && u.kicad6 != nullptr
            && (fieldName == "Value" ? u.kicad6->hasValue : u.kicad6->hasFootprint)) {
            (fieldName == "Value" ? u.kicad6->value : u.kicad6->footprint) = uValue;
            // The field itself only when no other instance reads this sheet.
            if (file.uses > 1)
                continue;
        }
        for (Field &f : file.fieldsOf(s)) {
            if (*f.name == fieldName && !f.removed) {
                f.value = file.textOf(uValue);
                f.edited = true;
                break;
            }
        }
    }
    rebuildViewsOf(c);
    return EditResult::Ok;
}

EditResult KicadSchematic::deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name)
{
    EditTarget t;
    if (const EditResult r = checkDelete(*this, refDes, index, name, t); r != EditResult::Ok)
        return r;
    Component &c = mComponents[t.component];
    const AttributeView a = view(t.component, t.attribute);
    if (a.kind() == AttributeView::Kind::Derived)
        return EditResult::NoAttribute;
    const std::string fieldName = fieldNameOf(c, a);
    if (isKicadOwnField(fieldName))
        return EditResult::BadName;
    if (a.lossy)
        return EditResult::BadValue;
    for (const Placement &u : c.units) {
        Symbol &s = mFiles[u.file]->symbols[u.symbol];
        File &file = *mFiles[u.file];
        const std::span<Field> fields = file.fieldsOf(s);
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (*it->name != fieldName || it->removed)
                continue;
            if (it->inFile)
                it->removed = true;
            else
                file.eraseField(s, static_cast<std::size_t>(it - fields.begin()));
            break;
        }
    }
    rebuildViewsOf(c);
    return EditResult::Ok;
}

bool KicadSchematic::renderFile(const File &f, std::string &out) const
{
    std::vector<SpanEdit> edits;
    for (const Symbol &s : f.symbols) {
        std::vector<std::string> added;
        std::optional<kicad::Template> form; // found at the first addition
        int id = s.maxId;
        // Additions follow the last field that stays, so no removal can
        // take them along.
        std::size_t insertAt = s.insertAt;
        for (const Field &field : f.fieldsOf(s)) {
            if (field.inFile && field.removed)
                edits.push_back({removalSpan(f.bytes, field.form()), {}});
            else if (field.inFile && field.edited && *field.value != kicad::fileValue(f, field))
                edits.push_back({field.valueToken(), quoteEscaped(*field.value)});
            else if (!field.inFile) {
                if (!form)
                    form = kicad::addedFieldForm(f, s);
                added.push_back(newField(f, s, *form, *field.name, *field.value, ++id));
            }
            if (field.inFile && !field.removed)
                insertAt = field.formEnd;
        }
        if (!added.empty()) {
            // Each added field's line ends as the line it follows does.
            const std::string eol = lineEndingAt(f.bytes, insertAt);
            std::string text;
            for (const std::string &field : added)
                text += eol + s.indent + field;
            edits.push_back({{insertAt, insertAt}, std::move(text)});
        }
    }
    for (const kicad::RootInstance &inst : f.rootInstances) {
        if (inst.hasValue && inst.value != inst.fileValue)
            edits.push_back({inst.valueToken, quoteEscaped(inst.value)});
        if (inst.hasFootprint && inst.footprint != inst.fileFootprint)
            edits.push_back({inst.footprintToken, quoteEscaped(inst.footprint)});
    }
    return applySpanEdits(f.bytes, std::move(edits), out);
}

std::vector<std::string> KicadSchematic::files() const
{
    std::vector<std::string> out;
    for (const auto &f : mFiles)
        out.push_back(f->path);
    return out;
}

bool KicadSchematic::takeBack(File &f, std::string *error)
{
    if (!f.read.letGo)
        return true;
    std::string bytes;
    if (!readDesignFile(f.path, bytes, error))
        return false;
    if (bytes.size() != f.read.size || contentDigest(bytes) != f.read.digest) {
        if (error != nullptr)
            *error = f.path + " has changed on disk since the design was read from it";
        return false;
    }
    f.bytes = std::move(bytes);
    f.read.letGo = false;
    return true;
}

void KicadSchematic::letGo(File &f)
{
    std::string().swap(f.bytes);
    f.read.letGo = true;
}

std::string KicadSchematic::render(const std::string &file) const
{
    std::string out;
    for (const auto &f : mFiles) {
        if (f->path != file)
            continue;
        const bool wasLetGo = f->read.letGo;
        if (takeBack(*f, nullptr))
            renderFile(*f, out);
        if (wasLetGo)
            letGo(*f);
    }
    return out;
}

bool KicadSchematic::saveGuarded(std::string *error, const ReplaceGuard &guard)
{
    // Every file's bytes for the time of the save, read again from the
    // disk where they were let go of; let go of again however it ends.
    struct LetGoAgain {
        KicadSchematic &design;
        ~LetGoAgain()
        {
            if (!design.mFilesOnDisk)
                return;
            for (const auto &f : design.mFiles)
                letGo(*f);
        }
    } letGoAgain{*this};
    for (const auto &f : mFiles) {
        std::string why;
        if (!takeBack(*f, &why)) {
            if (error != nullptr)
                *error = "not saved: " + why + "; the files are left as they were";
            return false;
        }
    }
    std::map<std::string, std::string> next;
    std::vector<RenderedFile> changed;
    for (const auto &f : mFiles) {
        std::string rendered;
        if (!renderFile(*f, rendered)) {
            if (error != nullptr)
                *error = "not saved: the edits of " + f->path + " overlap one another; the files are left as they were";
            return false;
        }
        if (rendered != f->bytes) {
            // Read back before writing: a file this program could not open
            // again is never written.
            File check;
            check.bytes = rendered;
            if (!kicad::parseFile(check, f->path, error))
                return false;
            changed.push_back({f->path, rendered});
        }
        next.emplace(f->path, std::move(rendered));
    }
    if (changed.empty()) {
        mModified = false;
        return true;
    }
    // The whole hierarchy read again as the save leaves it.
    auto again = load(mPath, mRoots, mVariant,
                      [&](const std::string &path, std::string &bytes, std::string *why) {
                          const auto it = next.find(path);
                          if (it == next.end())
                              return readDesignFile(path, bytes, why);
                          bytes = it->second;
                          return true;
                      },
                      error, mFilesOnDisk);
    if (!writeVerified(*this, again.get(), changed, error, guard))
        return false;
    *this = std::move(*again);
    return true;
}

} // namespace perechen::design
