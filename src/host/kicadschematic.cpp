#include "host/kicadschematic.h"

#include "host/textcodec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace perechen::host {

namespace {

namespace fs = std::filesystem;

using File = KicadSchematic::File;
using Field = KicadSchematic::Field;
using Instance = KicadSchematic::Instance;
using Symbol = KicadSchematic::Symbol;
using SheetRef = KicadSchematic::SheetRef;

// ---- S-expressions -------------------------------------------------------

struct Atom {
    std::string_view raw; // as written, quotes included
    Span span;
    bool quoted = false;
};

struct Node {
    std::string_view keyword;
    Span span; // from '(' to after ')'
    int line = 0;
    std::vector<Atom> atoms;
    std::vector<std::size_t> children;
};

std::string unquote(const Atom &a)
{
    if (!a.quoted)
        return std::string(a.raw);
    std::string out;
    const std::string_view s = a.raw.substr(1, a.raw.size() - 2);
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char e = s[++i];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\':
            case '"': out += e; break;
            default:
                out += '\\';
                out += e;
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

class Tree {
public:
    std::vector<Node> nodes; // nodes[0] is the root list

    // False with *error naming the line when the text is no single, whole,
    // balanced list.
    bool parse(std::string_view text, const std::string &name, std::string *error);

    const Node *child(const Node &n, std::string_view keyword) const
    {
        for (const std::size_t c : n.children) {
            if (nodes[c].keyword == keyword)
                return &nodes[c];
        }
        return nullptr;
    }
    std::string childText(const Node &n, std::string_view keyword) const
    {
        const Node *c = child(n, keyword);
        return c != nullptr && !c->atoms.empty() ? unquote(c->atoms[0]) : std::string();
    }
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool Tree::parse(std::string_view t, const std::string &name, std::string *error)
{
    const auto fail = [&](int line, const std::string &what) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(line) + ": " + what;
        return false;
    };
    nodes.clear();
    std::vector<std::size_t> stack;
    int line = 1;
    bool rootClosed = false;
    std::size_t i = 0;
    if (t.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '\0')
            return fail(line, "a NUL byte: the file is damaged");
        if (rootClosed)
            return fail(line, "text after the end of the schematic");
        if (c == '(') {
            std::size_t e = i + 1;
            while (e < t.size() && !isBlank(t[e]) && t[e] != '(' && t[e] != ')' && t[e] != '"')
                ++e;
            if (e == i + 1)
                return fail(line, "a list without its keyword");
            Node n;
            n.keyword = t.substr(i + 1, e - i - 1);
            n.span.begin = i;
            n.line = line;
            const std::size_t index = nodes.size();
            if (!stack.empty())
                nodes[stack.back()].children.push_back(index);
            nodes.push_back(std::move(n));
            stack.push_back(index);
            i = e;
        } else if (c == ')') {
            if (stack.empty())
                return fail(line, "a closing parenthesis without its list");
            nodes[stack.back()].span.end = i + 1;
            stack.pop_back();
            rootClosed = stack.empty();
            ++i;
        } else {
            if (stack.empty())
                return fail(line, "text outside any list");
            Atom a;
            a.span.begin = i;
            if (c == '"') {
                const int startLine = line;
                std::size_t e = i + 1;
                while (e < t.size() && t[e] != '"') {
                    if (t[e] == '\\' && e + 1 < t.size())
                        ++e;
                    if (t[e] == '\n')
                        ++line;
                    ++e;
                }
                if (e >= t.size())
                    return fail(startLine, "a text opened here is not closed: the file is truncated");
                a.quoted = true;
                i = e + 1;
            } else {
                std::size_t e = i;
                while (e < t.size() && !isBlank(t[e]) && t[e] != '(' && t[e] != ')' && t[e] != '\0')
                    ++e;
                i = e;
            }
            a.span.end = i;
            a.raw = t.substr(a.span.begin, a.span.end - a.span.begin);
            nodes[stack.back()].atoms.push_back(a);
        }
    }
    if (!stack.empty()) {
        const Node &open = nodes[stack.back()];
        return fail(open.line, "the list (" + std::string(open.keyword)
                                   + " opened here is not closed: the file is truncated");
    }
    if (nodes.empty())
        return fail(line, "no list at all: the file is empty or truncated");
    return true;
}

// ---- Layout helpers ------------------------------------------------------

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

// ---- One file ------------------------------------------------------------

void readInstance(const Tree &tree, const Node &path, Instance &out)
{
    out.path = path.atoms.empty() ? std::string() : unquote(path.atoms[0]);
    out.reference = tree.childText(path, "reference");
    out.unit = std::atoi(tree.childText(path, "unit").c_str());
    if (const Node *v = tree.child(path, "value"); v != nullptr && !v->atoms.empty()) {
        out.hasValue = true;
        out.value = out.fileValue = unquote(v->atoms[0]);
        out.valueToken = v->atoms[0].span;
    }
    if (const Node *f = tree.child(path, "footprint"); f != nullptr && !f->atoms.empty()) {
        out.hasFootprint = true;
        out.footprint = out.fileFootprint = unquote(f->atoms[0]);
        out.footprintToken = f->atoms[0].span;
    }
}

KicadSchematic::Template templateOf(const Tree &tree, std::string_view b, const Node &p)
{
    const auto rel = [&](Span s) { return Span{s.begin - p.span.begin, s.end - p.span.begin}; };
    KicadSchematic::Template t;
    t.text = std::string(b.substr(p.span.begin, p.span.end - p.span.begin));
    t.name = rel(p.atoms[0].span);
    t.value = rel(p.atoms[1].span);
    if (const Node *id = tree.child(p, "id"); id != nullptr && !id->atoms.empty())
        t.id = rel(id->atoms[0].span);
    return t;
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
    const std::string_view b = f.bytes;
    const Node *fallbackTemplate = nullptr;
    for (const std::size_t ci : root.children) {
        const Node &n = tree.nodes[ci];
        if (n.keyword == "symbol") {
            if (tree.child(n, "lib_id") == nullptr)
                continue;
            Symbol s;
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
                    for (const std::size_t project : p.children) {
                        for (const std::size_t path : tree.nodes[project].children) {
                            if (tree.nodes[path].keyword != "path")
                                continue;
                            Instance inst;
                            readInstance(tree, tree.nodes[path], inst);
                            s.instances.push_back(std::move(inst));
                        }
                    }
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
                field.value = field.fileValue = unquote(p.atoms[1]);
                field.inFile = true;
                field.hidden = isHidden(tree, p);
                field.valueToken = p.atoms[1].span;
                field.removal = removalSpan(b, p.span);
                field.node = pi;
                if (const Node *id = tree.child(p, "id"); id != nullptr && !id->atoms.empty())
                    s.maxId = std::max(s.maxId, std::atoi(std::string(id->atoms[0].raw).c_str()));
                if (field.hidden && ownTemplate == nullptr && !p.atoms[0].raw.empty())
                    ownTemplate = &p;
                s.fields.push_back(std::move(field));
                lastProperty = &p;
            }
            if (lastProperty != nullptr) {
                s.insertAt = lastProperty->span.end;
                s.indent = indentOf(b, lastProperty->span.begin);
            } else {
                // Before the symbol's closing parenthesis.
                s.insertAt = n.span.end - 1;
                s.indent = indentOf(b, n.span.begin) + "  ";
            }
            if (ownTemplate != nullptr)
                s.hiddenTemplate = templateOf(tree, b, *ownTemplate);
            if (fallbackTemplate == nullptr)
                fallbackTemplate = ownTemplate;
            f.symbols.push_back(std::move(s));
        } else if (n.keyword == "sheet") {
            SheetRef sheet;
            sheet.uuid = tree.childText(n, "uuid");
            sheet.inBom = yes(tree, n, "in_bom", true);
            sheet.line = n.line;
            for (const std::size_t pi : n.children) {
                const Node &p = tree.nodes[pi];
                if (p.keyword == "property" && p.atoms.size() >= 2) {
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
            f.sheets.push_back(std::move(sheet));
        } else if (n.keyword == "symbol_instances") {
            f.haveRootInstances = true;
            for (const std::size_t pi : n.children) {
                if (tree.nodes[pi].keyword != "path")
                    continue;
                Instance inst;
                readInstance(tree, tree.nodes[pi], inst);
                f.rootInstances.push_back(std::move(inst));
            }
        }
    }
    if (fallbackTemplate != nullptr)
        f.hiddenTemplate = templateOf(tree, b, *fallbackTemplate);
    return true;
}

// A hidden field in the layout of the file: a copy of one of its own hidden
// fields with name, value (and id) replaced; without any, the form KiCad
// writes for the file's version.
std::string newField(const File &f, const Symbol &s, const std::string &name, const std::string &value, int id)
{
    const KicadSchematic::Template &t = s.hiddenTemplate.text.empty() ? f.hiddenTemplate : s.hiddenTemplate;
    if (!t.text.empty()) {
        struct Cut {
            Span span;
            std::string text;
        };
        std::vector<Cut> cuts = {{t.name, quoteEscaped(name)}, {t.value, quoteEscaped(value)}};
        if (t.id.end > 0)
            cuts.push_back({t.id, std::to_string(id)});
        std::sort(cuts.begin(), cuts.end(), [](const Cut &l, const Cut &r) { return l.span.begin < r.span.begin; });
        std::string out;
        std::size_t pos = 0;
        for (const Cut &c : cuts) {
            out.append(t.text, pos, c.span.begin - pos);
            out += c.text;
            pos = c.span.end;
        }
        out.append(t.text, pos, std::string::npos);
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

} // namespace

// ---- The design ----------------------------------------------------------

bool KicadSchematic::recognises(std::string_view bytes)
{
    std::size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (i < bytes.size() && isBlank(bytes[i]))
        ++i;
    const std::string_view head = bytes.substr(i, 10);
    return head == "(kicad_sch" && (bytes.size() == i + 10 || isBlank(bytes[i + 10]) || bytes[i + 10] == '(' || bytes[i + 10] == ')');
}

bool KicadSchematic::readTitleBlock(std::string_view bytes, KicadTitleBlock &out)
{
    Tree tree;
    if (!recognises(bytes) || !tree.parse(bytes, {}, nullptr))
        return false;
    out = {};
    if (const Node *tb = tree.child(tree.nodes[0], "title_block")) {
        out.title = tree.childText(*tb, "title");
        out.date = tree.childText(*tb, "date");
        out.rev = tree.childText(*tb, "rev");
        out.company = tree.childText(*tb, "company");
    }
    return true;
}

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
        for (std::size_t i = 1; i + 1 < part.size(); ++i) {
            if (part[i] == 'x' && std::isdigit(static_cast<unsigned char>(part[i - 1]))
                && std::isdigit(static_cast<unsigned char>(part[i + 1])))
                return true;
        }
        return false;
    };
    std::size_t end = 0;
    std::size_t pos = 0;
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

std::unique_ptr<KicadSchematic> KicadSchematic::load(const std::string &rootPath, std::string *error)
{
    return load(rootPath, readDesignFile, error);
}

std::unique_ptr<KicadSchematic> KicadSchematic::load(const std::string &rootPath, const FileReader &read,
                                                     std::string *error)
{
    const auto refuse = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    auto design = std::unique_ptr<KicadSchematic>(new KicadSchematic());
    design->mPath = rootPath;
    std::map<std::string, std::size_t> byPath;
    const auto key = [](const std::string &p) { return fs::absolute(fs::path(p)).lexically_normal().string(); };

    const auto openFile = [&](const std::string &path, std::string *why) -> std::size_t {
        const std::string k = key(path);
        if (const auto it = byPath.find(k); it != byPath.end())
            return it->second;
        auto f = std::make_unique<File>();
        f->path = path;
        if (!read(path, f->bytes, why))
            return static_cast<std::size_t>(-1);
        if (!recognises(f->bytes)) {
            *why = path + " is not a KiCad schematic: it does not begin with (kicad_sch";
            return static_cast<std::size_t>(-1);
        }
        if (!parseFile(*f, path, why))
            return static_cast<std::size_t>(-1);
        design->mFiles.push_back(std::move(f));
        byPath.emplace(k, design->mFiles.size() - 1);
        return design->mFiles.size() - 1;
    };

    std::string why;
    if (openFile(rootPath, &why) != 0)
        return refuse(why);
    const File &root = *design->mFiles[0];
    const bool kicad6 = root.haveRootInstances;
    std::unordered_map<std::string, Instance *> rootInstances;
    if (kicad6) {
        for (Instance &inst : design->mFiles[0]->rootInstances)
            rootInstances.emplace(inst.path, &inst);
    }

    struct Placed {
        Placement where;
        std::string reference; // UTF-8
        int unit = 1;
        std::string sheet; // the file, for messages
    };
    std::vector<Placed> placed;
    std::vector<std::size_t> stack;

    // KiCad 7+ names an instance by the sheet path from the root's uuid;
    // KiCad 6 by the sheet uuids below the root plus the symbol's own uuid.
    struct Walk {
        std::size_t file;
        std::string path7;
        std::string path6;
        bool excluded;
    };
    std::function<bool(const Walk &)> walk = [&](const Walk &w) -> bool {
        stack.push_back(w.file);
        File &f = *design->mFiles[w.file];
        ++f.uses;
        for (std::size_t si = 0; si < f.symbols.size(); ++si) {
            Symbol &s = f.symbols[si];
            if (!s.inBom || w.excluded)
                continue;
            Placed p;
            p.where.file = w.file;
            p.where.symbol = si;
            p.unit = s.unit;
            p.sheet = f.path;
            for (const Field &field : s.fields) {
                if (field.name == "Reference")
                    p.reference = field.value;
            }
            bool found = false;
            for (const Instance &inst : s.instances) {
                if (inst.path == w.path7) {
                    p.reference = inst.reference;
                    p.unit = inst.unit > 0 ? inst.unit : s.unit;
                    found = true;
                    break;
                }
            }
            if (!found && kicad6) {
                if (const auto it = rootInstances.find(w.path6 + s.uuid); it != rootInstances.end()) {
                    p.reference = it->second->reference;
                    p.unit = it->second->unit > 0 ? it->second->unit : s.unit;
                    p.where.kicad6 = it->second;
                }
            }
            placed.push_back(std::move(p));
        }
        for (const SheetRef &sheet : f.sheets) {
            const fs::path base = fs::path(f.path).parent_path();
            const std::string childPath = (base / fs::path(sheet.file)).lexically_normal().string();
            std::string childWhy;
            const std::size_t child = openFile(childPath, &childWhy);
            File &parent = *design->mFiles[w.file];
            if (child == static_cast<std::size_t>(-1)) {
                why = parent.path + ": line " + std::to_string(sheet.line) + ": the sheet file " + sheet.file
                      + " cannot be read: " + childWhy;
                return false;
            }
            if (std::find(stack.begin(), stack.end(), child) != stack.end()) {
                why = parent.path + ": line " + std::to_string(sheet.line) + ": the sheet file " + sheet.file
                      + " contains itself";
                return false;
            }
            if (!walk({child, w.path7 + "/" + sheet.uuid, w.path6 + sheet.uuid + "/", w.excluded || !sheet.inBom}))
                return false;
        }
        stack.pop_back();
        return true;
    };
    if (!walk({0, "/" + root.uuid, "/", false}))
        return refuse(why);

    // The units of one part share its designator; anything else sharing one
    // is a design KiCad has not annotated.
    std::vector<std::string> unannotated;
    std::vector<std::string> duplicates;
    // Designators compare as the program's records give them: in
    // Windows-1251, without the blanks around them.
    std::map<std::string, std::size_t> byReference;
    std::set<std::pair<std::string, int>> unitsSeen;
    for (const Placed &p : placed) {
        const Symbol &s = design->mFiles[p.where.file]->symbols[p.where.symbol];
        std::string refDes = toCp1251(p.reference, nullptr);
        const std::string key(designatorKey(refDes));
        if (key.empty() || key.back() == '?') {
            if (std::find(unannotated.begin(), unannotated.end(), p.reference) == unannotated.end())
                unannotated.push_back(key.empty() ? std::string("(empty)") : p.reference);
            continue;
        }
        if (refDes.size() > kRecordRefDesBytes)
            return refuse(p.sheet + ": line " + std::to_string(s.line) + ": " + designatorTooLong(refDes));
        const auto it = byReference.find(key);
        if (it == byReference.end()) {
            unitsSeen.emplace(key, p.unit);
            byReference.emplace(key, design->mComponents.size());
            Component c;
            c.refDes = std::move(refDes);
            c.type = toCp1251(s.libId, nullptr);
            c.units.push_back(p.where);
            design->mComponents.push_back(std::move(c));
            continue;
        }
        Component &c = design->mComponents[it->second];
        const Placement &firstUnit = c.units.front();
        const bool clash = design->mFiles[firstUnit.file]->symbols[firstUnit.symbol].libId != s.libId
                           || !unitsSeen.emplace(key, p.unit).second;
        if (clash) {
            if (std::find(duplicates.begin(), duplicates.end(), p.reference) == duplicates.end())
                duplicates.push_back(p.reference);
            continue;
        }
        c.units.push_back(p.where);
    }
    const auto list = [](const std::vector<std::string> &names) {
        std::string s;
        for (std::size_t i = 0; i < names.size() && i < 20; ++i)
            s += (i > 0 ? ", " : "") + names[i];
        if (names.size() > 20)
            s += " and " + std::to_string(names.size() - 20) + " more";
        return s;
    };
    if (!unannotated.empty())
        return refuse(rootPath + " is not fully annotated (" + list(unannotated)
                      + "): annotate the schematic in KiCad first");
    if (!duplicates.empty())
        return refuse(rootPath + ": different symbols share the designators " + list(duplicates)
                      + ": annotate the schematic in KiCad first");
    for (std::size_t i = 0; i < design->mComponents.size(); ++i) {
        Component &c = design->mComponents[i];
        for (const Placement &u : c.units)
            design->mFiles[u.file]->symbols[u.symbol].users.push_back(i);
        design->buildView(c);
        design->mIndex.emplace(std::string(designatorKey(c.refDes)), i);
    }
    return design;
}

void KicadSchematic::buildView(Component &c)
{
    c.view.clear();
    const Placement &first = c.units.front();
    const Symbol &s = mFiles[first.file]->symbols[first.symbol];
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
    mModified = true;
    // Fields of a shared sheet belong to every instance of it.
    std::set<std::size_t> users;
    for (const Placement &u : edited.units) {
        const Symbol &s = mFiles[u.file]->symbols[u.symbol];
        users.insert(s.users.begin(), s.users.end());
    }
    for (const std::size_t i : users)
        buildView(mComponents[i]);
}

bool KicadSchematic::hasComponent(std::string_view refDes) const
{
    return mIndex.find(std::string(designatorKey(refDes))) != mIndex.end();
}

KicadSchematic::Component *KicadSchematic::findMutable(std::string_view refDes)
{
    const auto it = mIndex.find(std::string(designatorKey(refDes)));
    return it == mIndex.end() ? nullptr : &mComponents[it->second];
}

const KicadSchematic::AttributeView *KicadSchematic::pick(const Component &c, std::size_t index,
                                                          std::string_view name) const
{
    const std::size_t at = pickAttribute(c.view, index, name);
    return at < c.view.size() ? &c.view[at] : nullptr;
}

EditResult KicadSchematic::addAttribute(std::string_view refDes, std::string_view name, std::string_view value)
{
    Component *c = findMutable(refDes);
    if (c == nullptr)
        return EditResult::NoComponent;
    std::string uName, uValue;
    if (name.empty() || !fromCp1251(name, uName))
        return EditResult::BadName;
    if (!fromCp1251(value, uValue))
        return EditResult::BadValue;
    for (const AttributeView &a : c->view) {
        if (a.name == name && a.kind != AttributeView::Kind::Derived)
            return EditResult::Duplicate;
    }
    for (const Placement &u : c->units) {
        Symbol &s = mFiles[u.file]->symbols[u.symbol];
        // A unit out of step that has the field already gets the text, not
        // a second field of the name.
        const auto has = std::find_if(s.fields.begin(), s.fields.end(),
                                      [&](const Field &f) { return f.name == uName && !f.removed; });
        if (has != s.fields.end()) {
            has->value = uValue;
            continue;
        }
        Field f;
        f.name = uName;
        f.value = uValue;
        s.fields.push_back(std::move(f));
    }
    rebuildViewsOf(*c);
    return EditResult::Ok;
}

EditResult KicadSchematic::modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                                           std::string_view value)
{
    Component *c = findMutable(refDes);
    if (c == nullptr)
        return EditResult::NoComponent;
    const AttributeView *a = pick(*c, index, name);
    if (a == nullptr)
        return EditResult::NoAttribute;
    if (a->value == value)
        return EditResult::Ok;
    // The file holds a text the record could only show in its readable
    // form: writing over it would lose it.
    if (a->lossy)
        return EditResult::BadValue;
    // The record shows the value shortened: replacing it would cut text
    // the user never saw.
    if (a->value.size() > kRecordValueBytes)
        return EditResult::ValueTooLong;
    std::string uValue;
    if (!fromCp1251(value, uValue))
        return EditResult::BadValue;
    switch (a->kind) {
    case AttributeView::Kind::Reference:
        // Designators are KiCad's annotation, changed there.
        return EditResult::BadName;
    case AttributeView::Kind::Derived:
        return addAttribute(refDes, name, value);
    case AttributeView::Kind::Field:
        break;
    }
    const std::string fieldName = a->fieldName;
    const bool perInstance = fieldName == "Value" || fieldName == "Footprint";
    for (const Placement &u : c->units) {
        File &file = *mFiles[u.file];
        Symbol &s = file.symbols[u.symbol];
        if (perInstance && u.kicad6 != nullptr
            && (fieldName == "Value" ? u.kicad6->hasValue : u.kicad6->hasFootprint)) {
            (fieldName == "Value" ? u.kicad6->value : u.kicad6->footprint) = uValue;
            // The field itself only when no other instance reads this sheet.
            if (file.uses > 1)
                continue;
        }
        for (Field &f : s.fields) {
            if (f.name == fieldName && !f.removed) {
                f.value = uValue;
                break;
            }
        }
    }
    rebuildViewsOf(*c);
    return EditResult::Ok;
}

EditResult KicadSchematic::deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name)
{
    Component *c = findMutable(refDes);
    if (c == nullptr)
        return EditResult::NoComponent;
    const AttributeView *a = pick(*c, index, name);
    if (a == nullptr || a->kind == AttributeView::Kind::Derived)
        return EditResult::NoAttribute;
    if (isKicadOwnField(a->fieldName))
        return EditResult::BadName;
    if (a->lossy)
        return EditResult::BadValue;
    const std::string fieldName = a->fieldName;
    for (const Placement &u : c->units) {
        Symbol &s = mFiles[u.file]->symbols[u.symbol];
        for (auto it = s.fields.begin(); it != s.fields.end(); ++it) {
            if (it->name != fieldName || it->removed)
                continue;
            if (it->inFile)
                it->removed = true;
            else
                s.fields.erase(it);
            break;
        }
    }
    rebuildViewsOf(*c);
    return EditResult::Ok;
}

