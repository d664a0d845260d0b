#include "design/kicad/kicadfile.h"

#include "design/kicad/kicadfileparts.h"

#include "design/edits.h"
#include "design/sexpr/sexpr.h"
#include "design/textcodec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>

namespace perechen::design::kicad {

using sexpr::Atom;
using sexpr::isBlank;
using sexpr::Node;
using sexpr::Tree;
using sexpr::unquote;

namespace {

// The lists no part of the model reads, kept whole by the tree: positions,
// fonts, how texts are shown and graphics are most of a schematic's text,
// and a symbol's flags other than in_bom and dnp (which a variant sets).
// A symbol's position is read from its (at) list's text, a field's effects
// again when an addition copies the field's form.
const sexpr::Keywords kUnread{
    "at",    "effects", "font",  "justify", "size",      "stroke",       "fill",          "pts",
    "pin",   "wire",    "bus",   "bus_entry", "junction", "no_connect", "polyline",      "label",
    "text",  "text_box", "table", "rectangle", "circle",  "arc",          "bezier",        "image",
    "global_label", "hierarchical_label", "directive_label", "netclass_flag", "rule_area", "lib_symbols",
    "embedded_files", "exclude_from_sim", "on_board", "in_pos_files", "fields_autoplaced", "mirror", "body_style",
    "convert", "generator", "generator_version", "paper"};

// Lists of which the reader takes only the atoms before their first list:
// a field's name and value, where a file without field ids holds nothing
// else the reader asks for.
const sexpr::Keywords kHeadsRead{"property"};

bool readBool(const Tree &tree, const Node &n)
{
    const std::optional<Atom> first = tree.atoms(n).at(0);
    return !first || first->raw != "no";
}

bool yes(const Tree &tree, const Node &n, std::string_view keyword, bool absent)
{
    const std::optional<Node> c = tree.child(n, keyword);
    return c ? readBool(tree, *c) : absent;
}

// The first atom of a list, when it has one.
std::optional<Atom> firstAtom(const Tree &tree, const std::optional<Node> &n)
{
    return n ? tree.atoms(*n).at(0) : std::nullopt;
}

// The first two atoms of a list (a property's name and value, a comment's
// number and text), in one visit; false when it has fewer.
bool firstTwoAtoms(const Tree &tree, const Node &n, std::optional<Atom> &first, std::optional<Atom> &second)
{
    first.reset();
    second.reset();
    for (const Atom a : tree.atoms(n)) {
        if (first) {
            second = a;
            return true;
        }
        first = a;
    }
    return false;
}

// Whether a property is hidden: by its own (hide) or, before KiCad 8, by
// the hide flag or list of its (effects).
bool isHidden(const Tree &tree, const Node &property)
{
    if (const std::optional<Node> hide = tree.child(property, "hide")) {
        const std::optional<Atom> flag = firstAtom(tree, hide);
        return !flag || flag->raw == "yes";
    }
    const std::optional<Node> effects = tree.child(property, "effects");
    if (!effects)
        return false;
    for (const Atom a : tree.atoms(*effects)) {
        if (a.raw == "hide")
            return true;
    }
    if (const std::optional<Node> h = tree.child(*effects, "hide")) {
        const std::optional<Atom> flag = firstAtom(tree, h);
        return !flag || flag->raw == "yes";
    }
    return false;
}



void readVariant(const Tree &tree, const Node &n, VariantOverride &out)
{
    out.name = tree.childText(n, "name");
    for (const Node c : tree.children(n)) {
        if (c.keyword == "dnp")
            out.dnp = readBool(tree, c) ? 1 : 0;
        else if (c.keyword == "in_bom")
            out.inBom = readBool(tree, c) ? 1 : 0;
        else if (c.keyword == "field")
            out.fields.emplace_back(tree.childText(c, "name"), tree.childText(c, "value"));
    }
}

// The texts the symbol read last held at each place of its fields, and
// the path of its instance: the next symbol mostly holds the same, found
// again without a copy or a look into the file's texts.
struct RecentTexts {
    std::vector<std::pair<const std::string *, const std::string *>> fields; // name, value
    const std::string *path = nullptr;
    const std::string *libId = nullptr;
};

// The text of a field's atom as its file holds it: `recent` when the atom
// is written as that text is (no escape in it), else `decoded` held anew.
template <typename Decode>
const std::string *heldText(File &f, const Atom &a, const std::string *&recent, Decode decoded)
{
    const std::string_view inner = a.quoted ? a.raw.substr(1, a.raw.size() - 2) : a.raw;
    if (recent == nullptr || inner != *recent || inner.find('\\') != std::string_view::npos)
        recent = f.textOf(decoded());
    return recent;
}

// An entry's own fields; with `root` (a RootInstance) also its value and
// footprint.
void readInstance(const Tree &tree, const Node &path, File &f, RecentTexts &recent, Instance &out,
                  RootInstance *root = nullptr)
{
    const int version = f.version;
    const std::optional<Atom> name = tree.atoms(path).at(0);
    out.path = name ? heldText(f, *name, recent.path, [&] { return unquote(*name); }) : f.textOf({});
    // One visit of the entry's lists; the first of each kind counts.
    std::optional<Node> reference, unit, value, footprint;
    for (const Node c : tree.children(path)) {
        if (c.keyword == "variant") {
            readVariant(tree, c, out.variants.emplace_back());
        } else if (c.keyword == "reference") {
            if (!reference)
                reference = c;
        } else if (c.keyword == "unit") {
            if (!unit)
                unit = c;
        } else if (c.keyword == "value") {
            if (!value)
                value = c;
        } else if (c.keyword == "footprint" && !footprint) {
            footprint = c;
        }
    }
    if (const std::optional<Atom> r = firstAtom(tree, reference))
        out.reference = unquote(*r);
    if (const std::optional<Atom> u = firstAtom(tree, unit))
        out.unit = std::atoi(unquote(*u).c_str());
    if (root == nullptr)
        return;
    if (const std::optional<Atom> v = firstAtom(tree, value)) {
        root->hasValue = true;
        root->value = root->fileValue = fieldText(*v, version);
        root->valueToken = v->span;
    }
    if (const std::optional<Atom> fp = firstAtom(tree, footprint)) {
        root->hasFootprint = true;
        root->footprint = root->fileFootprint = fieldText(*fp, version);
        root->footprintToken = fp->span;
    }
}

void readInstances(const Tree &tree, const Node &instances, File &f, RecentTexts &recent, std::vector<Instance> &out)
{
    for (const Node project : tree.children(instances)) {
        for (const Node path : tree.children(project)) {
            if (path.keyword != "path")
                continue;
            Instance inst;
            readInstance(tree, path, f, recent, inst);
            out.push_back(std::move(inst));
        }
    }
}

// Before format 20260306 a variant stored its in_bom inverted: (in_bom yes)
// meant left out of the bill of materials.
void resolveVariantPolarity(std::vector<Instance> &instances, int version)
{
    if (version >= 20260306)
        return;
    for (Instance &inst : instances) {
        for (VariantOverride &v : inst.variants) {
            if (v.inBom >= 0)
                v.inBom = 1 - v.inBom;
        }
    }
}

// The form of a field list p of a text that begins at `offset` of its file.
Template templateOf(const Node &p, std::size_t offset, const Atom &name, const Atom &value,
                    const std::optional<Atom> &id)
{
    const auto rel = [&](Span s) { return Span{s.begin - p.span.begin, s.end - p.span.begin}; };
    Template t;
    t.form = {p.span.begin + offset, p.span.end + offset};
    t.name = rel(name.span);
    t.value = rel(value.span);
    if (id)
        t.id = rel(id->span);
    return t;
}

// Each list of a symbol is visited once: a sheet holds hundreds of symbols
// of a dozen properties each. The first of each kind counts, as
// Tree::child gives it.
bool parseSymbol(const Tree &tree, const Node &n, File &f, const std::string &name, Symbol &s, bool &placed,
                 RecentTexts &recent, std::string *error)
{
    const int version = f.version;
    s.begin = n.span.begin;
    s.fieldBegin = static_cast<std::uint32_t>(f.fields.size());
    s.instanceBegin = static_cast<std::uint32_t>(f.instances.size());
    std::optional<Node> libId, uuid, unit, inBom, at, lastProperty;
    // Only a placed symbol's property is refused, and a symbol is placed by
    // a lib_id that may come after its properties.
    std::optional<Node> badProperty;
    for (const Node c : tree.children(n)) {
        const std::string_view k = c.keyword;
        if (k == "property") {
            if (badProperty)
                continue;
            std::optional<Atom> key, value;
            if (!firstTwoAtoms(tree, c, key, value)) {
                badProperty = c;
                continue;
            }
            // Field ids went with KiCad 8's format.
            const std::optional<Atom> id =
                version < kFieldIdsDropped ? firstAtom(tree, tree.child(c, "id")) : std::optional<Atom>();
            const std::size_t place = f.fields.size() - s.fieldBegin;
            if (recent.fields.size() <= place)
                recent.fields.resize(place + 1);
            auto &[recentName, recentValue] = recent.fields[place];
            Field field;
            field.name = heldText(f, *key, recentName, [&] { return unquote(*key); });
            field.value = heldText(f, *value, recentValue, [&] { return fieldText(*value, version); });
            field.inFile = true;
            field.valueBegin = static_cast<std::uint32_t>(value->span.begin);
            field.valueEnd = static_cast<std::uint32_t>(value->span.end);
            field.formBegin = static_cast<std::uint32_t>(c.span.begin);
            field.formEnd = static_cast<std::uint32_t>(c.span.end);
            if (id)
                s.maxId = std::max(s.maxId, std::atoi(std::string(id->raw).c_str()));
            f.fields.push_back(field);
            lastProperty = c;
        } else if (k == "instances") {
            readInstances(tree, c, f, recent, f.instances);
        } else if (k == "lib_id" && !libId) {
            libId = c;
        } else if (k == "uuid" && !uuid) {
            uuid = c;
        } else if (k == "unit" && !unit) {
            unit = c;
        } else if (k == "in_bom" && !inBom) {
            inBom = c;
        } else if (k == "at" && !at) {
            at = c;
        }
    }
    // A (symbol) without a lib_id is no placed symbol (a library's own).
    placed = libId.has_value();
    if (!placed) {
        f.fields.resize(s.fieldBegin);
        f.instances.resize(s.instanceBegin);
        return true;
    }
    if (badProperty) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(tree.line(*badProperty))
                     + ": a property without its name and value";
        return false;
    }
    if (const std::optional<Atom> a = firstAtom(tree, libId))
        s.libId = heldText(f, *a, recent.libId, [&] { return unquote(*a); });
    else
        s.libId = f.textOf(std::string());
    if (const std::optional<Atom> a = firstAtom(tree, uuid)) {
        s.uuidAt = static_cast<std::uint32_t>(f.uuids.size());
        sexpr::appendUnquoted(*a, f.uuids);
        s.uuidSize = static_cast<std::uint32_t>(f.uuids.size() - s.uuidAt);
    }
    if (const std::optional<Atom> a = firstAtom(tree, unit))
        s.unit = std::atoi(std::string(a->raw).c_str());
    if (inBom)
        s.inBom = readBool(tree, *inBom);
    if (at) {
        const std::string_view body = tree.body(*at);
        s.atBegin = static_cast<std::uint32_t>(body.data() - f.bytes.data());
        s.atEnd = static_cast<std::uint32_t>(s.atBegin + body.size());
    }
    s.fieldCount = static_cast<std::uint32_t>(f.fields.size() - s.fieldBegin);
    s.instanceCount = static_cast<std::uint32_t>(f.instances.size() - s.instanceBegin);
    s.insertAt = n.span.end - 1;
    s.indent = lastProperty ? indentOf(f.bytes, lastProperty->span.begin) : indentOf(f.bytes, n.span.begin) + "  ";
    return true;
}

bool parseSheetRef(const Tree &tree, const Node &n, const std::string &name, File &f, SheetRef &sheet,
                   std::string *error)
{
    sheet.uuid = tree.childText(n, "uuid");
    sheet.inBom = yes(tree, n, "in_bom", true);
    sheet.line = tree.line(n);
    // KiCad 6 named the sheet's fields in the language of its interface
    // ("Fichier de feuille"): the id (1 for the file) is what holds. Later
    // versions write no ids and the English names.
    bool byId = false;
    for (const Node p : tree.children(n)) {
        if (p.keyword == "instances") {
            RecentTexts recent;
            readInstances(tree, p, f, recent, sheet.instances);
            continue;
        }
        if (p.keyword != "property")
            continue;
        std::optional<Atom> key, value;
        if (!firstTwoAtoms(tree, p, key, value))
            continue;
        const std::optional<Atom> id = firstAtom(tree, tree.child(p, "id"));
        if (id && id->raw == "1") {
            sheet.file = unquote(*value);
            byId = true;
        } else if (!byId) {
            const std::string text = unquote(*key);
            if (text == "Sheetfile" || text == "Sheet file")
                sheet.file = unquote(*value);
        }
    }
    if (sheet.file.empty()) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(sheet.line) + ": a sheet without its sheet file";
        return false;
    }
    return true;
}

