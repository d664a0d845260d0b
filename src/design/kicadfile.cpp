#include "design/kicadfile.h"

#include "design/edits.h"
#include "design/sexpr.h"
#include "design/textcodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace perechen::design::kicad {

using sexpr::Atom;
using sexpr::isBlank;
using sexpr::Node;
using sexpr::Tree;
using sexpr::unquote;

namespace {

bool yes(const Tree &tree, const Node &n, std::string_view keyword, bool absent)
{
    const Node *c = tree.child(n, keyword);
    if (c == nullptr)
        return absent;
    return c->atoms.empty() || c->atoms[0].raw != "no";
}

bool isHidden(const Tree &tree, const Node &property)
{
    if (const Node *h = tree.child(property, "hide"))
        return h->atoms.empty() || h->atoms[0].raw == "yes";
    const Node *effects = tree.child(property, "effects");
    if (effects == nullptr)
        return false;
    for (const Atom &a : effects->atoms) {
        if (a.raw == "hide")
            return true;
    }
    if (const Node *h = tree.child(*effects, "hide"))
        return h->atoms.empty() || h->atoms[0].raw == "yes";
    return false;
}

// Before this format a lone "~" stood for an empty text; from it on "~" is
// the text itself.
constexpr int kTildeLiteralVersion = 20250318;

std::string fieldText(const Atom &token, int version)
{
    std::string text = unquote(token);
    if (version < kTildeLiteralVersion && text == "~")
        text.clear();
    return text;
}

bool readBool(const Node &n)
{
    return n.atoms.empty() || n.atoms[0].raw != "no";
}

void readVariant(const Tree &tree, const Node &n, VariantOverride &out)
{
    out.name = tree.childText(n, "name");
    for (const std::size_t ci : n.children) {
        const Node &c = tree.nodes[ci];
        if (c.keyword == "dnp")
            out.dnp = readBool(c) ? 1 : 0;
        else if (c.keyword == "in_bom")
            out.inBom = readBool(c) ? 1 : 0;
        else if (c.keyword == "field")
            out.fields.emplace_back(tree.childText(c, "name"), tree.childText(c, "value"));
    }
}

void readInstance(const Tree &tree, const Node &path, int version, Instance &out)
{
    out.path = path.atoms.empty() ? std::string() : unquote(path.atoms[0]);
    out.reference = tree.childText(path, "reference");
    out.unit = std::atoi(tree.childText(path, "unit").c_str());
    if (const Node *v = tree.child(path, "value"); v != nullptr && !v->atoms.empty()) {
        out.hasValue = true;
        out.value = out.fileValue = fieldText(v->atoms[0], version);
        out.valueToken = v->atoms[0].span;
    }
    if (const Node *f = tree.child(path, "footprint"); f != nullptr && !f->atoms.empty()) {
        out.hasFootprint = true;
        out.footprint = out.fileFootprint = fieldText(f->atoms[0], version);
        out.footprintToken = f->atoms[0].span;
    }
    for (const std::size_t ci : path.children) {
        if (tree.nodes[ci].keyword != "variant")
            continue;
        VariantOverride v;
        readVariant(tree, tree.nodes[ci], v);
        out.variants.push_back(std::move(v));
    }
}

void readInstances(const Tree &tree, const Node &instances, int version, std::vector<Instance> &out)
{
    for (const std::size_t project : instances.children) {
        for (const std::size_t path : tree.nodes[project].children) {
            if (tree.nodes[path].keyword != "path")
                continue;
            Instance inst;
            readInstance(tree, tree.nodes[path], version, inst);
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

Template templateOf(const Tree &tree, std::string_view b, const Node &p)
{
    const auto rel = [&](Span s) { return Span{s.begin - p.span.begin, s.end - p.span.begin}; };
    Template t;
    t.text = std::string(b.substr(p.span.begin, p.span.end - p.span.begin));
    t.name = rel(p.atoms[0].span);
    t.value = rel(p.atoms[1].span);
    if (const Node *id = tree.child(p, "id"); id != nullptr && !id->atoms.empty())
        t.id = rel(id->atoms[0].span);
    return t;
}

bool parseSymbol(const Tree &tree, const Node &n, std::string_view b, const std::string &name, int version, Symbol &s,
                 std::string *error)
{
    s.libId = tree.childText(n, "lib_id");
    s.uuid = tree.childText(n, "uuid");
    if (const Node *unit = tree.child(n, "unit"); unit != nullptr && !unit->atoms.empty())
        s.unit = std::atoi(std::string(unit->atoms[0].raw).c_str());
    s.inBom = yes(tree, n, "in_bom", true);
    s.line = n.line;
    if (const Node *at = tree.child(n, "at"); at != nullptr && at->atoms.size() >= 2) {
        s.x = std::strtod(std::string(at->atoms[0].raw).c_str(), nullptr);
        s.y = std::strtod(std::string(at->atoms[1].raw).c_str(), nullptr);
    }
    const Node *lastProperty = nullptr;
    const Node *ownTemplate = nullptr;
    for (const std::size_t pi : n.children) {
        const Node &p = tree.nodes[pi];
        if (p.keyword == "instances") {
            readInstances(tree, p, version, s.instances);
            continue;
        }
        if (p.keyword != "property")
            continue;
        if (p.atoms.size() < 2) {
            if (error != nullptr)
                *error = name + ": line " + std::to_string(p.line) + ": a property without its name and value";
            return false;
        }
        Field field;
        field.name = unquote(p.atoms[0]);
        field.value = field.fileValue = fieldText(p.atoms[1], version);
        field.inFile = true;
        field.hidden = isHidden(tree, p);
        field.valueToken = p.atoms[1].span;
        field.form = p.span;
        field.removal = removalSpan(b, p.span);
        if (const Node *id = tree.child(p, "id"); id != nullptr && !id->atoms.empty())
            s.maxId = std::max(s.maxId, std::atoi(std::string(id->atoms[0].raw).c_str()));
        if (field.hidden && ownTemplate == nullptr && !p.atoms[0].raw.empty())
            ownTemplate = &p;
        s.fields.push_back(std::move(field));
        lastProperty = &p;
    }
    s.insertAt = n.span.end - 1;
    s.indent = lastProperty != nullptr ? indentOf(b, lastProperty->span.begin) : indentOf(b, n.span.begin) + "  ";
    if (ownTemplate != nullptr)
        s.hiddenTemplate = templateOf(tree, b, *ownTemplate);
    return true;
}

bool parseSheetRef(const Tree &tree, const Node &n, const std::string &name, int version, SheetRef &sheet,
                   std::string *error)
{
    sheet.uuid = tree.childText(n, "uuid");
    sheet.inBom = yes(tree, n, "in_bom", true);
    sheet.line = n.line;
    // KiCad 6 named the sheet's fields in the language of its interface
    // ("Fichier de feuille"): the id (1 for the file) is what holds. Later
    // versions write no ids and the English names.
    bool byId = false;
    for (const std::size_t pi : n.children) {
        const Node &p = tree.nodes[pi];
        if (p.keyword == "instances") {
            readInstances(tree, p, version, sheet.instances);
            continue;
        }
        if (p.keyword != "property" || p.atoms.size() < 2)
            continue;
        const Node *id = tree.child(p, "id");
        if (id != nullptr && !id->atoms.empty() && id->atoms[0].raw == "1") {
            sheet.file = unquote(p.atoms[1]);
            byId = true;
        } else if (!byId) {
            const std::string key = unquote(p.atoms[0]);
            if (key == "Sheetfile" || key == "Sheet file")
                sheet.file = unquote(p.atoms[1]);
        }
    }
    if (sheet.file.empty()) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(n.line) + ": a sheet without its sheet file";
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
    for (const std::size_t ci : n.children) {
        const Node &c = tree.nodes[ci];
        if (c.keyword != "comment" || c.atoms.size() < 2 || c.atoms[0].quoted)
            continue;
        const std::string_view number = c.atoms[0].raw;
        if (number.size() == 1 && number[0] >= '1' && number[0] <= '9')
            out.comments[static_cast<std::size_t>(number[0] - '1')] = unquote(c.atoms[1]);
    }
}

} // namespace

bool recognises(std::string_view bytes)
{
    std::size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < bytes.size() && isBlank(bytes[i]))
        ++i;
    const std::string_view head = bytes.substr(i, 10);
    return head == "(kicad_sch" && (bytes.size() == i + 10 || isBlank(bytes[i + 10]) || bytes[i + 10] == '(' || bytes[i + 10] == ')');
}

bool parseFile(File &f, const std::string &name, std::string *error)
{
    Tree tree;
    if (!tree.parse(f.bytes, name, error))
        return false;
    const Node &root = tree.nodes[0];
    if (root.keyword != "kicad_sch") {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(root.line) + ": a (" + std::string(root.keyword)
                     + " where a KiCad schematic begins with (kicad_sch";
        return false;
    }
    f.eol = lineEndingOf(f.bytes);
    f.version = std::atoi(tree.childText(root, "version").c_str());
    f.uuid = tree.childText(root, "uuid");
    if (const Node *tb = tree.child(root, "title_block"))
        readTitleBlock(tree, *tb, f.titleBlock);
    for (const std::size_t ci : root.children) {
        const Node &n = tree.nodes[ci];
        if (n.keyword == "symbol") {
            if (tree.child(n, "lib_id") == nullptr)
                continue;
            Symbol s;
            if (!parseSymbol(tree, n, f.bytes, name, f.version, s, error))
                return false;
            if (f.hiddenTemplate.text.empty())
                f.hiddenTemplate = s.hiddenTemplate;
            f.symbols.push_back(std::move(s));
        } else if (n.keyword == "sheet") {
            SheetRef sheet;
            if (!parseSheetRef(tree, n, name, f.version, sheet, error))
                return false;
            f.sheets.push_back(std::move(sheet));
        } else if (n.keyword == "symbol_instances") {
            f.haveRootInstances = true;
            for (const std::size_t pi : n.children) {
                if (tree.nodes[pi].keyword != "path")
                    continue;
                Instance inst;
                readInstance(tree, tree.nodes[pi], f.version, inst);
                f.rootInstances.push_back(std::move(inst));
            }
        }
    }
    for (Symbol &s : f.symbols)
        resolveVariantPolarity(s.instances, f.version);
    for (SheetRef &sheet : f.sheets)
        resolveVariantPolarity(sheet.instances, f.version);
    return true;
}

const VariantOverride *Instance::variant(const std::string &name) const
{
    for (const VariantOverride &v : variants) {
        if (v.name == name)
            return &v;
    }
    return nullptr;
}

std::string newField(const File &f, const Symbol &s, const std::string &name, const std::string &value, int id)
{
    const Template &t = s.hiddenTemplate.text.empty() ? f.hiddenTemplate : s.hiddenTemplate;
    if (!t.text.empty()) {
        std::vector<SpanEdit> cuts = {{t.name, quoteEscaped(name)}, {t.value, quoteEscaped(value)}};
        if (t.id.end > 0)
            cuts.push_back({t.id, std::to_string(id)});
        std::string out;
        // The template's own spans, read from one list: they never overlap.
        applySpanEdits(t.text, std::move(cuts), out);
        return out;
    }
    char at[64];
    std::snprintf(at, sizeof at, "(at %g %g 0)", s.x, s.y);
    // KiCad 8 (20231120) dropped field ids and writes flags as (flag yes).
    if (f.version >= 20231120)
        return "(property " + quoteEscaped(name) + " " + quoteEscaped(value) + " " + at
               + " (effects (font (size 1.27 1.27)) (hide yes)))";
    return "(property " + quoteEscaped(name) + " " + quoteEscaped(value) + " (id " + std::to_string(id) + ") " + at
           + " (effects (font (size 1.27 1.27)) hide))";
}

bool tildeMeansEmpty(const File &f)
{
    return f.version < kTildeLiteralVersion;
}

bool isKicadOwnField(std::string_view name)
{
    return name == "Reference" || name == "Value" || name == "Footprint" || name == "Datasheet"
           || name == "Description";
}

std::string toCp1251(const std::string &utf8, bool *lossy)
{
    std::string out;
    const bool exact = cp1251FromUtf8Readable(utf8, out);
    if (lossy != nullptr)
        *lossy = !exact;
    return out;
}

bool fromCp1251(std::string_view cp1251, std::string &utf8)
{
    if (cp1251.find(static_cast<char>(kCp1251Undefined)) != std::string_view::npos)
        return false;
    utf8 = utf8FromCp1251(cp1251);
    return true;
}


} // namespace perechen::design::kicad