std::string KicadSchematic::renderFile(const File &f) const
{
    struct Edit {
        Span span;
        std::string text;
    };
    std::vector<Edit> edits;
    for (const Symbol &s : f.symbols) {
        std::string added;
        int id = s.maxId;
        for (const Field &field : s.fields) {
            if (field.inFile && field.removed)
                edits.push_back({field.removal, {}});
            else if (field.inFile && field.value != field.fileValue)
                edits.push_back({field.valueToken, quoteEscaped(field.value)});
            else if (!field.inFile)
                added += f.eol + s.indent + newField(f, s, field.name, field.value, ++id);
        }
        if (!added.empty())
            edits.push_back({{s.insertAt, s.insertAt}, std::move(added)});
    }
    for (const Instance &inst : f.rootInstances) {
        if (inst.hasValue && inst.value != inst.fileValue)
            edits.push_back({inst.valueToken, quoteEscaped(inst.value)});
        if (inst.hasFootprint && inst.footprint != inst.fileFootprint)
            edits.push_back({inst.footprintToken, quoteEscaped(inst.footprint)});
    }
    if (edits.empty())
        return f.bytes;
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit &l, const Edit &r) { return l.span.begin < r.span.begin; });
    std::string out;
    out.reserve(f.bytes.size() + 256);
    std::size_t pos = 0;
    for (const Edit &e : edits) {
        if (e.span.begin < pos)
            continue;
        out.append(f.bytes, pos, e.span.begin - pos);
        out += e.text;
        pos = e.span.end;
    }
    out.append(f.bytes, pos, std::string::npos);
    return out;
}

