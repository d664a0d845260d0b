#include "design/sexpr/byteclass.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace perechen::design::sexpr {

ByteKinds classifyPlain(const char *p)
{
    ByteKinds b;
    for (std::size_t k = 0; k < kBlockBytes; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        if (p[k] == '\\')
            b.backslash |= bit;
        switch (classOf(p[k])) {
        case kBlank: b.blank |= bit; break;
        case kOpen: b.open |= bit; break;
        case kClose: b.close |= bit; break;
        case kQuote: b.quote |= bit; break;
        case kNul: b.nul |= bit; break;
        case kWord: break;
        }
    }
    return b;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// SSE2: every x86-64 has it, so the build asks for no more. One compare per
// byte of each kind, 16 bytes at a time, placed at bit `at` of the masks.
void classify16(const char *p, int at, ByteKinds &b)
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

ByteKinds classifySse2(const char *p)
{
    ByteKinds b;
    for (int at = 0; at < int(kBlockBytes); at += 16)
        classify16(p + at, at, b);
    return b;
}

// AVX2 looks a byte's kinds up by its two halves: each table gives, for a
// half, the kinds a byte with that half can be, and the two answers are
// and-ed. That is exact only while each kind's bytes are every pairing of
// their low and high halves, which the tables' check below proves.
enum KindBit : unsigned char {
    kNulBit = 1 << 0,
    kControlBlankBit = 1 << 1, // the blanks below the space
    kSpaceBit = 1 << 2,
    kQuoteBit = 1 << 3,
    kOpenBit = 1 << 4,
    kCloseBit = 1 << 5,
    kBackslashBit = 1 << 6,
};
constexpr unsigned char kBlankBits = kControlBlankBit | kSpaceBit;

constexpr unsigned char kindBits(unsigned char c)
{
    if (c == '\\')
        return kBackslashBit;
    switch (classOf(static_cast<char>(c))) {
    case kNul: return kNulBit;
    case kBlank: return c == ' ' ? kSpaceBit : kControlBlankBit;
    case kQuote: return kQuoteBit;
    case kOpen: return kOpenBit;
    case kClose: return kCloseBit;
    case kWord: break;
    }
    return 0;
}

struct HalfTables {
    std::array<unsigned char, 16> low{}, high{};
};

constexpr HalfTables kHalfTables = [] {
    HalfTables t;
    for (unsigned c = 0; c < 256; ++c) {
        t.low[c & 15] |= kindBits(static_cast<unsigned char>(c));
        t.high[c >> 4] |= kindBits(static_cast<unsigned char>(c));
    }
    return t;
}();

constexpr bool halfTablesExact()
{
    for (unsigned c = 0; c < 256; ++c) {
        if ((kHalfTables.low[c & 15] & kHalfTables.high[c >> 4]) != kindBits(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
static_assert(halfTablesExact(), "a byte kind whose bytes the two half tables cannot tell apart from others");

[[gnu::target("avx2")]] inline __m256i halfTable(const std::array<unsigned char, 16> &t)
{
    // The same 16 entries in both lanes: the shuffle looks up within a lane.
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.data()));
    return _mm256_broadcastsi128_si256(lane);
}

// The kind bits of each of 32 bytes.
[[gnu::target("avx2")]] inline __m256i kindsOf(__m256i x, __m256i low, __m256i high)
{
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble)),
                            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
}

// The 32 bytes whose kinds hold the kind `bit`, a bit each: that bit moved
// to the byte's top, where movemask reads it.
template <unsigned char Bit>
[[gnu::target("avx2")]] inline std::uint64_t bytesOf(__m256i kinds)
{
    constexpr int shift = 7 - __builtin_ctz(Bit);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(kinds, shift)));
}

// The 32 bytes whose kinds hold neither blank bit.
[[gnu::target("avx2")]] inline std::uint64_t notBlankBytes(__m256i kinds)
{
    const __m256i blank = _mm256_and_si256(kinds, _mm256_set1_epi8(static_cast<char>(kBlankBits)));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(blank, _mm256_setzero_si256())));
}

[[gnu::target("avx2")]] ByteKinds classifyAvx2(const char *p)
{
    const __m256i low = halfTable(kHalfTables.low);
    const __m256i high = halfTable(kHalfTables.high);
    const __m256i first = kindsOf(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), low, high);
    const __m256i second = kindsOf(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)), low, high);
    ByteKinds b;
    b.blank = ~(notBlankBytes(first) | notBlankBytes(second) << 32);
    b.nul = bytesOf<kNulBit>(first) | bytesOf<kNulBit>(second) << 32;
    b.quote = bytesOf<kQuoteBit>(first) | bytesOf<kQuoteBit>(second) << 32;
    b.open = bytesOf<kOpenBit>(first) | bytesOf<kOpenBit>(second) << 32;
    b.close = bytesOf<kCloseBit>(first) | bytesOf<kCloseBit>(second) << 32;
    b.backslash = bytesOf<kBackslashBit>(first) | bytesOf<kBackslashBit>(second) << 32;
    return b;
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

} // namespace

Classify bestClassify()
{
    return haveAvx2() ? classifyAvx2 : classifySse2;
}

std::array<ClassifyForm, 3> classifyForms()
{
    return {ClassifyForm{"plain", classifyPlain}, ClassifyForm{"SSE2", classifySse2},
            ClassifyForm{"AVX2", haveAvx2() ? classifyAvx2 : classifyPlain}};
}

#else

Classify bestClassify()
{
    return classifyPlain;
}

std::array<ClassifyForm, 3> classifyForms()
{
    return {ClassifyForm{"plain", classifyPlain}, ClassifyForm{"plain", classifyPlain},
            ClassifyForm{"plain", classifyPlain}};
}

#endif

} // namespace perechen::design::sexpr
