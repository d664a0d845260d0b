#include "output/designatorranges.h"
#include "../recordingmessages.h"

#include "output/listbody.h"
#include "spreadsheet/worksheet.h"
#include "testdesign.h"

#include "printers.h"

#include <gtest/gtest.h>

using namespace perechen;

namespace {

ListSheetRow entry(const QString &designators, const QString &name, int quantity)
{
    return ListSheetRow{designators, name, quantity, QStringLiteral("note"), false};
}

ListSheetRow continuation(const QString &designators) { return ListSheetRow{designators, {}, 0, {}, false}; }

QStringList designatorColumn(const ListSheetRows &rows)
{
    QStringList column;
    for (const ListSheetRow &row : rows)
        column.push_back(row.designators);
    return column;
}

} // namespace

// An entry's designators as the list body leaves them, and the rows the
// rewrite gives.
TEST(CompressDesignators, RewritesOneEntryIntoRangesAndSingles)
{
    struct Case {
        QStringList before;
        QStringList after;
    };
    const Case cases[] = {
        {{"R1, R2, ", "R3, R4, ", "R5"}, {"R1...R5"}},
        {{"R1, R2, ", "R3, R5"}, {"R1...R3,", "R5"}},
        {{"R1, R2, ", "R4, R5, ", "R6"}, {"R1,R2,", "R4...R6"}},
        {{"C1, C3, ", "C4, C5"}, {"C1,", "C3...C5"}},
        {{"R1, R3, ", "R5"}, {"R1,R3,", "R5"}},
        // equal numbers continue a run
        {{"R2, R2, ", "R3"}, {"R2...R3"}},
        // a range after a single leaves the single's row half full
        {{"R1, R3, ", "R4, R5, ", "R7, R9, ", "R10, R11"}, {"R1,", "R3...R5,", "R7,", "R9...R11"}},
        // a run stays inside one prefix
        {{"R8, R9, ", "RK10"}, {"R8,R9,", "RK10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.join(u'|').toStdString());
        ListSheetRows rows{entry(c.before.front(), "Резистор", 9)};
        for (qsizetype i = 1; i < c.before.size(); ++i)
            rows.push_back(continuation(c.before[i]));
        const ListSheetRows out = CompressedRows(rows);
        EXPECT_EQ(designatorColumn(out), c.after);
        EXPECT_EQ(out.front().name, "Резистор");
        EXPECT_EQ(out.front().quantity, 9);
        EXPECT_EQ(out.front().note, "note");
        for (std::size_t i = 1; i < out.size(); ++i)
            EXPECT_TRUE(out[i].isContinuation());
    }
}

TEST(CompressDesignators, LeavesOneRowEntriesAndRewritesNeighbours)
{
    const ListSheetRows rows{
        entry("R1, R2", "A", 2),
        entry("R3, R4, ", "B", 5), continuation("R5, R6, "), continuation("R7"),
        entry("R8, R9, ", "C", 4), continuation("R10, R11"),
        ListSheetRow{},
        entry("VD1", "D", 1),
    };
    const ListSheetRows out = CompressedRows(rows);
    EXPECT_EQ(designatorColumn(out), (QStringList{"R1, R2", "R3...R7", "R8...R11", "", "VD1"}));
    EXPECT_EQ(out[1].name, "B");
    EXPECT_EQ(out[2].name, "C");
    EXPECT_EQ(out[2].quantity, 4);
}

// Designators that hold commas split into more items than the entry had
// rows for; the entry grows and the next one keeps its designators.
TEST(CompressDesignators, EntryThatNeedsMoreRowsDoesNotOverwriteTheNext)
{
    const ListSheetRows rows{
        entry("R1,5, R2,7, ", "A", 3), continuation("R3,9"),
        entry("R10, R11", "B", 2),
    };
    const ListSheetRows out = CompressedRows(rows);
    EXPECT_EQ(designatorColumn(out), (QStringList{"R1,5,", "R2,7,", "R3,9", "R10, R11"}));
    EXPECT_EQ(out[3].name, "B");
    EXPECT_EQ(out[3].quantity, 2);
}

namespace {

using perechen::testing::ServedDesign;
using perechen::testing::TestPart;

// Components of one name per entry: each list is one entry, except where a
// "|" starts an entry of another name.
std::vector<TestPart> entries(const QStringList &designators)
{
    std::vector<TestPart> parts;
    int name = 1;
    for (const QString &d : designators) {
        if (d == u"|") {
            ++name;
            continue;
        }
        parts.push_back({d, "Резистор", "0805", QString::number(name) + "k"});
    }
    return parts;
}

} // namespace

TEST(CompressDesignators, OnTheSheetAfterTheListBody)
{
    struct Case {
        QStringList designators;
        QStringList rows;
        QStringList quantities;
    };
    const Case cases[] = {
        {{"R1", "R2", "R3", "R4", "R5"}, {"R1...R5"}, {"5"}},
        {{"R1", "R2", "R3", "R5"}, {"R1...R3,", "R5"}, {"4", ""}},
        {{"C1", "C3", "C4", "C5"}, {"C1,", "C3...C5"}, {"4", ""}},
        {{"R1", "R2", "R3", "R4", "R5", "|", "R6", "R7", "R8", "R9"}, {"R1...R5", "R6...R9"}, {"5", "4"}},
        {{"R1", "R2", "|", "R3"}, {"R1, R2", "R3"}, {"2", "1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.designators.join(u' ').toStdString());
        const ServedDesign design(entries(c.designators));
        Worksheet sheet;
        RecordingMessages messages;
        WriteListBody(sheet, design.dbx(), messages);
        CompressDesignators(sheet);
        QStringList rows;
        QStringList quantities;
        for (int r = kListFirstRow; r <= sheet.lastUsedRow(); ++r) {
            rows.push_back(sheet.displayText(r, kListDesignatorColumn));
            quantities.push_back(sheet.displayText(r, kListQuantityColumn));
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(quantities, c.quantities);
        EXPECT_EQ(sheet.rowHeight(kListFirstRow + int(c.rows.size())), 26);
    }
}
