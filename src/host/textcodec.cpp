/*
 * Converts text between UTF-8 and Windows-1251 one character at a time. Decoding uses arithmetic
 * for ASCII and for the range from 0xC0 on, and a 64-entry table for 0x80..0xBF. Encoding inverts
 * this mapping, searching the table linearly for characters outside the two ranges. The strict
 * converter stops at the first character it cannot encode and reports its bytes; the lossy one
 * puts '?' in its place and continues.
 */
#include "host/textcodec.h"

#include <array>
#include <cstdint>

namespace perechen::host {

namespace {

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char32_t decodeByte(unsigned char b)
{
    // The table holds char16_t, so every decoded code point fits in at most three UTF-8 bytes,
    // which is all appendUtf8 writes.
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    // 0x98 has no character; U+0098 keeps the byte visible instead of losing it.
    return b == kCp1251Undefined ? 0x0098 : kHigh[b - 0x80];
}

int encodeChar(char32_t c)
{
    if (c < 0x80)
        return static_cast<int>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<int>(c - 0x0410 + 0xC0);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        // Zero entries mark a table slot with no character and must never match.
        if (kHigh[i] != 0 && kHigh[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Next code point of a UTF-8 text, or -1 for a broken sequence.
long nextCodePoint(std::string_view s, std::size_t &i)
{
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80)
        return b;
    // A lead byte in 0x80..0xBF is a stray continuation byte and counts as broken.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) > s.size())
        return -1;
    // The mask keeps the lead byte's payload bits: 0x1F for two-byte sequences, 0x0F for three and
    // 0x07 for four. For example, D0 96 gives 0x10, then (0x10 << 6) | 0x16 = U+0416, which
    // encodeChar maps to 0x416 - 0x410 + 0xC0 = 0xC6.
    long c = b & (0x3F >> extra);
    for (; extra > 0; --extra) {
        const auto t = static_cast<unsigned char>(s[i++]);
        if ((t & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (t & 0x3F);
    }
    return c;
}

bool convert(std::string_view utf8, std::string &out, std::string *bad, bool lossy)
{
    out.clear();
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const long c = nextCodePoint(utf8, i);
        const int b = c < 0 ? -1 : encodeChar(static_cast<char32_t>(c));
        if (b < 0) {
            // By this point i is past the offending bytes, so *bad receives exactly the broken
            // sequence or the unencodable character.
            if (!lossy) {
                if (bad != nullptr)
                    *bad = std::string(utf8.substr(start, i - start));
                return false;
            }
            // Each failure gives one '?'. After a truncated sequence only the lead byte has been
            // consumed, so each following byte is read afresh.
            out += '?';
            continue;
        }
        out += static_cast<char>(b);
    }
    return true;
}

} // namespace

std::string utf8FromCp1251(std::string_view cp1251)
{
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (const char ch : cp1251)
        appendUtf8(out, decodeByte(static_cast<unsigned char>(ch)));
    return out;
}

bool cp1251FromUtf8(std::string_view utf8, std::string &out, std::string *bad)
{
    return convert(utf8, out, bad, false);
}

std::string cp1251FromUtf8Lossy(std::string_view utf8)
{
    std::string out;
    convert(utf8, out, nullptr, true);
    return out;
}

} // namespace perechen::host
