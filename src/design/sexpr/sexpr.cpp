#include "design/sexpr/sexpr.h"

#include "design/sexpr/byteclass.h"

#include <cstring>

namespace perechen::design::sexpr {

namespace {

// A quoted text's inner bytes with their escapes resolved, appended.
void appendEscaped(std::string_view s, std::string &out)
{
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
}

} // namespace

std::string unquote(const Atom &a)
{
    if (!a.quoted)
        return std::string(a.raw);
    const std::string_view s = a.raw.substr(1, a.raw.size() - 2);
    if (s.find('\\') == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    appendEscaped(s, out);
    return out;
}

void appendUnquoted(const Atom &a, std::string &out)
{
    if (!a.quoted) {
        out += a.raw;
        return;
    }
    const std::string_view s = a.raw.substr(1, a.raw.size() - 2);
    if (s.find('\\') == std::string_view::npos)
        out += s;
    else
        appendEscaped(s, out);
}

namespace {

// The line byte `at` of t stands on.
int lineOf(std::string_view t, std::size_t at)
{
    return static_cast<int>(1 + lineFeeds(t, 0, at));
}

// What the reader refuses, each said the same wherever it is found.
namespace refusal {
constexpr const char *kNul = "a NUL byte: the file is damaged";
constexpr const char *kNulInText = "a NUL byte inside a text: the file is damaged";
constexpr const char *kTextNotClosed = "a text opened here is not closed: the file is truncated";
constexpr const char *kTextNotClosedOnLine = "a text opened here is not closed on its line";
constexpr const char *kNoKeyword = "a list without its keyword";
constexpr const char *kTextAfterEnd = "text after the end of the schematic";
constexpr const char *kCloseWithoutList = "a closing parenthesis without its list";
constexpr const char *kTextOutsideList = "text outside any list";
constexpr const char *kNoList = "no list at all: the file is empty or truncated";

std::string nestedTooDeep()
{
    return "lists nested more than " + std::to_string(kMaxDepth) + " deep: the file is damaged";
}

std::string listNotClosed(std::string_view keyword)
{
    return "the list (" + std::string(keyword) + " opened here is not closed: the file is truncated";
}
} // namespace refusal

// The bytes of a text by kind, a bit per byte for 64 bytes at a time: the
// scan asks only "where is the next byte of these kinds", and answers a
// block's questions from its bits. Past the text's end every byte counts as
// a NUL, which each question includes, so every search stops at the end.
class Bits {
public:
    explicit Bits(std::string_view t) : mText(t), mClassify(bestClassify()) {}

    using Block = ByteKinds;

    // The block holding byte `base` (a multiple of 64).
    [[gnu::always_inline]] const Block &block(std::size_t base)
    {
        if (base != mBase)
            load(base);
        return mBlock;
    }

    // The first byte from `from` on (at most the text's size) that `pick`
    // marks in its block.
    template <typename Pick>
    [[gnu::always_inline]] std::size_t next(std::size_t from, Pick pick)
    {
        while (true) {
            const std::size_t base = from & ~std::size_t {63};
            if (const std::uint64_t m = pick(block(base)) >> (from - base); m != 0)
                return from + static_cast<std::size_t>(__builtin_ctzll(m));
            from = base + 64;
        }
    }

private:
    void load(std::size_t base);

    std::string_view mText;
    std::size_t mBase = SIZE_MAX;
    Block mBlock {};
    Classify mClassify;
};

void Bits::load(std::size_t base)
{
    mBase = base;
    const char *p = mText.data() + base;
    alignas(32) char padded[kBlockBytes];
    if (base + kBlockBytes > mText.size()) {
        std::memset(padded, 0, sizeof padded);
        if (base < mText.size())
            std::memcpy(padded, p, mText.size() - base);
        p = padded;
    }
    mBlock = mClassify(p);
}

// What each search stops at.
inline std::uint64_t notBlank(const Bits::Block &b) { return ~b.blank; }
// A keyword's end: a quote ends it as any other byte that is no word's.
inline std::uint64_t keywordStop(const Bits::Block &b) { return b.blank | b.open | b.close | b.quote | b.nul; }
// A word's end: a quote inside a word is part of it.
inline std::uint64_t wordStop(const Bits::Block &b) { return b.blank | b.open | b.close | b.nul; }
inline std::uint64_t textStop(const Bits::Block &b) { return b.quote | b.backslash | b.nul; }
inline std::uint64_t listStop(const Bits::Block &b) { return b.open | b.close | b.quote | b.nul; }

// Where the text quoted from t[begin] ends, after its closing quote, or 0
// once refused through fail(). Kept in its callers' loops: a schematic
// holds millions of texts.
template <typename Fail>
[[gnu::always_inline]] inline std::size_t textEnd(std::string_view t, Bits &bits, std::size_t begin, Fail &fail)
{
    const std::size_t size = t.size();
    std::size_t e = begin + 1;
    while (true) {
        e = bits.next(e, textStop);
        if (e == size) {
            fail(begin, refusal::kTextNotClosed);
            return 0;
        }
        // KiCad reads a text within its line: one that runs on past it was
        // never closed, and would swallow the lines after it.
        if (t[e] == '"') {
            if (std::memchr(t.data() + begin, '\n', e - begin) != nullptr) [[unlikely]] {
                fail(begin, refusal::kTextNotClosedOnLine);
                return 0;
            }
            return e + 1;
        }
        if (t[e] == '\\' && e + 1 < size)
            ++e;
        // The program's texts end at a NUL: one inside a text would hide
        // the rest of it.
        if (t[e] == '\0') {
            fail(e, refusal::kNulInText);
            return 0;
        }
        ++e;
    }
}

// Where the keyword of the list opened at t[open] ends, with `openLists`
// lists open around it, or 0 once refused through fail(): a list needs its
// keyword, and no more than kMaxDepth lists may be open.
template <typename Fail>
[[gnu::always_inline]] inline std::size_t openList(Bits &bits, std::size_t open, std::size_t openLists, Fail &fail)
{
    const std::size_t e = bits.next(open + 1, keywordStop);
    if (e == open + 1) {
        fail(open, refusal::kNoKeyword);
        return 0;
    }
    if (openLists == kMaxDepth) {
        fail(open, refusal::nestedTooDeep());
        return 0;
    }
    return e;
}

// Counts the parentheses of a kept list from i on while `depth` lists of it
// are open (`outer` more around it): where it ends, or 0 with i and depth
// where the byte-by-byte loop of skipOpaque goes on. Most of what such
// lists hold is lists of words (a font, a position): their parentheses are
// counted from the blocks' bits up to the next quote or NUL. What needs a
// word read or a refusal worded (a list without its keyword, too deep a
// nesting) is left to that loop, from its parenthesis on; so is the last
// parenthesis before a quote, after which the loop knows what the quote is.
std::size_t countParentheses(Bits &bits, std::size_t &i, std::size_t &depth, std::size_t outer)
{
    std::size_t last = SIZE_MAX;
    bool lastOpen = false;
    std::size_t at = i;
    while (true) {
        const std::size_t base = at & ~std::size_t {63};
        const Bits::Block &b = bits.block(base);
        const unsigned shift = static_cast<unsigned>(at - base);
        const std::uint64_t stops = (b.quote | b.nul) >> shift;
        const std::uint64_t before = stops != 0 ? (stops & (0 - stops)) - 1 : ~std::uint64_t {0};
        // An opening parenthesis at a block's last byte has its keyword in
        // the next block: the loop reads it.
        const std::uint64_t open = b.open >> shift;
        const std::uint64_t bad = (b.open & ((keywordStop(b) >> 1) | (std::uint64_t {1} << 63))) >> shift;
        std::uint64_t run = ((b.open | b.close) >> shift) & before;
        while (run != 0) {
            const std::uint64_t bit = run & (0 - run);
            const std::size_t p = at + static_cast<std::size_t>(__builtin_ctzll(run));
            if ((bad & bit) != 0 || ((open & bit) != 0 && outer + depth == kMaxDepth)) {
                i = p;
                return 0;
            }
            if ((open & bit) != 0) {
                ++depth;
                lastOpen = true;
            } else {
                if (--depth == 0)
                    return p + 1;
                lastOpen = false;
            }
            last = p;
            run &= run - 1;
        }
        if (stops != 0)
            break;
        at = base + 64;
    }
    if (last != SIZE_MAX) {
        depth += lastOpen ? -1 : 1;
        i = last;
    }
    return 0;
}

// Steps over what the list opened at t[open] (its keyword `keyword` bytes
// long) holds from bodyBegin on, refusing through fail() all the scan
// refuses (at most kMaxDepth lists open, `outer` of them around it): where
// the list ends, or 0 on refusal. No element is made for what it holds.
template <typename Fail>
std::size_t skipOpaque(std::string_view t, Bits &bits, std::size_t open, std::size_t keyword, std::size_t bodyBegin,
                       std::size_t outer, Fail &fail)
{
    const std::size_t size = t.size();
    std::size_t depth = 1;
    // After a blank, a list's bounds or a text, a quote opens a text; inside
    // a word it is part of the word; a keyword ends at one.
    bool inWord = false;
    std::size_t i = bodyBegin;
    while (true) {
        if (const std::size_t end = countParentheses(bits, i, depth, outer); end != 0)
            return end;
        // Blanks and words matter only for what a quote after them is.
        const std::size_t next = bits.next(i, listStop);
        if (next > i)
            inWord = classOf(t[next - 1]) == kWord;
        i = next;
        if (i == size)
            break;
        switch (t[i]) {
        case '\0':
            fail(i, refusal::kNul);
            return 0;
        case '(': {
            const std::size_t e = openList(bits, i, outer + depth, fail);
            if (e == 0)
                return 0;
            ++depth;
            i = e;
            inWord = false;
            break;
        }
        case ')':
            ++i;
            if (--depth == 0)
                return i;
            inWord = false;
            break;
        default: { // a quote
            if (inWord) {
                ++i;
                break;
            }
            i = textEnd(t, bits, i, fail);
            if (i == 0)
                return 0;
            inWord = false;
        }
        }
    }
    fail(open, refusal::listNotClosed(t.substr(open + 1, keyword)));
    return 0;
}

} // namespace

bool isBlank(char c)
{
    return classOf(c) == kBlank;
}

Keywords::Keywords(std::initializer_list<std::string_view> keywords)
{
    // A table more than half full probes long; a full one never ends a probe.
    for (const std::string_view k : keywords) {
        if (k.empty() || keywords.size() * 2 > kSlots || has(k))
            continue;
        std::size_t at = slotOf(k);
        while (!mSlots[at].empty())
            at = (at + 1) % kSlots;
        mSlots[at] = k;
    }
}

Node Tree::makeNode(std::uint32_t index) const
{
    const Element &e = mElements[index];
    // Elements lie inside the text they were read from.
    return {index, std::string_view(mText.data() + e.begin + 1, e.keyword), {e.begin, e.end}};
}

Atom Tree::makeAtom(std::uint32_t index) const
{
    const Element &e = mElements[index];
    return {std::string_view(mText.data() + e.begin, e.end - e.begin), {e.begin, e.end}, mText[e.begin] == '"'};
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

bool Tree::parse(std::string_view t, const std::string &name, std::string *error, const Keywords *opaque,
                 const Keywords *heads)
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
    if (!scan(name, error, opaque, heads)) {
        mElements = {};
        return false;
    }
    return true;
}

bool Tree::scan(const std::string &name, std::string *error, const Keywords *opaque, const Keywords *heads)
{
    const std::string_view t = mText;
    const std::size_t size = t.size();
    // Lines are counted only for a refusal: the text up to the place blamed.
    const auto fail = [&](std::size_t at, std::string_view what) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(lineOf(t, at)) + ": " + std::string(what);
        return false;
    };
    const auto add = [&](std::size_t begin, std::size_t end, std::size_t keyword) __attribute__((always_inline)) {
        // A text denser than the first estimate: room at once for the most
        // the rest can hold (a byte and a separator each), not doubling.
        if (mElements.size() == mElements.capacity()) [[unlikely]]
            mElements.reserve(mElements.size() + (size - begin) / 2 + 2);
        mElements.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
                             static_cast<std::uint32_t>(mElements.size() + 1), static_cast<std::uint32_t>(keyword)});
    };
    Bits bits(t);
    // The open lists, by their elements; kHead marks a list of `heads`.
    constexpr std::uint32_t kHead = std::uint32_t {1} << 31;
    std::vector<std::uint32_t> stack;
    stack.reserve(64);
    bool rootClosed = false;
    std::size_t i = 0;
    if (t.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (true) {
        i = bits.next(i, notBlank);
        if (i == size)
            break;
        const CharClass c = classOf(t[i]);
        if (c == kNul)
            return fail(i, refusal::kNul);
        if (rootClosed)
            return fail(i, refusal::kTextAfterEnd);
        if (c == kOpen) {
            const std::size_t e = openList(bits, i, stack.size(), fail);
            if (e == 0)
                return false;
            if (!stack.empty() && (stack.back() & kHead) != 0) {
                // The first list inside a list of `heads`: it and all after
                // it are kept whole, as the rest of that list.
                Element &head = mElements[stack.back() & ~kHead];
                stack.pop_back();
                const std::size_t end = skipOpaque(t, bits, head.begin, head.keyword, i, stack.size(), fail);
                if (end == 0)
                    return false;
                head.end = static_cast<std::uint32_t>(end);
                head.after = static_cast<std::uint32_t>(mElements.size());
                rootClosed = stack.empty();
                i = end;
                continue;
            }
            const std::string_view keyword = t.substr(i + 1, e - i - 1);
            if (opaque != nullptr && opaque->has(keyword)) {
                add(i, i, e - i - 1);
                const std::size_t end = skipOpaque(t, bits, i, e - i - 1, e, stack.size(), fail);
                if (end == 0)
                    return false;
                mElements.back().end = static_cast<std::uint32_t>(end);
                rootClosed = stack.empty();
                i = end;
                continue;
            }
            stack.push_back(static_cast<std::uint32_t>(mElements.size())
                            | (heads != nullptr && heads->has(keyword) ? kHead : 0));
            add(i, i, e - i - 1);
            i = e;
        } else if (c == kClose) {
            if (stack.empty())
                return fail(i, refusal::kCloseWithoutList);
            Element &open = mElements[stack.back() & ~kHead];
            open.end = static_cast<std::uint32_t>(i + 1);
            open.after = static_cast<std::uint32_t>(mElements.size());
            stack.pop_back();
            rootClosed = stack.empty();
            ++i;
        } else {
            if (stack.empty())
                return fail(i, refusal::kTextOutsideList);
            const std::size_t begin = i;
            if (c == kQuote) {
                i = textEnd(t, bits, i, fail);
                if (i == 0)
                    return false;
            } else {
                i = bits.next(i + 1, wordStop);
            }
            add(begin, i, 0);
        }
    }
    if (!stack.empty()) {
        const Element &open = mElements[stack.back() & ~kHead];
        return fail(open.begin, refusal::listNotClosed(t.substr(open.begin + 1, open.keyword)));
    }
    if (mElements.empty())
        return fail(size, refusal::kNoList);
    return true;
}

} // namespace perechen::design::sexpr
