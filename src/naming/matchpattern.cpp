#include "naming/matchpattern.h"

#include <QList>

#include <string>
#include <string_view>

namespace perechen {

namespace {

template<typename Ch>
bool matchSet(std::basic_string_view<Ch> set, char32_t c)
{
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i + 2 < set.size() && set[i + 1] == u'-') {
            if (char32_t(set[i]) <= c && c <= char32_t(set[i + 2]))
                return true;
            i += 2;
        } else if (char32_t(set[i]) == c) {
            return true;
        }
    }
    return false;
}

// Matches one text character against the pattern element at p; on success
// returns the position after that element, otherwise npos.
template<typename Ch>
std::size_t matchOne(std::basic_string_view<Ch> pattern, std::size_t p, char32_t c)
{
    constexpr std::size_t npos = std::basic_string_view<Ch>::npos;
    const char32_t pc = pattern[p];
    if (pc == U'?')
        return p + 1;
    if (pc == U'#')
        return (c >= U'0' && c <= U'9') ? p + 1 : npos;
    if (pc == U'[') {
        const std::size_t close = pattern.find(Ch(u']'), p + 1);
        if (close != npos)
            return matchSet(pattern.substr(p + 1, close - p - 1), c) ? close + 1 : npos;
    }
    return pc == c ? p + 1 : npos;
}

// Every element but "*" takes exactly one character, so going back to the
// last star is enough: the classic greedy glob walk, O(text * pattern).
template<typename Ch>
bool matchUnits(std::basic_string_view<Ch> text, std::basic_string_view<Ch> pattern)
{
    constexpr std::size_t npos = std::basic_string_view<Ch>::npos;
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starP = npos;
    std::size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == Ch(u'*')) {
            starP = ++p;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            if (const std::size_t next = matchOne(pattern, p, char32_t(text[t])); next != npos) {
                p = next;
                ++t;
                continue;
            }
        }
        if (starP == npos)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == Ch(u'*'))
        ++p;
    return p == pattern.size();
}

bool hasSurrogates(QStringView s)
{
    for (const QChar c : s)
        if (c.isSurrogate())
            return true;
    return false;
}

std::u32string toUcs4(QStringView s)
{
    const QList<uint> units = s.toUcs4();
    return std::u32string(units.begin(), units.end());
}

} // namespace

bool MatchesPattern(QStringView text, QStringView pattern)
{
    // Outside the BMP one character is two UTF-16 units; only then is the
    // copy to UCS-4 worth its price.
    if (hasSurrogates(text) || hasSurrogates(pattern)) {
        const std::u32string t = toUcs4(text);
        const std::u32string p = toUcs4(pattern);
        return matchUnits(std::u32string_view(t), std::u32string_view(p));
    }
    return matchUnits(std::u16string_view(text.utf16(), text.size()),
                      std::u16string_view(pattern.utf16(), pattern.size()));
}

} // namespace perechen
