#include "output/listbody.h"

#include <QStringList>

#include "printers.h"

#include <gtest/gtest.h>

using namespace perechen;

namespace {

ListSheetRow entry(const QString &designators, const QString &name, int quantity, const QString &note = {})
{
    return ListSheetRow{designators, name, quantity, note, false};
}

ListSheetRow continuation(const QString &designators) { return ListSheetRow{designators, {}, 0, {}, false}; }

std::vector<ListComponent> components(const QStringList &designators, const QStringList &names)
{
    std::vector<ListComponent> list;
    for (qsizetype i = 0; i < designators.size(); ++i)
        list.push_back({designators[i], names[i], "n" + designators[i]});
    return list;
}

} // namespace

TEST(ListBodyPairing, JoinsNeighboursOfEqualName)
{
    struct Case {
        const char *what;
        QStringList designators;
        QStringList names;
        ListSheetRows rows;
    };
    const Case cases[] = {
        {"two", {"R1", "R2"}, {"A", "A"}, {entry("R1, R2", "A", 2, "nR1")}},
        {"three", {"R1", "R2", "R3"}, {"A", "A", "A"}, {entry("R1, R2, ", "A", 3, "nR1"), continuation("R3")}},
        {"four", {"R1", "R2", "R3", "R4"}, {"A", "A", "A", "A"},
         {entry("R1, R2, ", "A", 4, "nR1"), continuation("R3, R4")}},
        {"five", {"R1", "R2", "R3", "R4", "R5"}, {"A", "A", "A", "A", "A"},
         {entry("R1, R2, ", "A", 5, "nR1"), continuation("R3, R4, "), continuation("R5")}},
        {"not neighbours", {"R1", "R2", "R3"}, {"A", "B", "A"},
         {entry("R1", "A", 1, "nR1"), entry("R2", "B", 1, "nR2"), entry("R3", "A", 1, "nR3")}},
        {"entries in a row", {"R1", "R2", "R3", "C1"}, {"A", "A", "B", "B"},
         {entry("R1, R2", "A", 2, "nR1"), entry("R3, C1", "B", 2, "nR3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PairedRows(components(c.designators, c.names)), c.rows);
    }
}

TEST(ListBodyPairing, SortsByPrefixThenNumber)
{
    struct Case {
        QStringList read;
        QStringList sorted;
    };
    const Case cases[] = {
        {{"R10", "C2", "R2", "C10"}, {"C2", "C10", "R2", "R10"}},
        // D5 before DA1: the shorter prefix sorts first
        {{"DA1", "D5", "DA2", "C1"}, {"C1", "D5", "DA1", "DA2"}},
        {{"R5A", "R007", "R6"}, {"R5A", "R6", "R007"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.read.join(u' ').toStdString());
        std::vector<ListComponent> list = components(c.read, c.read);
        SortListComponents(list);
        QStringList got;
        for (const ListComponent &x : list)
            got.push_back(x.designator);
        EXPECT_EQ(got, c.sorted);
    }
}