std::vector<std::string> KicadSchematic::files() const
{
    std::vector<std::string> out;
    for (const auto &f : mFiles)
        out.push_back(f->path);
    return out;
}

std::string KicadSchematic::render(const std::string &file) const
{
    for (const auto &f : mFiles) {
        if (f->path == file)
            return renderFile(*f);
    }
    return {};
}

bool KicadSchematic::save(std::string *error)
{
    std::map<std::string, std::string> next;
    std::vector<const File *> changed;
    for (const auto &f : mFiles) {
        std::string rendered = renderFile(*f);
        if (rendered != f->bytes) {
            // Read back before writing: a file this program could not open
            // again is never written.
            File check;
            check.bytes = rendered;
            if (!parseFile(check, f->path, error))
                return false;
            changed.push_back(f.get());
        }
        next.emplace(f->path, std::move(rendered));
    }
    if (changed.empty()) {
        mModified = false;
        return true;
    }
    auto again = load(mPath,
                      [&](const std::string &path, std::string &bytes, std::string *why) {
                          const auto it = next.find(path);
                          if (it == next.end())
                              return readDesignFile(path, bytes, why);
                          bytes = it->second;
                          return true;
                      },
                      error);
    if (!again)
        return false;
    for (const File *f : changed) {
        if (!writeFileAtomically(f->path, next[f->path], error))
            return false;
    }
    *this = std::move(*again);
    return true;
}

} // namespace perechen::host
