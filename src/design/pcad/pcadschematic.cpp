#include "design/pcad/pcadschematic.h"

#include "design/designfile.h"
#include "design/edits.h"
#include "design/textcodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace perechen::design {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDelimiter(char c)
{
    return isBlank(c) || c == '(' || c == ')' || c == '"';
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == lower(prefix);
}

struct Token {
    std::string text;
    Span span;
};

struct Frame {
    std::string keyword; // lower case
    std::size_t open = 0;
    int line = 0;
    std::vector<Token> strings; // the first two are all anyone needs
};

struct Symbol {
    std::string refDes;
    std::vector<Attribute> attributes;
};

class Parser {
public:
    Parser(std::string_view bytes, const std::string &name)
        : mText(bytes)
        , mName(name)
    {
    }

    bool run(std::vector<Component> &components, std::vector<Symbol> &symbols, std::string *error);

private:
    bool fail(int line, const std::string &what)
    {
        mError = mName + ": line " + std::to_string(line) + ": " + what;
        return false;
    }
    bool readString(std::size_t &i, Token &token);
    bool checkNesting(const std::string &keyword);
    bool close(std::size_t closeAt);
    std::string parentKeyword(std::size_t up) const
    {
        return mStack.size() > up ? mStack[mStack.size() - 1 - up].keyword : std::string();
    }

    std::string_view mText;
    std::string mName;
    std::string mError;
    int mLine = 1;
    std::vector<Frame> mStack;
    std::vector<std::string> mTopLevel;
    Component mComponent;
    bool mHaveComponentIndent = false;
    Symbol mSymbol;
    std::vector<Component> *mComponents = nullptr;
    std::vector<Symbol> *mSymbols = nullptr;
};

bool Parser::readString(std::size_t &i, Token &token)
{
    const int startLine = mLine;
    const std::size_t begin = i++;
    token.text.clear();
    while (i < mText.size()) {
        // The plain bytes up to the next one that means something, at once.
        std::size_t plain = i;
        while (plain < mText.size()) {
            const char b = mText[plain];
            if (b == '"' || b == '\\' || b == '\n' || b == '\0')
                break;
            ++plain;
        }
        token.text.append(mText.data() + i, plain - i);
        i = plain;
        if (i == mText.size())
            break;
        const char c = mText[i];
        if (c == '"') {
            token.span = {begin, ++i};
            if (token.text.find(static_cast<char>(kCp1251Undefined)) != std::string::npos)
                return fail(startLine, "the text \"" + utf8FromCp1251(token.text)
                                           + "\" holds the byte 0x98, which Windows-1251 does not define");
            return true;
        }
        if (c == '\n')
            ++mLine;
        // The connector's records end a text at a NUL: one inside would show
        // the text cut, and writing the shown text back would drop the rest.
        if (c == '\0')
            return fail(mLine, "a NUL byte inside a text: the file is damaged");
        if (c == '\\' && i + 1 < mText.size()) {
            const char e = mText[i + 1];
            if (e == '\\' || e == '"' || e == 'r' || e == 'n') {
                token.text += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
                i += 2;
                continue;
            }
        }
        token.text += c;
        ++i;
    }
    return fail(startLine, "a text opened here is not closed: the file is truncated");
}

// Components and their symbols only where the format puts them; anywhere
// else their attributes would be taken for another owner's.
bool Parser::checkNesting(const std::string &keyword)
{
    const auto inside = [&](const char *k) {
        return std::any_of(mStack.begin(), mStack.end(), [&](const Frame &f) { return f.keyword == k; });
    };
    const std::string parent = parentKeyword(0);
    if (keyword == "netlist" && !mStack.empty())
        return fail(mLine, "a netlist inside (" + parent + ": the format does not nest a netlist in another list");
    if (keyword == "compinst" && (parent != "netlist" || mStack.size() != 1))
        return fail(mLine, "a compInst inside (" + (parent.empty() ? std::string("no list") : parent)
                               + ": the format allows components only directly in the netlist");
    if (keyword == "symbol" && (inside("compinst") || inside("symbol") || inside("attr")))
        return fail(mLine, "a symbol inside (" + parent + ": the format does not nest a symbol there");
    return true;
}

