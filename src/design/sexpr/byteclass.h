#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace perechen::design::sexpr {

// What each byte is to the S-expression reader.
enum CharClass : unsigned char { kWord, kBlank, kOpen, kClose, kQuote, kNul };

inline constexpr auto kCharClasses = [] {
    std::array<CharClass, 256> c{};
    for (const unsigned char b : {' ', '\t', '\r', '\n', '\f'})
        c[b] = kBlank;
    c['('] = kOpen;
    c[')'] = kClose;
    c['"'] = kQuote;
    c[0] = kNul;
    return c;
}();

constexpr CharClass classOf(char c)
{
    return kCharClasses[static_cast<unsigned char>(c)];
}

// The bytes of a block of 64 by kind, bit k for byte k. The scan asks only
// "where is the next byte of these kinds" and answers a block's questions
// from these masks.
struct ByteKinds {
    std::uint64_t blank = 0, open = 0, close = 0, quote = 0, backslash = 0, nul = 0;
    friend bool operator==(const ByteKinds &, const ByteKinds &) = default;
};

inline constexpr std::size_t kBlockBytes = 64;

// The kinds of the 64 bytes at p, byte by byte: the reference the faster
// forms are checked against.
ByteKinds classifyPlain(const char *p);

using Classify = ByteKinds (*)(const char *p);

// The form of classifyPlain with the widest instructions this processor has
// (SSE2 on every x86-64, AVX2 where present; the plain loop elsewhere).
// Chosen once by the caller, which then classifies block after block.
Classify bestClassify();

// Each form this build and processor can run, for the tests that compare
// them with classifyPlain.
struct ClassifyForm {
    const char *name;
    Classify classify;
};
std::array<ClassifyForm, 3> classifyForms();

} // namespace perechen::design::sexpr