// (comment N "text"), N from 1 to 9; a comment numbered otherwise is no
// field of the sheet's title block and is passed over.
void readTitleBlock(const Tree &tree, const Node &n, TitleBlock &out)
{
    out.title = tree.childText(n, "title");
    out.date = tree.childText(n, "date");
    out.rev = tree.childText(n, "rev");
    out.company = tree.childText(n, "company");
    for (const Node c : tree.children(n)) {
        if (c.keyword != "comment")
            continue;
        std::optional<Atom> numberAtom, text;
        if (!firstTwoAtoms(tree, c, numberAtom, text) || numberAtom->quoted)
            continue;
        const std::string_view number = numberAtom->raw;
        if (number.size() == 1 && number[0] >= '1' && number[0] <= '9')
            out.comments[static_cast<std::size_t>(number[0] - '1')] = unquote(*text);
    }
}

} // namespace

std::string fieldText(const Atom &token, int version)
{
    std::string text = unquote(token);
    if (version < kTildeLiteralVersion && text == "~")
        text.clear();
    return text;
}

// The first hidden field with a name among a symbol's own: read again from
// the symbol's text, since only an addition asks (the design's reading
// keeps the fields' effects whole).
std::optional<Template> hiddenFieldOf(const File &f, const Symbol &s)
{
    const std::string_view text = std::string_view(f.bytes).substr(s.begin, s.insertAt + 1 - s.begin);
    Tree tree;
    if (!tree.parse(text, f.path, nullptr))
        return std::nullopt;
    for (const Node p : tree.children(tree.root())) {
        if (p.keyword != "property")
            continue;
        std::optional<Atom> key, value;
        if (!firstTwoAtoms(tree, p, key, value) || key->raw.empty() || !isHidden(tree, p))
            continue;
        return templateOf(p, s.begin, *key, *value, firstAtom(tree, tree.child(p, "id")));
    }
    return std::nullopt;
}

