#include "schematic/refdes.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <random>
#include <vector>

using namespace perechen;

namespace {

std::vector<QString> texts(const QStringList &list) { return {list.begin(), list.end()}; }

} // namespace

TEST(RefDesPrefix, LeadingCapitalRun)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"DD5", "DD"}, {"ABC", "ABC"}, {"R12", "R"}, {"VD1VD2", "VD"}, {"XP2.1", "XP"},
        {"R-5", "R"}, {"Rb", "R"}, {"1R", ""}, {"r5", ""}, {"", ""}, {" R5", ""}, {"?1", ""},
        {"ДД1", ""}, {"R\u0414", "R"},
    };
    for (const auto &[designator, prefix] : cases) {
        SCOPED_TRACE(designator.toStdString());
        EXPECT_EQ(RefDesPrefix(designator), prefix);
    }
}

TEST(RefDesNumber, NumberAfterThePrefix)
{
    const std::vector<std::pair<QString, int>> cases = {
        {"R12", 12}, {"1R", 0}, {"R007", 7}, {"R12A", 12}, {"  R5  ", 5}, {"X1X2", 12},
        {"VD1VD2", 12}, {"R0", 0},
        // No number where it should start: a fixed 0.
        {"R", 0}, {"ABC", 0}, {"", 0}, {"   ", 0}, {"R-5", 0}, {"?1", 0}, {"r5", 0}, {"R 5", 0},
        // Beyond 16 bits: held at the largest value, so larger never sorts first.
        {"R32767", 32767}, {"R32768", 32767}, {"R99999999999999999999", 32767},
        {"R0000000000000000000000042", 42},
    };
    for (const auto &[designator, number] : cases) {
        SCOPED_TRACE(designator.toStdString());
        EXPECT_EQ(RefDesNumber(designator), number);
    }
}

TEST(CompareRefDes, BothArgumentOrders)
{
    struct Case {
        QString a, b;
        int ab, ba; // CompareRefDes(a, b) and CompareRefDes(b, a)
    };
    const std::vector<Case> cases = {
        {"R2", "R10", -1, 1},
        {"C1", "R1", -1, 1},
        {"D5", "DA1", -1, 1},
        {"C10", "D5", -1, 1},
        {"R1", "R1", -1, -1},
        {"R01", "R1", -1, -1},
        {"R", "R0", -1, -1},
        {"R40000", "R50000", -1, -1},
        {"R32766", "R40000", -1, 1},
        // A prefix that is a leading part of another sorts first.
        {"VD9", "VDA1", -1, 1},
        // Different prefixes: the whole texts decide, not the numbers.
        {"C9", "CA1", -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + " " + c.b).toStdString());
        EXPECT_EQ(CompareRefDes(c.a, c.b), c.ab);
        EXPECT_EQ(CompareRefDes(c.b, c.a), c.ba);
    }
}

TEST(SortByRefDes, ListOrder)
{
    struct Case {
        QStringList input, expected;
    };
    const std::vector<Case> cases = {
        {{"R10", "C2", "R2", "C10"}, {"C2", "C10", "R2", "R10"}},
        {{"R1", "DA2", "C10", "D5", "C1", "DA1", "C2"}, {"C1", "C2", "C10", "D5", "DA1", "DA2", "R1"}},
        {{"R5"}, {"R5"}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.join(' ').toStdString());
        std::vector<QString> items = texts(c.input);
        SortByRefDes(items, [](const QString &d) { return d; });
        EXPECT_EQ(items, texts(c.expected));
    }
}

// Rows with equal designators end up in reverse reading order, whatever lies
// around them; the rest of each row moves with its designator.
TEST(SortByRefDes, EqualDesignatorsReverseReadingOrder)
{
    struct Row {
        QString designator, tag;
        bool operator==(const Row &) const = default;
    };
    std::vector<Row> rows = {{"R5", "A"}, {"C1", "x"}, {"R5", "B"}, {"R05", "C"}, {"R7", "y"}, {"R3", "z"}};
    SortByRefDes(rows, [](const Row &r) { return r.designator; });
    const std::vector<Row> expected = {{"C1", "x"}, {"R3", "z"}, {"R05", "C"}, {"R5", "B"}, {"R5", "A"}, {"R7", "y"}};
    EXPECT_EQ(rows, expected);
}

// On designators of distinct place the bisection and std::stable_sort with
// RefDesBefore agree, whatever the reading order; the midpoint rounding and
// the two end tests are exercised by lists of every length up to 40.
TEST(SortByRefDes, AgreesWithStableSortOnDistinctDesignators)
{
    std::vector<QString> pool;
    for (const char *prefix : {"C", "D", "DA", "R", "VD", "XP"}) {
        for (int n : {1, 2, 3, 9, 10, 11, 100})
            pool.push_back(QString::fromLatin1(prefix) + QString::number(n));
    }
    std::mt19937 random(20261213);
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::shuffle(pool.begin(), pool.end(), random);
            std::vector<QString> bisected(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(length));
            std::vector<QString> stable = bisected;
            SortByRefDes(bisected, [](const QString &d) { return d; });
            std::stable_sort(stable.begin(), stable.end(), RefDesBefore);
            ASSERT_EQ(bisected, stable) << "length " << length;
        }
    }
}

// Lower-case letters after the prefix make CompareRefDes cyclic
// (Rb before R1 by number, R1 before RA1 and RA1 before Rb by text); the
// sort still returns every row once and the same order every time.
TEST(SortByRefDes, InconsistentDesignatorsStillGiveAPermutation)
{
    const std::vector<QString> input = {"RA1", "Rb", "R1", "RA1", "R", "Rb", "R1"};
    std::vector<QString> once = input;
    SortByRefDes(once, [](const QString &d) { return d; });
    std::vector<QString> twice = input;
    SortByRefDes(twice, [](const QString &d) { return d; });
    EXPECT_EQ(once, twice);
    std::vector<QString> a = once, b = input;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}
