#include "design/sexpr.h"

#include <array>
#include <cstring>

namespace perechen::design::sexpr {

std::string unquote(const Atom &a)
{
    if (!a.quoted)
        return std::string(a.raw);
    const std::string_view s = a.raw.substr(1, a.raw.size() - 2);
    if (s.find('\\') == std::string_view::npos)
        return std::string(s);
    std::string out;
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

// What each byte is to the reader.
enum CharClass : unsigned char { kWord, kBlank, kOpen, kClose, kQuote, kNul };

constexpr auto kClasses = [] {
    std::array<unsigned char, 256> c {};
    for (const unsigned char b : {' ', '\t', '\r', '\n', '\f'})
        c[b] = kBlank;
    c['('] = kOpen;
    c[')'] = kClose;
    c['"'] = kQuote;
    c[0] = kNul;
    return c;
}();

// The bytes that end a run of plain bytes inside a quoted text.
constexpr auto kEndsPlainText = [] {
    std::array<bool, 256> e {};
    e['"'] = e['\\'] = e[0] = true;
    return e;
}();

inline CharClass classOf(char c)
{
    return static_cast<CharClass>(kClasses[static_cast<unsigned char>(c)]);
}

// The line byte `at` of t stands on.
int lineOf(std::string_view t, std::size_t at)
{
    return static_cast<int>(1 + lineFeeds(t, 0, at));
}

} // namespace

Node Tree::makeNode(std::uint32_t index) const
{
    const Element &e = mElements[index];
    return {index, mText.substr(e.begin + 1, e.keyword), {e.begin, e.end}};
}

Atom Tree::makeAtom(std::uint32_t index) const
{
    const Element &e = mElements[index];
    return {mText.substr(e.begin, e.end - e.begin), {e.begin, e.end}, mText[e.begin] == '"'};
}

int Tree::line(const Node &n) const
{
    if (n.span.begin < mLineFrom) {
        mLineFrom = 0;
        mLineAt = 1;
    }
    mLineAt += static_cast<int>(lineFeeds(mText, mLineFrom, n.span.begin));
    mLineFrom = n.span.begin;
    return mLineAt;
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
    mLineFrom = 0;
    mLineAt = 1;
    // The text's offsets are held in 32 bits; no reader takes in more.
    if (t.size() >= UINT32_MAX) {
        if (error != nullptr)
            *error = name + ": the text is too large to be read";
        return false;
    }
    // Schematics hold an element for every eight bytes or so; the reserve
    // spares most growing, and a text denser than that grows the vector.
    mElements.reserve(t.size() / 6 + 16);
    if (!scan(name, error)) {
        mElements = {};
        return false;
    }
    return true;
}

bool Tree::scan(const std::string &name, std::string *error)
{
    const std::string_view t = mText;
    const std::size_t size = t.size();
    // Lines are counted only for a refusal: the text up to the place blamed.
    const auto fail = [&](std::size_t at, const std::string &what) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(lineOf(t, at)) + ": " + what;
        return false;
    };
    const auto add = [&](std::size_t begin, std::size_t end, std::size_t keyword) {
        // A text denser than the first estimate: room at once for the most
        // the rest can hold (a byte and a separator each), not doubling.
        if (mElements.size() == mElements.capacity())
            mElements.reserve(mElements.size() + (size - begin) / 2 + 2);
        mElements.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
                             static_cast<std::uint32_t>(mElements.size() + 1), static_cast<std::uint32_t>(keyword)});
    };
    // The open lists, by their elements.
    std::vector<std::uint32_t> stack;
    stack.reserve(64);
    bool rootClosed = false;
    std::size_t i = 0;
    if (t.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < size) {
        const CharClass c = classOf(t[i]);
        if (c == kBlank) {
            while (++i < size && classOf(t[i]) == kBlank) {
            }
            continue;
        }
        if (c == kNul)
            return fail(i, "a NUL byte: the file is damaged");
        if (rootClosed)
            return fail(i, "text after the end of the schematic");
        if (c == kOpen) {
            std::size_t e = i + 1;
            while (e < size && classOf(t[e]) == kWord)
                ++e;
            if (e == i + 1)
                return fail(i, "a list without its keyword");
            if (stack.size() == kMaxDepth)
                return fail(i, "lists nested more than " + std::to_string(kMaxDepth) + " deep: the file is damaged");
            stack.push_back(static_cast<std::uint32_t>(mElements.size()));
            add(i, i, e - i - 1);
            i = e;
        } else if (c == kClose) {
            if (stack.empty())
                return fail(i, "a closing parenthesis without its list");
            Element &open = mElements[stack.back()];
            open.end = static_cast<std::uint32_t>(i + 1);
            open.after = static_cast<std::uint32_t>(mElements.size());
            stack.pop_back();
            rootClosed = stack.empty();
            ++i;
        } else {
            if (stack.empty())
                return fail(i, "text outside any list");
            const std::size_t begin = i;
            if (c == kQuote) {
                std::size_t e = i + 1;
                while (e < size && t[e] != '"') {
                    while (e < size && !kEndsPlainText[static_cast<unsigned char>(t[e])])
                        ++e;
                    if (e == size || t[e] == '"')
                        break;
                    if (t[e] == '\\' && e + 1 < size)
                        ++e;
                    // The program's texts end at a NUL: one inside a text
                    // would hide the rest of it.
                    if (t[e] == '\0')
                        return fail(e, "a NUL byte inside a text: the file is damaged");
                    ++e;
                }
                if (e >= size)
                    return fail(begin, "a text opened here is not closed: the file is truncated");
                i = e + 1;
            } else {
                std::size_t e = i + 1;
                // A quote inside a word is part of it.
                while (e < size && (classOf(t[e]) == kWord || classOf(t[e]) == kQuote))
                    ++e;
                i = e;
            }
            add(begin, i, 0);
        }
    }
    if (!stack.empty()) {
        const Element &open = mElements[stack.back()];
        return fail(open.begin, "the list (" + std::string(t.substr(open.begin + 1, open.keyword))
                                    + " opened here is not closed: the file is truncated");
    }
    if (mElements.empty())
        return fail(size, "no list at all: the file is empty or truncated");
    return true;
}

} // namespace perechen::design::sexpr