const sexpr::Keywords &unreadLists()
{
    return kUnread;
}

bool recognises(std::string_view bytes)
{
    std::size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < bytes.size() && isBlank(bytes[i]))
        ++i;
    const std::string_view head = bytes.substr(i, 10);
    return head == "(kicad_sch" && (bytes.size() == i + 10 || isBlank(bytes[i + 10]) || bytes[i + 10] == '(' || bytes[i + 10] == ')');
}

namespace {

// The version a schematic's text names first, as KiCad writes it:
// "(kicad_sch (version N)"; 0 when the text does not begin so.
int versionAhead(std::string_view t)
{
    std::size_t i = t.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const auto blanks = [&] {
        while (i < t.size() && isBlank(t[i]))
            ++i;
    };
    const auto word = [&](std::string_view w) {
        blanks();
        if (t.substr(i, w.size()) != w)
            return false;
        i += w.size();
        return true;
    };
    if (!word("(kicad_sch") || !word("(version") || i == t.size() || !isBlank(t[i]))
        return 0;
    blanks();
    int version = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && version < 100000000; ++i)
        version = version * 10 + (t[i] - '0');
    return version;
}

} // namespace

bool parseFile(File &f, const std::string &name, std::string *error, Tree *scratch)
{
    if (std::string why = bareCrRefusal(name, f.bytes); !why.empty()) {
        if (error != nullptr)
            *error = std::move(why);
        return false;
    }
    Tree own;
    Tree &tree = scratch != nullptr ? *scratch : own;
    // Field ids went with KiCad 8's format: in a file of it or later, a
    // field's lists are kept whole. A file whose version is found to be
    // older once read is read again whole.
    const bool headsOnly = versionAhead(f.bytes) >= kFieldIdsDropped;
    if (!tree.parse(f.bytes, name, error, &kUnread, headsOnly ? &kHeadsRead : nullptr))
        return false;
    if (headsOnly && std::atoi(tree.childText(tree.root(), "version").c_str()) < kFieldIdsDropped
        && !tree.parse(f.bytes, name, error, &kUnread))
        return false;
    const Node root = tree.root();
    if (root.keyword != "kicad_sch") {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(tree.line(root)) + ": a (" + std::string(root.keyword)
                     + " where a KiCad schematic begins with (kicad_sch";
        return false;
    }
    f.eol = lineEndingOf(f.bytes);
    f.version = std::atoi(tree.childText(root, "version").c_str());
    f.uuid = tree.childText(root, "uuid");
    if (const std::optional<Node> tb = tree.child(root, "title_block"))
        readTitleBlock(tree, *tb, f.titleBlock);
    std::size_t symbols = 0;
    for (const Node n : tree.children(root))
        symbols += n.keyword == "symbol";
    f.symbols.reserve(symbols);
    f.uuids.reserve(symbols * 36);
    f.instances.reserve(symbols);
    // KiCad gives a symbol five fields of its own, and designs add a few.
    f.fields.reserve(symbols * 12);
    RecentTexts recent;
    for (const Node n : tree.children(root)) {
        if (n.keyword == "symbol") {
            Symbol s;
            bool placed = false;
            if (!parseSymbol(tree, n, f, name, s, placed, recent, error))
                return false;
            if (placed)
                f.symbols.push_back(std::move(s));
        } else if (n.keyword == "sheet") {
            SheetRef sheet;
            if (!parseSheetRef(tree, n, name, f, sheet, error))
                return false;
            f.sheets.push_back(std::move(sheet));
        } else if (n.keyword == "symbol_instances") {
            f.haveRootInstances = true;
            for (const Node path : tree.children(n)) {
                if (path.keyword != "path")
                    continue;
                RootInstance inst;
                readInstance(tree, path, f, recent, inst, &inst);
                f.rootInstances.push_back(std::move(inst));
            }
        }
    }
    resolveVariantPolarity(f.instances, f.version);
    for (SheetRef &sheet : f.sheets)
        resolveVariantPolarity(sheet.instances, f.version);
    // Instances are found by these uuids: two alike would give the symbols
    // of one the designators of the other.
    // Sorted rather than hashed: a table of a node for each of a file's
    // symbols, let go of at once, costs more than the sort. The pair blamed
    // is the one met first in the file's order: the earliest second
    // holder of a uuid, and the first holder of that uuid.
    const auto unique = [&](const auto &items, const auto &uuidOfItem, const auto &lineOfItem, const char *what) {
        std::vector<std::pair<std::string_view, std::size_t>> byUuid;
        byUuid.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (const std::string_view uuid = uuidOfItem(items[i]); !uuid.empty())
                byUuid.emplace_back(uuid, i);
        }
        std::sort(byUuid.begin(), byUuid.end());
        std::size_t first = 0, second = items.size();
        for (std::size_t k = 1; k < byUuid.size(); ++k) {
            if (byUuid[k].first == byUuid[k - 1].first && byUuid[k].second < second
                && (k < 2 || byUuid[k - 2].first != byUuid[k].first)) {
                first = byUuid[k - 1].second;
                second = byUuid[k].second;
            }
        }
        if (second == items.size())
            return true;
        if (error != nullptr)
            *error = name + ": lines " + std::to_string(lineOfItem(items[first])) + " and "
                     + std::to_string(lineOfItem(items[second])) + ": two " + what + " carry the uuid "
                     + std::string(uuidOfItem(items[second]))
                     + "; each needs its own (a copy made outside KiCad keeps its original's uuid)";
        return false;
    };
    return unique(
               f.symbols, [&](const Symbol &s) { return f.uuidOf(s); }, [&](const Symbol &s) { return lineOf(f, s); },
               "symbols")
           && unique(
               f.sheets, [](const SheetRef &sheet) { return std::string_view(sheet.uuid); },
               [](const SheetRef &sheet) { return sheet.line; }, "sheets");
}

int lineOf(const File &f, const Symbol &s)
{
    return static_cast<int>(1 + lineFeeds(f.bytes, 0, s.begin));
}

const VariantOverride *Instance::variant(const std::string &name) const
{
    for (const VariantOverride &v : variants) {
        if (v.name == name)
            return &v;
    }
    return nullptr;
}

} // namespace perechen::design::kicad
