/*
 * Presents a KiCad schematic hierarchy as components with named attributes in Windows-1251, and
 * lets callers add, change and delete those attributes. load reads the hierarchy and builds each
 * component's attribute view from the fields of its first unit. Edits pass the shared check
 * functions, change the parsed Field and Instance objects of every unit, then rebuild the views of
 * all components sharing those symbols. No file bytes change until render or save, which turn the
 * changes into span edits over the original text. save also parses its results and rereads the
 * whole hierarchy before writing.
 */
#include "design/kicadschematic.h"

#include "design/designfile.h"
#include "design/edits.h"
#include "design/kicadfile.h"
#include "design/kicadhierarchy.h"
#include "design/sexpr.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace perechen::design {

using kicad::Field;
using kicad::File;
using kicad::Instance;
using kicad::Placement;
using kicad::Symbol;
using kicad::fromCp1251;
using kicad::isKicadOwnField;
using kicad::newField;
using kicad::toCp1251;

// One attribute row as callers see it. Reference rows show the designator, Derived rows are a Type
// computed from the footprint that exists only in the view, and Field rows mirror a symbol field.
struct KicadSchematic::AttributeView {
    std::string name; // Windows-1251, readable form where it could not be held
    std::string value;
    // True when the value had characters Windows-1251 cannot hold, so value is not the exact text.
    bool lossy = false;
    enum class Kind { Field, Reference, Derived } kind = Kind::Field;
    // Kept in UTF-8 so that edits can find the field again without converting name back.
    std::string fieldName; // UTF-8 name of the field it shows
};

// units lists every placement sharing the designator; view is built from units.front() only.
struct KicadSchematic::Component {
    std::string refDes; // Windows-1251
    std::string type;
    std::vector<Placement> units;
    std::vector<AttributeView> view;
};

KicadSchematic::KicadSchematic() = default;
KicadSchematic::~KicadSchematic() = default;
KicadSchematic::KicadSchematic(KicadSchematic &&) noexcept = default;
KicadSchematic &KicadSchematic::operator=(KicadSchematic &&) noexcept = default;

std::size_t KicadSchematic::componentCount() const
{
    return mComponents.size();
}

// Accessors take an index below componentCount() and, where given, an attribute index below
// attributeCount(i); neither index is checked.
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
    return mComponents[i].view.size();
}

const std::string &KicadSchematic::attributeName(std::size_t i, std::size_t a) const
{
    return mComponents[i].view[a].name;
}

const std::string &KicadSchematic::attributeValue(std::size_t i, std::size_t a) const
{
    return mComponents[i].view[a].value;
}

bool KicadSchematic::attributeValueHeld(std::size_t i, std::size_t a) const
{
    return !mComponents[i].view[a].lossy;
}

bool KicadSchematic::recognises(std::string_view bytes)
{
    return kicad::recognises(bytes);
}

// Parses the bytes only to read the title block. A file without one still returns true with out
// left empty, and bytes that fail to parse return false.
bool KicadSchematic::readTitleBlock(std::string_view bytes, KicadTitleBlock &out)
{
    sexpr::Tree tree;
    if (!recognises(bytes) || !tree.parse(bytes, {}, nullptr))
        return false;
    out = {};
    if (const std::optional<sexpr::Node> tb = tree.child(tree.root(), "title_block")) {
        out.title = tree.childText(*tb, "title");
        out.date = tree.childText(*tb, "date");
        out.rev = tree.childText(*tb, "rev");
        out.company = tree.childText(*tb, "company");
    }
    return true;
}

