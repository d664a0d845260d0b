#include "design/sexpr/sexpr.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PERECHEN_SEXPR_AVX2 1
#endif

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

inline CharClass classOf(char c)
{
    return static_cast<CharClass>(kClasses[static_cast<unsigned char>(c)]);
}

// The line byte `at` of t stands on.
int lineOf(std::string_view t, std::size_t at)
{
    return static_cast<int>(1 + lineFeeds(t, 0, at));
}

#if defined(PERECHEN_SEXPR_AVX2)
bool haveAvx2();
#endif

// The bytes of a text by kind, a bit per byte for 64 bytes at a time: the
// scan asks only "where is the next byte of these kinds", and answers a
// block's questions from its bits. Past the text's end every byte counts as
// a NUL, which each question includes, so every search stops at the end.
class Bits {
public:
    explicit Bits(std::string_view t) : mText(t)
    {
#if defined(PERECHEN_SEXPR_AVX2)
        mAvx2 = haveAvx2();
#endif
    }

    struct Block {
        std::uint64_t blank, open, close, quote, backslash, nul;
    };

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
    bool mAvx2 = false;
};

#if defined(__SSE2__)
// The masks of 16 bytes at p, placed at bit `at` of each.
[[gnu::always_inline]] inline void classify16(const char *p, int at, Bits::Block &b)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    const auto bits = [at](__m128i hit) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << at;
    };
    b.blank |= bits(_mm_or_si128(_mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\r'), is('\n'))),
                                 is('\f')));
    b.open |= bits(is('('));
    b.close |= bits(is(')'));
    b.quote |= bits(is('"'));
    b.backslash |= bits(is('\\'));
    b.nul |= bits(is('\0'));
}
#endif

#if defined(PERECHEN_SEXPR_AVX2)
// The same 32 bytes at a time, on processors that have them (nearly all
// that run this program); the rest of the build asks for no more than SSE2.
// A byte's kinds are looked up by its two halves, each table giving the
// kinds a byte with that half can be, and the two answers are and-ed: bit 0
// NUL, 1 a blank below the space, 2 the space, 3 a quote, 4 '(', 5 ')',
// 6 a backslash.
[[gnu::target("avx2")]] Bits::Block classifyAvx2(const char *p)
{
    const __m256i low = _mm256_setr_epi8(0x05, 0, 0x08, 0, 0, 0, 0, 0, 0x10, 0x22, 0x02, 0, 0x42, 0x02, 0, 0, //
                                         0x05, 0, 0x08, 0, 0, 0, 0, 0, 0x10, 0x22, 0x02, 0, 0x42, 0x02, 0, 0);
    const __m256i high = _mm256_setr_epi8(0x03, 0, 0x3C, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                          0x03, 0, 0x3C, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i blanks = _mm256_set1_epi8(0x06);
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
#define PERECHEN_KINDS(x)                                                                                              \
    _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble)),                                          \
                     _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)))
    const __m256i klo = PERECHEN_KINDS(lo);
    const __m256i khi = PERECHEN_KINDS(hi);
#undef PERECHEN_KINDS
    // Bit k of each byte moved to its top bit, where movemask reads it.
#define PERECHEN_BITS(v, k)                                                                                            \
    (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 7 - (k))))))
#define PERECHEN_MASK(k) (PERECHEN_BITS(klo, k) | PERECHEN_BITS(khi, k) << 32)
#define PERECHEN_NOT_BLANK(v)                                                                                          \
    (static_cast<std::uint64_t>(static_cast<std::uint32_t>(                                                           \
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, blanks), _mm256_setzero_si256())))))
    Bits::Block b;
    b.blank = ~(PERECHEN_NOT_BLANK(klo) | PERECHEN_NOT_BLANK(khi) << 32);
    b.nul = PERECHEN_MASK(0);
    b.quote = PERECHEN_MASK(3);
    b.open = PERECHEN_MASK(4);
    b.close = PERECHEN_MASK(5);
    b.backslash = PERECHEN_MASK(6);
#undef PERECHEN_NOT_BLANK
#undef PERECHEN_MASK
#undef PERECHEN_BITS
    return b;
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

void Bits::load(std::size_t base)
{
    mBase = base;
    const char *p = mText.data() + base;
    alignas(32) char padded[64];
    if (base + 64 > mText.size()) {
        std::memset(padded, 0, sizeof padded);
        if (base < mText.size())
            std::memcpy(padded, p, mText.size() - base);
        p = padded;
    }
#if defined(PERECHEN_SEXPR_AVX2)
    if (mAvx2) {
        mBlock = classifyAvx2(p);
        return;
    }
#endif
    Block b {};
#if defined(__SSE2__)
    classify16(p, 0, b);
    classify16(p + 16, 16, b);
    classify16(p + 32, 32, b);
    classify16(p + 48, 48, b);
#else
    for (int k = 0; k < 64; ++k) {
        const std::uint64_t bit = std::uint64_t {1} << k;
        switch (p[k]) {
        case '(': b.open |= bit; break;
        case ')': b.close |= bit; break;
        case '"': b.quote |= bit; break;
        case '\\': b.backslash |= bit; break;
        case '\0': b.nul |= bit; break;
        default:
            if (classOf(p[k]) == kBlank)
                b.blank |= bit;
        }
    }
#endif
    mBlock = b;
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
            fail(begin, "a text opened here is not closed: the file is truncated");
            return 0;
        }
        // KiCad reads a text within its line: one that runs on past it was
        // never closed, and would swallow the lines after it.
        if (t[e] == '"') {
            if (std::memchr(t.data() + begin, '\n', e - begin) != nullptr) [[unlikely]] {
                fail(begin, "a text opened here is not closed on its line");
                return 0;
            }
            return e + 1;
        }
        if (t[e] == '\\' && e + 1 < size)
            ++e;
        // The program's texts end at a NUL: one inside a text would hide
        // the rest of it.
        if (t[e] == '\0') {
            fail(e, "a NUL byte inside a text: the file is damaged");
            return 0;
        }
        ++e;
    }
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
            fail(i, "a NUL byte: the file is damaged");
            return 0;
        case '(': {
            const std::size_t e = bits.next(i + 1, keywordStop);
            if (e == i + 1) {
                fail(i, "a list without its keyword");
                return 0;
            }
            if (outer + depth == kMaxDepth) {
                fail(i, "lists nested more than " + std::to_string(kMaxDepth) + " deep: the file is damaged");
                return 0;
            }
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
    fail(open, "the list (" + std::string(t.substr(open + 1, keyword)) + " opened here is not closed: the file is truncated");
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
    const auto fail = [&](std::size_t at, const std::string &what) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(lineOf(t, at)) + ": " + what;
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
            return fail(i, "a NUL byte: the file is damaged");
        if (rootClosed)
            return fail(i, "text after the end of the schematic");
        if (c == kOpen) {
            const std::size_t e = bits.next(i + 1, keywordStop);
            if (e == i + 1)
                return fail(i, "a list without its keyword");
            if (stack.size() == kMaxDepth)
                return fail(i, "lists nested more than " + std::to_string(kMaxDepth) + " deep: the file is damaged");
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
                return fail(i, "a closing parenthesis without its list");
            Element &open = mElements[stack.back() & ~kHead];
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
        return fail(open.begin, "the list (" + std::string(t.substr(open.begin + 1, open.keyword))
                                    + " opened here is not closed: the file is truncated");
    }
    if (mElements.empty())
        return fail(size, "no list at all: the file is empty or truncated");
    return true;
}

} // namespace perechen::design::sexpr
