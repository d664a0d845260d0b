#include "naming/textrules.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

using namespace perechen;

namespace {

TEST(TextRules, TrimRemovesBlanksOnly)
{
    const struct {
        const char *text;
        const char *trimmed;
    } cases[] = {
        {"  a b  ", "a b"},
        {"   ", ""},
        {"", ""},
        {"\ta\t", "\ta\t"},
        {"\xC2\xA0" "a ", "\xC2\xA0" "a"}, // a no-break space is not a blank
        {" a\n", "a\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimBlanks(q(c.text)), q(c.trimmed));
    }
}

TEST(TextRules, ReplaceEveryScansOnceLeftToRight)
{
    const struct {
        const char *text, *from, *to, *result;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},      // non-overlapping, from the left
        {"   ", "  ", " ", "  "},      // three blanks leave two
        {"    ", "  ", " ", "  "},
        {"ab", "a", "aa", "aab"},      // inserted text is not scanned again
        {"k k", "k", "kk", "kk kk"},
        {"Aba", "a", "x", "Abx"},      // case-sensitive
        {"abc", "", "x", "abc"},       // nothing to look for
        {"4.7.1", ".", ",", "4,7,1"},
        {"{ID}{ID}x", "{ID}", "", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.from + " -> " + c.to);
        EXPECT_EQ(replaceEvery(q(c.text), q(c.from), q(c.to)), q(c.result));
    }
}

TEST(TextRules, DecimalCommasSpareWordsWithLatinLetters)
{
    const struct {
        const char *text, *result;
    } cases[] = {
        {"4.7 кОм", "4,7 кОм"},
        {"Р1-12-0.125 4.7", "Р1-12-0,125 4,7"},
        {"LM2596S-5.0 3.3", "LM2596S-5.0 3,3"},
        {"AMS1117-3.3", "AMS1117-3.3"},
        {"x.1", "x.1"},
        {"..  .", ",,  ,"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecimalCommas(q(c.text)), q(c.result));
    }
}

TEST(TextRules, OrdinalComparisonByCodePoint)
{
    const struct {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"a", "b", -1},
        {"B", "a", -1}, // capitals first: code order, no case folding
        {"a", "ab", -1},
        {"R10", "R10", 0},
        {"", "", 0},
        {"Я", "Z", 1},
        {"\xEF\xBF\xBF", "𝄞", -1}, // U+FFFF before U+1D11E, whatever the UTF-16 units say
        {"𝄞", "\xEE\x80\x80", 1},  // U+1D11E after U+E000
        {"𝄞", "𝄟", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " <> " + c.b);
        const int r = compareOrdinal(q(c.a), q(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        const int back = compareOrdinal(q(c.b), q(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

} // namespace