// Example: Resistor_SMD:R_0805_2012Metric drops the library before the last colon, keeps R and
// 0805, and stops at 2012Metric, giving R_0805.
std::string KicadSchematic::typeFromFootprint(std::string_view footprint)
{
    const std::size_t colon = footprint.rfind(':');
    const std::string_view name = colon == std::string_view::npos ? footprint : footprint.substr(colon + 1);
    // The name's parts up to the first that is a metric size code, a
    // dimension or a mounting word: R_0805_2012Metric gives R_0805,
    // SOIC-8_3.9x4.9mm_P1.27mm gives SOIC-8.
    const auto stops = [](std::string_view part) {
        const auto endsWith = [&](std::string_view s) {
            return part.size() >= s.size() && part.substr(part.size() - s.size()) == s;
        };
        if (endsWith("Metric") || endsWith("mm") || part == "HandSolder" || part == "Horizontal"
            || part == "Vertical" || part == "Pad" || part == "ThermalVias")
            return true;
        // A digit, x, digit run inside a part marks a dimension, as in 2x05.
        for (std::size_t i = 1; i + 1 < part.size(); ++i) {
            if (part[i] == 'x' && std::isdigit(static_cast<unsigned char>(part[i - 1]))
                && std::isdigit(static_cast<unsigned char>(part[i + 1])))
                return true;
        }
        return false;
    };
    std::size_t end = 0;
    std::size_t pos = 0;
    // The first part is never tested, so a non-empty name keeps at least that part; an empty
    // footprint gives an empty type.
    while (pos <= name.size()) {
        std::size_t next = name.find('_', pos);
        if (next == std::string_view::npos)
            next = name.size();
        const std::string_view part = name.substr(pos, next - pos);
        if (pos > 0 && stops(part))
            break;
        end = next;
        pos = next + 1;
    }
    return std::string(name.substr(0, end));
}

// Reads the files from disk through readDesignFile.
std::unique_ptr<KicadSchematic> KicadSchematic::load(const std::string &rootPath, std::string *error)
{
    return load(rootPath, readDesignFile, error);
}

// Takes over the files parsed by readHierarchy, so Placement indices and kicad6 pointers keep
// pointing into mFiles. mIndex maps each designator key to the component's position. A failed read
// returns null with error set.
std::unique_ptr<KicadSchematic> KicadSchematic::load(const std::string &rootPath, const FileReader &read,
                                                     std::string *error)
{
    kicad::Hierarchy hierarchy;
    if (!kicad::readHierarchy(rootPath, read, hierarchy, error))
        return nullptr;
    auto design = std::unique_ptr<KicadSchematic>(new KicadSchematic());
    design->mPath = rootPath;
    design->mFiles = std::move(hierarchy.files);
    design->mComponents.reserve(hierarchy.components.size());
    for (kicad::PlacedComponent &placed : hierarchy.components) {
        Component c;
        c.refDes = std::move(placed.refDes);
        c.type = std::move(placed.type);
        c.units = std::move(placed.units);
        design->buildView(c);
        design->mIndex.emplace(std::string(designatorKey(c.refDes)), design->mComponents.size());
        design->mComponents.push_back(std::move(c));
    }
    return design;
}

// The view is taken from the first unit's symbol only. Removed fields are skipped, the Reference
// row shows the designator rather than the field text, and a KiCad 6 root instance overrides Value
// and Footprint. Without a Type field, a Derived Type row is added from the footprint, so an empty
// footprint gives an empty Type.
void KicadSchematic::buildView(Component &c)
{
    c.view.clear();
    const Placement &first = c.units.front();
    const Symbol &s = mFiles[first.file]->symbols[first.symbol];
    // One extra slot for the derived Type row.
    c.view.reserve(s.fields.size() + 1);
    bool haveType = false;
    std::string footprint;
    for (const Field &f : s.fields) {
        if (f.removed)
            continue;
        AttributeView a;
        a.fieldName = f.name;
        a.name = toCp1251(f.name, nullptr);
        std::string value = f.value;
        if (f.name == "Reference") {
            a.kind = AttributeView::Kind::Reference;
            a.value = c.refDes;
            c.view.push_back(std::move(a));
            continue;
        }
        if (first.kicad6 != nullptr && f.name == "Value" && first.kicad6->hasValue)
            value = first.kicad6->value;
        if (first.kicad6 != nullptr && f.name == "Footprint" && first.kicad6->hasFootprint)
            value = first.kicad6->footprint;
        if (f.name == "Footprint")
            footprint = value;
        haveType = haveType || f.name == "Type";
        a.value = toCp1251(value, &a.lossy);
        c.view.push_back(std::move(a));
    }
    if (!haveType) {
        AttributeView a;
        a.kind = AttributeView::Kind::Derived;
        a.name = a.fieldName = "Type";
        a.value = toCp1251(typeFromFootprint(footprint), &a.lossy);
        c.view.push_back(std::move(a));
    }
}