bool Parser::close(std::size_t closeAt)
{
    Frame f = std::move(mStack.back());
    mStack.pop_back();
    const std::string parent = parentKeyword(0);
    const std::string grand = parentKeyword(1);
    const Span list{f.open, closeAt + 1};

    if (f.keyword == "attr" && (parent == "compinst" || parent == "symbol")) {
        if (f.strings.size() < 2)
            return fail(f.line, "an attribute without its name and value");
        Attribute a;
        a.name = f.strings[0].text;
        a.value = a.fileValue = f.strings[1].text;
        a.inFile = true;
        a.valueToken = f.strings[1].span;
        a.removal = removalSpan(mText, list);
        if (parent == "compinst") {
            if (!mHaveComponentIndent && onlyBlanksBefore(mText, f.open)) {
                mComponent.childIndent = indentOf(mText, f.open);
                mHaveComponentIndent = true;
            }
            mComponent.attributes.push_back(std::move(a));
        } else {
            mSymbol.attributes.push_back(std::move(a));
        }
    } else if (f.keyword == "compref" && parent == "compinst") {
        if (f.strings.empty())
            return fail(f.line, "a compRef without its name");
        mComponent.type = f.strings[0].text;
    } else if (f.keyword == "refdesref" && parent == "symbol") {
        if (f.strings.empty())
            return fail(f.line, "a refDesRef without its designator");
        mSymbol.refDes = f.strings[0].text;
    } else if (f.keyword == "compinst" && parent == "netlist") {
        if (f.strings.empty())
            return fail(f.line, "a compInst without its designator");
        mComponent.refDes = f.strings[0].text;
        mComponent.line = f.line;
        if (mComponent.refDes.size() > kRecordRefDesBytes)
            return fail(f.line, designatorTooLong(mComponent.refDes));
        mComponent.insertAtLineStart = onlyBlanksBefore(mText, closeAt);
        mComponent.insertAt = mComponent.insertAtLineStart ? lineStart(mText, closeAt) : closeAt;
        if (!mHaveComponentIndent)
            mComponent.childIndent = indentOf(mText, f.open) + "  ";
        mComponents->push_back(std::move(mComponent));
        mComponent = Component();
    } else if (f.keyword == "symbol") {
        if (parent == "sheet" && grand == "schematicdesign" && !mSymbol.refDes.empty())
            mSymbols->push_back(std::move(mSymbol));
        mSymbol = Symbol();
    }
    return true;
}

bool Parser::run(std::vector<Component> &components, std::vector<Symbol> &symbols, std::string *error)
{
    mComponents = &components;
    mSymbols = &symbols;
    // The header line is taken as it stands: it holds a Windows path whose
    // backslashes are not escapes.
    std::size_t i = mText.find('\n');
    i = i == std::string_view::npos ? mText.size() : i + 1;
    mLine = 2;
    bool ok = true;
    while (ok && i < mText.size()) {
        const char c = mText[i];
        if (c == '\n') {
            ++mLine;
            ++i;
        } else if (isBlank(c)) {
            ++i;
        } else if (c == '\0') {
            ok = fail(mLine, "a NUL byte: the file is damaged");
        } else if (c == '(') {
            std::size_t e = i + 1;
            while (e < mText.size() && !isDelimiter(mText[e]) && mText[e] != '\0')
                ++e;
            if (e == i + 1) {
                ok = fail(mLine, "a list without its keyword");
                break;
            }
            Frame f;
            f.keyword = lower(mText.substr(i + 1, e - i - 1));
            if (!(ok = checkNesting(f.keyword)))
                break;
            f.open = i;
            f.line = mLine;
            if (mStack.empty())
                mTopLevel.push_back(f.keyword);
            if (f.keyword == "compinst" && parentKeyword(0) == "netlist")
                mHaveComponentIndent = false;
            mStack.push_back(std::move(f));
            i = e;
        } else if (c == ')') {
            if (mStack.empty()) {
                ok = fail(mLine, "a closing parenthesis without its list");
                break;
            }
            ok = close(i);
            ++i;
        } else if (c == '"') {
            Token t;
            if (!(ok = readString(i, t)))
                break;
            if (mStack.empty()) {
                ok = fail(mLine, "a text outside any list");
                break;
            }
            if (mStack.back().strings.size() < 2)
                mStack.back().strings.push_back(std::move(t));
        } else {
            std::size_t e = i;
            while (e < mText.size() && !isDelimiter(mText[e]) && mText[e] != '\0')
                ++e;
            if (mStack.empty()) {
                ok = fail(mLine, "\"" + utf8FromCp1251(mText.substr(i, e - i)) + "\" outside any list");
                break;
            }
            i = e;
        }
    }
    if (ok && !mStack.empty()) {
        const Frame &f = mStack.back();
        ok = fail(f.line, "the list (" + f.keyword + " opened here is not closed: the file is truncated");
    }
    if (ok) {
        const auto has = [&](const char *k) {
            return std::find(mTopLevel.begin(), mTopLevel.end(), k) != mTopLevel.end();
        };
        if (has("pcbdesign")) {
            mError = mName + " is a P-CAD PCB design, not a schematic";
            ok = false;
        } else if (!has("netlist") && !has("schematicdesign")) {
            mError = mName + " is not a schematic: it holds neither a netlist nor a schematicDesign";
            ok = false;
        }
    }
    if (!ok && error != nullptr)
        *error = mError;
    return ok;
}

