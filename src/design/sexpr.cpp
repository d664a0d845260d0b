#include "design/sexpr.h"

namespace perechen::design::sexpr {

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

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

namespace {

// Lines are found from the line each block begins on and the line feeds
// before the place within its block.
constexpr std::size_t kLineBlockBits = 8;

} // namespace

Node Tree::makeNode(std::uint32_t index) const
{
    const Element &e = mElements[index];
    std::size_t k = e.begin + 1;
    while (k < e.end && !isBlank(mText[k]) && mText[k] != '(' && mText[k] != ')' && mText[k] != '"')
        ++k;
    return {index, mText.substr(e.begin + 1, k - e.begin - 1), {e.begin, e.end}};
}

Atom Tree::makeAtom(std::uint32_t index) const
{
    const Element &e = mElements[index];
    return {mText.substr(e.begin, e.end - e.begin), {e.begin, e.end}, mText[e.begin] == '"'};
}

int Tree::line(const Node &n) const
{
    const std::size_t block = n.span.begin >> kLineBlockBits;
    std::size_t line = mLineAtBlock[block];
    for (std::size_t i = block << kLineBlockBits; i < n.span.begin; ++i)
        line += mText[i] == '\n';
    return static_cast<int>(line);
}

std::optional<Node> Tree::child(const Node &n, std::string_view keyword) const
{
    for (const Node c : children(n)) {
        if (c.keyword == keyword)
            return c;
    }
    return std::nullopt;
}

std::string Tree::childText(const Node &n, std::string_view keyword) const
{
    const std::optional<Node> c = child(n, keyword);
    if (!c)
        return {};
    const std::optional<Atom> first = atoms(*c).at(0);
    return first ? unquote(*first) : std::string();
}

bool Tree::parse(std::string_view t, const std::string &name, std::string *error)
{
    mText = t;
    mElements.clear();
    mLineAtBlock.clear();
    // The text's offsets are held in 32 bits; no reader takes in more.
    if (t.size() >= UINT32_MAX) {
        if (error != nullptr)
            *error = name + ": the text is too large to be read";
        return false;
    }
    // Counted first, then kept: the elements take exactly what they need,
    // never twice that while a growing vector moves.
    std::size_t count = 0;
    if (!scan(name, error, false, count))
        return false;
    mElements.reserve(count);
    if (!scan(name, error, true, count))
        return false;
    mLineAtBlock.reserve((t.size() >> kLineBlockBits) + 1);
    std::uint32_t line = 1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if ((i & ((1u << kLineBlockBits) - 1)) == 0)
            mLineAtBlock.push_back(line);
        line += t[i] == '\n';
    }
    if (mLineAtBlock.empty())
        mLineAtBlock.push_back(1);
    return true;
}

bool Tree::scan(const std::string &name, std::string *error, bool store, std::size_t &count)
{
    const std::string_view t = mText;
    const auto fail = [&](int line, const std::string &what) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(line) + ": " + what;
        mElements.clear();
        return false;
    };
    count = 0;
    const auto add = [&](std::size_t begin, std::size_t end) {
        if (store)
            mElements.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
                                 static_cast<std::uint32_t>(mElements.size() + 1)});
        ++count;
    };
    // The open lists: their elements and the lines they open on.
    struct Open {
        std::size_t element;
        std::size_t begin;
        int line;
    };
    std::vector<Open> stack;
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
            while (e < t.size() && !isBlank(t[e]) && t[e] != '(' && t[e] != ')' && t[e] != '"' && t[e] != '\0')
                ++e;
            if (e == i + 1)
                return fail(line, "a list without its keyword");
            if (stack.size() == kMaxDepth)
                return fail(line, "lists nested more than " + std::to_string(kMaxDepth)
                                      + " deep: the file is damaged");
            stack.push_back({count, i, line});
            add(i, i);
            i = e;
        } else if (c == ')') {
            if (stack.empty())
                return fail(line, "a closing parenthesis without its list");
            if (store) {
                Element &open = mElements[stack.back().element];
                open.end = static_cast<std::uint32_t>(i + 1);
                open.after = static_cast<std::uint32_t>(mElements.size());
            }
            stack.pop_back();
            rootClosed = stack.empty();
            ++i;
        } else {
            if (stack.empty())
                return fail(line, "text outside any list");
            const std::size_t begin = i;
            if (c == '"') {
                const int startLine = line;
                std::size_t e = i + 1;
                while (e < t.size() && t[e] != '"') {
                    if (t[e] == '\\' && e + 1 < t.size())
                        ++e;
                    if (t[e] == '\n')
                        ++line;
                    // The program's texts end at a NUL: one inside a text
                    // would hide the rest of it.
                    if (t[e] == '\0')
                        return fail(line, "a NUL byte inside a text: the file is damaged");
                    ++e;
                }
                if (e >= t.size())
                    return fail(startLine, "a text opened here is not closed: the file is truncated");
                i = e + 1;
            } else {
                std::size_t e = i;
                while (e < t.size() && !isBlank(t[e]) && t[e] != '(' && t[e] != ')' && t[e] != '\0')
                    ++e;
                i = e;
            }
            add(begin, i);
        }
    }
    if (!stack.empty()) {
        const Open &open = stack.back();
        std::size_t k = open.begin + 1;
        while (k < t.size() && !isBlank(t[k]) && t[k] != '(' && t[k] != ')' && t[k] != '"' && t[k] != '\0')
            ++k;
        return fail(open.line, "the list (" + std::string(t.substr(open.begin + 1, k - open.begin - 1))
                                   + " opened here is not closed: the file is truncated");
    }
    if (count == 0)
        return fail(line, "no list at all: the file is empty or truncated");
    return true;
}

} // namespace perechen::design::sexpr