void KicadSchematic::rebuildViewsOf(const Component &edited)
{
    // Set on every edit path that reaches here, including one that only rebuilds views.
    mModified = true;
    // Fields of a shared sheet belong to every instance of it.
    std::set<std::size_t> users;
    // Each unit's symbol lists its components through users, so a symbol placed by several sheet
    // instances rebuilds all of them.
    for (const Placement &u : edited.units) {
        const Symbol &s = mFiles[u.file]->symbols[u.symbol];
        users.insert(s.users.begin(), s.users.end());
    }
    for (const std::size_t i : users)
        buildView(mComponents[i]);
}

// Returns componentCount() when no component has this designator key.
std::size_t KicadSchematic::findComponent(std::string_view refDes) const
{
    const auto it = mIndex.find(std::string(designatorKey(refDes)));
    return it == mIndex.end() ? mComponents.size() : it->second;
}

// checkAdd resolves the component into t. The Windows-1251 name and value are converted to UTF-8,
// failing as BadName or BadValue. A Derived Type row does not count as a duplicate, so adding Type
// turns the computed row into a real field on every unit.
EditResult KicadSchematic::addAttribute(std::string_view refDes, std::string_view name, std::string_view value)
{
    EditTarget t;
    if (const EditResult r = checkAdd(*this, refDes, name, value, t); r != EditResult::Ok)
        return r;
    Component &c = mComponents[t.component];
    std::string uName, uValue;
    if (!fromCp1251(name, uName))
        return EditResult::BadName;
    if (!fromCp1251(value, uValue))
        return EditResult::BadValue;
    for (const AttributeView &a : c.view) {
        if (a.name == name && a.kind != AttributeView::Kind::Derived)
            return EditResult::Duplicate;
    }
    for (const Placement &u : c.units) {
        Symbol &s = mFiles[u.file]->symbols[u.symbol];
        // A unit out of step that has the field already gets the text, not
        // a second field of the name.
        const auto has = std::find_if(s.fields.begin(), s.fields.end(),
                                      [&](const Field &f) { return f.name == uName && !f.removed; });
        if (has != s.fields.end()) {
            has->value = uValue;
            continue;
        }
        // A new field is not in the file yet; renderFile writes it after the symbol's last kept
        // field.
        Field f;
        f.name = uName;
        f.value = uValue;
        s.fields.push_back(std::move(f));
    }
    rebuildViewsOf(c);
    return EditResult::Ok;
}

EditResult KicadSchematic::modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                                           std::string_view value)
{
    EditTarget t;
    // An edit that leaves the text as it was returns without touching anything or marking the
    // design modified.
    if (const EditResult r = checkModify(*this, refDes, index, name, value, t); r != EditResult::Ok || t.unchanged)
        return r;
    Component &c = mComponents[t.component];
    const AttributeView &a = c.view[t.attribute];
    std::string uValue;
    if (!fromCp1251(value, uValue))
        return EditResult::BadValue;
    switch (a.kind) {
    case AttributeView::Kind::Reference:
        // Designators are KiCad's annotation, changed there.
        return EditResult::BadName;
    case AttributeView::Kind::Derived:
        // Changing the derived Type creates a real Type field, and addAttribute runs its checks
        // again.
        return addAttribute(refDes, name, value);
    case AttributeView::Kind::Field:
        break;
    }
    const std::string fieldName = a.fieldName;
    const bool perInstance = fieldName == "Value" || fieldName == "Footprint";
    // Example: a KiCad 6 sheet file placed twice (uses 2) keeps its symbol's Value field and
    // changes only this instance's entry. When the sheet is placed once, both are written so they
    // agree.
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
        // Only the first live field with this name changes on each unit.
        for (Field &f : s.fields) {
            if (f.name == fieldName && !f.removed) {
                f.value = uValue;
                break;
            }
        }
    }
    rebuildViewsOf(c);
    return EditResult::Ok;
}