bool looksBinary(std::string_view b)
{
    const std::string_view head = b.substr(0, 4096);
    return std::any_of(head.begin(), head.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f';
    });
}

} // namespace

std::string PcadSchematic::quote(std::string_view text)
{
    return quoteEscaped(text);
}

std::unique_ptr<PcadSchematic> PcadSchematic::parse(std::string bytes, const std::string &name,
                                                    std::string *error)
{
    const auto refuse = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    if (bytes.empty())
        return refuse(name + " is empty");
    if (!startsWithNoCase(bytes, "ACCEL_ASCII")) {
        if (looksBinary(bytes))
            return refuse(name + " is a binary P-CAD file or not a design at all: open it in P-CAD "
                                 "Schematic and save the design as ASCII");
        return refuse(name + " is not a P-CAD ASCII schematic: it does not begin with ACCEL_ASCII");
    }
    if (const std::string why = bareCrRefusal(name, bytes); !why.empty())
        return refuse(why);
    auto design = std::unique_ptr<PcadSchematic>(new PcadSchematic());
    std::vector<Symbol> symbols;
    Parser parser(bytes, name);
    if (!parser.run(design->mComponents, symbols, error))
        return nullptr;
    if (design->mComponents.size() > kMaxDesignInstances)
        return refuse(name + " holds more than " + std::to_string(kMaxDesignInstances)
                      + " components; the program reads designs of at most " + std::to_string(kMaxDesignInstances));
    design->mBytes = std::move(bytes);
    design->mEol = lineEndingOf(design->mBytes);
    design->mIndex.reserve(design->mComponents.size());
    for (std::size_t i = 0; i < design->mComponents.size(); ++i) {
        const Component &c = design->mComponents[i];
        const auto [it, added] = design->mIndex.emplace(std::string(designatorKey(c.refDes)), i);
        if (!added) {
            const Component &first = design->mComponents[it->second];
            return refuse(name + ": lines " + std::to_string(first.line) + " and " + std::to_string(c.line)
                          + ": two components carry the designator " + utf8FromCp1251(it->first)
                          + "; give each its own");
        }
    }
    for (Symbol &s : symbols) {
        if (const std::size_t c = design->findComponent(s.refDes); c < design->mComponents.size()) {
            for (Attribute &a : s.attributes)
                design->mComponents[c].gateAttributes.push_back(std::move(a));
        }
    }
    return design;
}

std::unique_ptr<PcadSchematic> PcadSchematic::load(const std::string &path, std::string *error)
{
    std::string bytes;
    if (!readDesignFile(path, bytes, error))
        return nullptr;
    return load(path, std::move(bytes), error);
}

std::unique_ptr<PcadSchematic> PcadSchematic::load(const std::string &path, std::string bytes, std::string *error)
{
    auto design = parse(std::move(bytes), path, error);
    if (design)
        design->mPath = path;
    return design;
}

const Component *PcadSchematic::find(std::string_view refDes) const
{
    const std::size_t c = findComponent(refDes);
    return c < mComponents.size() ? &mComponents[c] : nullptr;
}

std::size_t PcadSchematic::findComponent(std::string_view refDes) const
{
    const auto it = mIndex.find(std::string(designatorKey(refDes)));
    return it == mIndex.end() ? mComponents.size() : it->second;
}

EditResult PcadSchematic::addAttribute(std::string_view refDes, std::string_view name, std::string_view value)
{
    EditTarget t;
    if (const EditResult r = checkAdd(*this, refDes, name, value, t); r != EditResult::Ok)
        return r;
    Component &c = mComponents[t.component];
    if (pickAttribute(c.attributes, c.attributes.size(), name) < c.attributes.size())
        return EditResult::Duplicate;
    Attribute a;
    a.name = name;
    a.value = value;
    c.attributes.push_back(std::move(a));
    mModified = true;
    return EditResult::Ok;
}

