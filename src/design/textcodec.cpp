#include "design/textcodec.h"

#include <cstdio>

namespace perechen::design {

namespace {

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

// The byte of a code point, or -1. The undefined byte's stand-in U+0098 is no
// character of the code page: a text holding it is refused, not written.
int encodeChar(long c)
{
    return c < 0 || c == kCp1251Undefined ? -1 : Cp1251Encode(static_cast<char32_t>(c));
}

enum class Unmapped { Refuse, Question, Readable };

bool convert(std::string_view utf8, std::string &out, std::string *bad, Unmapped mode)
{
    // The code page holds ASCII as it is: most texts are that alone.
    std::size_t ascii = 0;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80)
        ++ascii;
    // A byte for each character the code page holds: Cyrillic takes two in
    // UTF-8, and room for those would often move a text that fits in the
    // string itself into a block of its own.
    std::size_t characters = ascii;
    for (std::size_t i = ascii; i < utf8.size(); ++i)
        characters += (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    out.reserve(characters);
    out.assign(utf8.data(), ascii);
    bool exact = true;
    for (std::size_t i = ascii; i < utf8.size();) {
        const std::size_t start = i;
        const long c = nextUtf8CodePoint(utf8, i);
        const int b = encodeChar(c);
        if (b >= 0) {
            out += static_cast<char>(b);
            continue;
        }
        exact = false;
        switch (mode) {
        case Unmapped::Refuse:
            if (bad != nullptr)
                *bad = std::string(utf8.substr(start, i - start));
            return false;
        case Unmapped::Question:
            out += '?';
            break;
        case Unmapped::Readable: {
            char code[24];
            if (c < 0)
                std::snprintf(code, sizeof code, "<?>");
            else
                std::snprintf(code, sizeof code, "<U+%04lX>", static_cast<unsigned long>(c));
            out += code;
            break;
        }
        }
    }
    return exact;
}

} // namespace

long nextUtf8CodePoint(std::string_view s, std::size_t &i)
{
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80)
        return b;
    int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) > s.size())
        return -1;
    long c = b & (0x3F >> extra);
    for (; extra > 0; --extra) {
        const auto t = static_cast<unsigned char>(s[i]);
        if ((t & 0xC0) != 0x80)
            return -1;
        ++i;
        c = (c << 6) | (t & 0x3F);
    }
    return c;
}

std::string utf8FromCp1251(std::string_view cp1251)
{
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (const char ch : cp1251)
        appendUtf8(out, Cp1251Decode(static_cast<unsigned char>(ch)));
    return out;
}

bool cp1251FromUtf8(std::string_view utf8, std::string &out, std::string *bad)
{
    return convert(utf8, out, bad, Unmapped::Refuse);
}

std::string cp1251FromUtf8Lossy(std::string_view utf8)
{
    std::string out;
    convert(utf8, out, nullptr, Unmapped::Question);
    return out;
}

bool cp1251FromUtf8Readable(std::string_view utf8, std::string &out)
{
    return convert(utf8, out, nullptr, Unmapped::Readable);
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

} // namespace perechen::design
