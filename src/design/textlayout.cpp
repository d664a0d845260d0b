#include "design/textlayout.h"

#include <cstdint>
#include <cstring>

namespace perechen::design {

std::size_t lineStart(std::string_view b, std::size_t pos)
{
    while (pos > 0 && b[pos - 1] != '\n')
        --pos;
    return pos;
}

std::string indentOf(std::string_view b, std::size_t pos)
{
    const std::size_t ls = lineStart(b, pos);
    std::size_t e = ls;
    while (e < pos && (b[e] == ' ' || b[e] == '\t'))
        ++e;
    return std::string(b.substr(ls, e - ls));
}

bool onlyBlanksBefore(std::string_view b, std::size_t pos)
{
    while (pos > 0 && (b[pos - 1] == ' ' || b[pos - 1] == '\t'))
        --pos;
    return pos == 0 || b[pos - 1] == '\n';
}

std::string lineEndingOf(std::string_view b)
{
    const std::size_t lf = b.find('\n');
    return lf != std::string_view::npos && lf > 0 && b[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::string lineEndingAt(std::string_view b, std::size_t pos)
{
    const std::size_t lf = b.find('\n', pos);
    if (lf == std::string_view::npos)
        return lineEndingOf(b);
    return lf > 0 && b[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::size_t lineFeeds(std::string_view t, std::size_t from, std::size_t to)
{
    // Eight bytes a step: a message names the line of a place in a long file.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    std::size_t n = 0;
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, t.data() + i, 8);
        // A byte of x is zero where w holds a line feed; its high bit of
        // found is set just there, with no carry between bytes.
        const std::uint64_t x = w ^ (kOnes * '\n');
        const std::uint64_t found = ~(((x & kLow7) + kLow7) | x | kLow7);
        // One bit a byte, summed into the top byte by the multiplication.
        n += static_cast<std::size_t>(((found >> 7) * kOnes) >> 56);
    }
    for (; i < to; ++i)
        n += t[i] == '\n';
    return n;
}

std::string bareCrRefusal(const std::string &name, std::string_view b)
{
    const std::size_t eol = b.find_first_of("\r\n");
    if (eol == std::string_view::npos || b[eol] != '\r' || (eol + 1 < b.size() && b[eol + 1] == '\n'))
        return {};
    return name + " ends its lines with a bare CR (old Macintosh line endings), which is not read: "
                  "save it with CR LF or LF line endings";
}

Span removalSpan(std::string_view b, Span form)
{
    const std::size_t formLine = lineStart(b, form.begin);
    const bool alone = onlyBlanksBefore(b, form.begin);
    std::size_t after = form.end;
    while (after < b.size() && (b[after] == ' ' || b[after] == '\t'))
        ++after;
    const bool lineEndsHere = after == b.size() || b[after] == '\n' || b[after] == '\r';
    if (alone && lineEndsHere) {
        if (after < b.size() && b[after] == '\r')
            ++after;
        if (after < b.size() && b[after] == '\n')
            ++after;
        return {formLine, after};
    }
    std::size_t begin = form.begin;
    while (begin > 0 && (b[begin - 1] == ' ' || b[begin - 1] == '\t'))
        --begin;
    return {begin, form.end};
}

std::string quoteEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace perechen::design