EditResult PcadSchematic::modifyAttribute(std::string_view refDes, std::size_t index, std::string_view name,
                                          std::string_view value)
{
    EditTarget t;
    if (const EditResult r = checkModify(*this, refDes, index, name, value, t); r != EditResult::Ok || t.unchanged)
        return r;
    Component &c = mComponents[t.component];
    c.attributes[t.attribute].value = value;
    // A gate whose attribute is empty only shows the component's value on
    // the sheet; it follows the change without being touched.
    for (Attribute &g : c.gateAttributes) {
        if (g.name == name && !g.value.empty())
            g.value = value;
    }
    mModified = true;
    return EditResult::Ok;
}

EditResult PcadSchematic::deleteAttribute(std::string_view refDes, std::size_t index, std::string_view name)
{
    EditTarget t;
    if (const EditResult r = checkDelete(*this, refDes, index, name, t); r != EditResult::Ok)
        return r;
    Component &c = mComponents[t.component];
    const auto it = c.attributes.begin() + static_cast<std::ptrdiff_t>(t.attribute);
    if (it->inFile)
        c.removed.push_back(it->removal);
    c.attributes.erase(it);
    std::erase_if(c.gateAttributes, [&](const Attribute &g) {
        if (g.name == name)
            c.removed.push_back(g.removal);
        return g.name == name;
    });
    mModified = true;
    return EditResult::Ok;
}

std::string PcadSchematic::render() const
{
    std::string out;
    renderInto(out);
    return out;
}

bool PcadSchematic::renderInto(std::string &out) const
{
    std::vector<SpanEdit> edits;
    const auto changedValues = [&](const std::vector<Attribute> &list) {
        for (const Attribute &a : list) {
            if (a.inFile && a.value != a.fileValue)
                edits.push_back({a.valueToken, quote(a.value)});
        }
    };
    for (const Component &c : mComponents) {
        changedValues(c.attributes);
        changedValues(c.gateAttributes);
        for (const Span &s : c.removed)
            edits.push_back({s, {}});
        std::string added;
        for (const Attribute &a : c.attributes) {
            if (a.inFile)
                continue;
            const std::string list = "(attr " + quote(a.name) + " " + quote(a.value) + ")";
            added += c.insertAtLineStart ? c.childIndent + list + mEol : mEol + c.childIndent + list;
        }
        if (!added.empty())
            edits.push_back({{c.insertAt, c.insertAt}, std::move(added)});
    }
    return applySpanEdits(mBytes, std::move(edits), out);
}

namespace {

bool sameAttributes(const std::vector<Attribute> &l, const std::vector<Attribute> &r)
{
    return std::equal(l.begin(), l.end(), r.begin(), r.end(),
                      [](const Attribute &a, const Attribute &b) { return a.name == b.name && a.value == b.value; });
}

} // namespace

bool PcadSchematic::sameContent(const PcadSchematic &other) const
{
    return design::sameContent(*this, other)
           && std::equal(mComponents.begin(), mComponents.end(), other.mComponents.begin(), other.mComponents.end(),
                         [](const Component &a, const Component &b) {
                             return sameAttributes(a.gateAttributes, b.gateAttributes);
                         });
}

bool PcadSchematic::save(std::string *error, const std::string &path, const ReplaceGuard &guard)
{
    const std::string target = path.empty() ? mPath : path;
    if (target.empty()) {
        if (error != nullptr)
            *error = "the design was not read from a file and has none to be saved to";
        return false;
    }
    std::string rendered;
    if (!renderInto(rendered)) {
        if (error != nullptr)
            *error = "not saved: the edits of " + target + " overlap one another; the file is left as it was";
        return false;
    }
    // Read back before writing: a file this program could not open again is
    // never written, nor one in which an edit took more with it than it named.
    auto again = parse(rendered, target, error);
    if (again && !sameContent(*again)) {
        if (error != nullptr)
            *error = "not saved: writing the edits into " + target
                     + " would change more of the design than they name; the file is left as it was";
        return false;
    }
    if (!writeVerified(*this, again.get(), {{target, std::move(rendered)}}, error, guard))
        return false;
    *this = std::move(*again);
    mPath = target;
    return true;
}

} // namespace perechen::design
