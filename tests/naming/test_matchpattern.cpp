#include "naming/matchpattern.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

using perechen::MatchesPattern;

namespace {

struct MatchCase {
    const char *text;
    const char *pattern;
    bool matches;
};

void expectTable(std::initializer_list<MatchCase> cases)
{
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\", pattern \"" + c.pattern + "\"");
        EXPECT_EQ(MatchesPattern(q(c.text), q(c.pattern)), c.matches);
    }
}

TEST(MatchesPattern, WholeTextAndStars)
{
    expectTable({
        {"", "", true},
        {"", "*", true},
        {"", "?", false},
        {"a", "", false},
        {"abc", "abc", true},
        {"abc", "ABC", false}, // case-sensitive
        {"abc", "ab", false},  // the pattern covers the whole text
        {"xabc", "abc", false},
        {"ac", "a*c", true},
        {"abbbc", "a*c", true},
        {"abcd", "a*c", false},
        {"aaab", "*a*b", true},
        {"abcabd", "*ab?", true},
        {"abcabe", "*ab#", false},
        {"x{ID}y", "*{*", true},
        {"xy", "*{*", false},
        {"0805 X7R 0,1 мкФ 50 В ± 10%", "*±*#*%*", true},
        {"0805 X7R 0,1 мкФ 50 В ± %", "*±*#*%*", false},
    });
}

TEST(MatchesPattern, SingleCharacterElements)
{
    expectTable({
        {"C_0805", "[CR]_####", true},
        {"R_1206", "[CR]_####", true},
        {"L_0805", "[CR]_####", false},
        {"C_080", "[CR]_####", false},
        {"C_08A5", "[CR]_####", false},
        {"C_08051", "[CR]_####", false},
        {"TPS-B", "TPS-[A-Z]", true},
        {"TPS-b", "TPS-[A-Z]", false},
        {"TPS-BB", "TPS-[A-Z]", false},
        {"R12", "[A-Z]*", true},
        {"r12", "[A-Z]*", false},
        {"12", "[A-Z]*", false},
        {"b", "[a-c]", true},
        {"d", "[a-c]", false},
        {"-", "[a-]", true},  // a dash at an end of the set stands for itself
        {"a-b", "a[-]b", true},
        {"1,5", "[0-9,]?[0-9,]", true},
        {"1.5", "[0-9,][0-9,][0-9,]", false},
        {"٣", "#", false}, // "#" is 0 to 9 only
        {"[", "[", true},  // an unclosed bracket is a plain character
        {"[a", "[a", true},
        {"АБВГ.431110.001 ", "????.######.###*", true},
        {"АБВГ.43111.001", "????.######.###*", false},
    });
}

TEST(MatchesPattern, OneCharacterIsOneUnicodeCharacter)
{
    expectTable({
        {"Ж", "?", true},
        {"±5", "?#", true},
        {"𝄞", "?", true}, // outside the BMP: two UTF-16 units, one character
        {"𝄞", "??", false},
        {"𝄞x", "??", true},
        {"a𝄞b", "a[𝄞]b", true},
        {"a𝄞b", "a?b", true},
        {"a\xF0\x9D\x84\x9F" "b", "a[𝄀-𝄞]b", false}, // U+1D11F lies past the range
        {"a𝄐b", "a[𝄀-𝄞]b", true},
        {"Я", "[А-Я]", true},
        {"Z", "[А-Я]", false},
        {"x𝄞y", "*#*", false},
        {"𝄞𝄞1", "*#", true},
    });
}

} // namespace