// Derived rows cannot be deleted. KiCad's own fields are refused as BadName, and a lossy value is
// refused as BadValue, since its exact text is unknown.
EditResult KicadSchematic::deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name)
{
    EditTarget t;
    if (const EditResult r = checkDelete(*this, refDes, index, name, t); r != EditResult::Ok)
        return r;
    Component &c = mComponents[t.component];
    const AttributeView &a = c.view[t.attribute];
    if (a.kind == AttributeView::Kind::Derived)
        return EditResult::NoAttribute;
    if (isKicadOwnField(a.fieldName))
        return EditResult::BadName;
    if (a.lossy)
        return EditResult::BadValue;
    const std::string fieldName = a.fieldName;
    for (const Placement &u : c.units) {
        Symbol &s = mFiles[u.file]->symbols[u.symbol];
        for (auto it = s.fields.begin(); it != s.fields.end(); ++it) {
            if (it->name != fieldName || it->removed)
                continue;
            // Fields read from the file are only marked removed, so renderFile can cut their span.
            // Fields added since loading are erased, and the loop breaks at once, so the erased
            // iterator is never used again.
            if (it->inFile)
                it->removed = true;
            else
                s.fields.erase(it);
            break;
        }
    }
    rebuildViewsOf(c);
    return EditResult::Ok;
}

// Builds span edits for one file and applies them to its original bytes. Removed fields become
// empty replacements, changed values replace only their quoted token, and new fields get ids above
// the symbol's maxId. A false result comes from applySpanEdits, which save reports as overlapping
// edits.
bool KicadSchematic::renderFile(const File &f, std::string &out) const
{
    std::vector<SpanEdit> edits;
    for (const Symbol &s : f.symbols) {
        std::vector<std::string> added;
        int id = s.maxId;
        // Additions follow the last field that stays, so no removal can
        // take them along.
        std::size_t insertAt = s.insertAt;
        for (const Field &field : s.fields) {
            if (field.inFile && field.removed)
                edits.push_back({field.removal, {}});
            else if (field.inFile && field.value != field.fileValue)
                edits.push_back({field.valueToken, quoteEscaped(field.value)});
            else if (!field.inFile)
                added.push_back(newField(f, s, field.name, field.value, ++id));
            // insertAt ends after the last in-file field that is kept, or stays at the symbol's
            // own insertAt.
            if (field.inFile && !field.removed)
                insertAt = field.form.end;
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
    // KiCad 6 per-instance value and footprint edits go back into the tokens of the root's
    // instance table.
    for (const Instance &inst : f.rootInstances) {
        if (inst.hasValue && inst.value != inst.fileValue)
            edits.push_back({inst.valueToken, quoteEscaped(inst.value)});
        if (inst.hasFootprint && inst.footprint != inst.fileFootprint)
            edits.push_back({inst.footprintToken, quoteEscaped(inst.footprint)});
    }
    return applySpanEdits(f.bytes, std::move(edits), out);
}

// Paths in the order the hierarchy read them, root first, with each file listed once.
std::vector<std::string> KicadSchematic::files() const
{
    std::vector<std::string> out;
    for (const auto &f : mFiles)
        out.push_back(f->path);
    return out;
}

// Returns an empty string when no file has exactly this path.
std::string KicadSchematic::render(const std::string &file) const
{
    std::string out;
    for (const auto &f : mFiles) {
        if (f->path == file)
            renderFile(*f, out);
    }
    return out;
}

// Every file is rendered before anything is written, so one overlap stops the whole save. Each
// changed file must parse again. The whole hierarchy is then loaded once more with the rendered
// text in place of those files, and writeVerified gets the changed texts and the reloaded design.
// On success the reloaded design replaces this one, so indices, views and field state match the
// saved bytes.
bool KicadSchematic::save(std::string *error)
{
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
        // next holds every file's rendered text, changed or not, keyed by the same path the reader
        // is later asked for.
        next.emplace(f->path, std::move(rendered));
    }
    // With nothing changed, no file is written and only the modified flag is cleared.
    if (changed.empty()) {
        mModified = false;
        return true;
    }
    // The whole hierarchy read again as the save leaves it.
    auto again = load(mPath,
                      [&](const std::string &path, std::string &bytes, std::string *why) {
                          const auto it = next.find(path);
                          if (it == next.end())
                              return readDesignFile(path, bytes, why);
                          bytes = it->second;
                          return true;
                      },
                      error);
    if (!writeVerified(*this, again.get(), changed, error))
        return false;
    *this = std::move(*again);
    return true;
}

} // namespace perechen::design
