#include "spreadsheet/workbook.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace perechen {

// Readable failures for the types compared below.
void PrintTo(const CellRange &r, std::ostream *os)
{
    *os << (r.isValid() ? r.toA1().toStdString() : "invalid range");
}
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

CellRange A(const char *a1)
{
    return CellRange::parse(QString::fromUtf8(a1));
}

TEST(CellRangeTest, ParsesTheAddressesTheStagesUse)
{
    struct Case {
        const char *text;
        CellRange expected;
    } cases[] = {
        {"A1", {1, 1, 1, 1}},
        {"C2:O2", {2, 3, 2, 15}},
        {"O2:C2", {2, 3, 2, 15}},
        {"$A:$O", {1, 1, kMaxRows, 15}},
        {"24:36", {24, 1, 36, kMaxColumns}},
        {"$D$3", {3, 4, 3, 4}},
        {"AA10", {10, 27, 10, 27}},
        {"XFD1048576", {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(A(c.text), c.expected);
    }
    for (const char *bad : {"", "A", "7", "1A", "A0", "XFE1", "A1048577", "A1:B", "A1:B2:C3", "Ж5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(A(bad), SheetError);
    }
    EXPECT_EQ(A("C2:O2").toA1(), "C2:O2");
    EXPECT_EQ(A("$A:$O").toA1(), "A:O");
    EXPECT_EQ(A("24:36").toA1(), "24:36");
}

TEST(CellRangeTest, RelativeAddressesCountFromTheBlocksTopLeftCell)
{
    const CellRange block = A("A36:O70");
    EXPECT_EQ(block.relative("C2:O2"), A("C37:O37"));
    EXPECT_EQ(block.relative("A35"), A("A70"));
    EXPECT_EQ(block.relative("32:35"), A("67:70"));
    EXPECT_EQ(A("C5").relative("B2"), A("D6"));
    EXPECT_THROW(A("A1048576").relative("A2"), SheetError);
}

TEST(WorksheetValues, DisplayedTextFollowsTheNumberFormat)
{
    Worksheet s;
    struct Case {
        CellValue value;
        const char *format;
        const char *shown;
    } cases[] = {
        {CellValue(5), "General", "5"},
        {CellValue(4.8), "General", "4,8"},
        {CellValue(4.6), "0", "5"},
        {CellValue(-2.4), "0", "-2"},
        {CellValue(1.0 / 3), "General", "0,3333333333"},
        {CellValue(3.14159), "0.00", "3,14"},
        {CellValue("R1, R2"), "0", "R1, R2"},
        {CellValue(), "General", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        s.setNumberFormat(A("B2"), QString::fromUtf8(c.format));
        s.setValue(2, 2, c.value);
        EXPECT_EQ(s.displayText(2, 2), QString::fromUtf8(c.shown));
    }
    // An empty text is no value at all.
    s.setValue(3, 3, QString());
    EXPECT_TRUE(s.value(3, 3).isEmpty());
}

TEST(WorksheetValues, CommonTextOfARange)
{
    Worksheet s;
    EXPECT_EQ(s.displayText(CellRange::all()), QString()); // a new sheet holds no data
    EXPECT_EQ(s.displayText(A("A1:C3")), QString());
    s.setRowValues(2, 1, {"x", "x", "x"});
    EXPECT_EQ(s.displayText(A("A2:C2")), QString("x"));
    EXPECT_EQ(s.displayText(A("A1:C2")), std::nullopt); // "x" beside empty cells
    EXPECT_EQ(s.displayText(CellRange::all()), std::nullopt);
    s.setValue(2, 3, 5);
    EXPECT_EQ(s.displayText(A("A2:C2")), std::nullopt);
    s.setValue(2, 1, "5");
    s.setValue(2, 2, 5);
    EXPECT_EQ(s.displayText(A("A2:C2")), QString("5")); // a number and a text that show alike
    s.clear();
    EXPECT_EQ(s.displayText(CellRange::all()), QString());
}

TEST(WorksheetValues, FindInARowIgnoresCaseAndReturnsTheFirstColumn)
{
    Worksheet s;
    s.setRowValues(1, 1, {"Зона", "Поз.", "Наименование", "Кол.", "Примечание"});
    EXPECT_EQ(s.findInRow(1, "наимен"), 3);
    EXPECT_EQ(s.findInRow(1, "кол."), 4);
    EXPECT_EQ(s.findInRow(1, "Кол", true), std::nullopt);
    EXPECT_EQ(s.findInRow(1, "Примечание", true), 5);
    EXPECT_EQ(s.findInRow(2, "Зона"), std::nullopt);
    EXPECT_EQ(s.findInRow(1, "Лист"), std::nullopt);
}

// A small framed sheet: a value per row in column A, a three-row merge B2:C4,
// a tall row, a thin line under row 5 and a page break before row 6.
std::unique_ptr<Worksheet> smallSheet()
{
    auto s = std::make_unique<Worksheet>();
    for (int r = 1; r <= 8; ++r)
        s->setValue(r, 1, QStringLiteral("r%1").arg(r));
    s->merge(A("B2:C4"));
    s->setValue(2, 2, "merged");
    s->setRowHeight(5, 30);
    s->setBorder(A("A5:C5"), BorderEdge::Bottom, LineStyle::Thin);
    s->setFontSize(A("A5"), 14);
    s->addPageBreak(6);
    s->setColumnWidth(2, 20);
    return s;
}

class StructureTest : public ::testing::Test {
protected:
    QString a(int row) const { return s.value(row, 1).text(); }
    std::unique_ptr<Worksheet> sheet = smallSheet();
    Worksheet &s = *sheet;
};

TEST_F(StructureTest, InsertingRowsShiftsEverythingBelow)
{
    s.insertRows(5, 2);
    EXPECT_EQ(a(7), "r5");
    EXPECT_TRUE(s.value(5, 1).isEmpty());
    EXPECT_EQ(s.rowHeight(7), 30);
    EXPECT_EQ(s.format(7, 1).font.size, 14);
    EXPECT_EQ(s.lineBelow(7, 2), LineStyle::Thin);
    EXPECT_EQ(s.lineBelow(5, 2), LineStyle::None);
    EXPECT_EQ(s.pageBreaks(), std::vector<int>{8});
    EXPECT_EQ(s.mergeArea(3, 3), A("B2:C4")); // the merge ends above the insertion
    // The new rows look like the row above them.
    EXPECT_EQ(s.rowHeight(5), s.rowHeight(4));
    EXPECT_EQ(s.columnWidth(2), 20);
}

TEST_F(StructureTest, InsertingInsideAMergeGrowsIt)
{
    s.insertRows(3);
    EXPECT_EQ(s.mergeArea(2, 2), A("B2:C5"));
    EXPECT_EQ(s.value(2, 2).text(), "merged");
    EXPECT_EQ(a(6), "r5");
    s.insertRows(2); // at the merge's top row: it moves down whole
    EXPECT_EQ(s.mergeArea(3, 2), A("B3:C6"));
    EXPECT_FALSE(s.isMerged(2, 2));
    EXPECT_EQ(s.merges(), std::vector<CellRange>{A("B3:C6")});
}

TEST(WorksheetStructure, DeletingRowsShrinksOrDropsMerges)
{
    struct Case {
        int row, count;
        std::vector<CellRange> merges;
        const char *a5;
        std::vector<int> breaks;
    } cases[] = {
        {3, 1, {A("B2:C3")}, "r6", {5}},
        {2, 1, {A("B2:C3")}, "r6", {5}}, // the top row goes: the merge keeps the rest
        {1, 2, {A("B1:C2")}, "r7", {4}},
        {2, 3, {}, "r8", {3}},
        {3, 2, {A("B2:C2")}, "r7", {4}}, // two cells in one row are still a merge
        {6, 2, {A("B2:C4")}, "r5", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "delete " << c.row << " +" << c.count);
        auto s = smallSheet();
        s->deleteRows(c.row, c.count);
        EXPECT_EQ(s->merges(), c.merges);
        EXPECT_EQ(s->value(5, 1).text(), QString::fromUtf8(c.a5));
        EXPECT_EQ(s->pageBreaks(), c.breaks);
    }
}

// Values, heights and a merge kept in step with a plain model through random
// row insertions and deletions.
TEST(WorksheetStructure, RandomRowInsertionsAndDeletionsKeepRowsInStep)
{
    std::mt19937 rng(7);
    Worksheet s;
    std::vector<QString> model(60);
    for (int r = 1; r <= 60; ++r) {
        model[size_t(r - 1)] = QString::number(r);
        s.setValue(r, 1, model[size_t(r - 1)]);
        s.setRowHeight(r, 10 + r % 7);
    }
    int mergeTop = 30, mergeBottom = 33;
    s.merge({mergeTop, 2, mergeBottom, 3});
    for (int step = 0; step < 500; ++step) {
        const int row = 1 + int(rng() % (model.size() + 1));
        const int count = 1 + int(rng() % 3);
        if (rng() % 2 || model.size() < 20) {
            s.insertRows(row, count);
            model.insert(model.begin() + std::min<ptrdiff_t>(row - 1, ptrdiff_t(model.size())), size_t(count), QString());
            if (row <= mergeTop)
                mergeTop += count;
            if (row <= mergeBottom)
                mergeBottom += count;
        } else if (row <= int(model.size()) - count + 1 && (row > mergeBottom || row + count - 1 < mergeTop)) {
            s.deleteRows(row, count);
            model.erase(model.begin() + (row - 1), model.begin() + (row - 1 + count));
            if (row < mergeTop) {
                mergeTop -= count;
                mergeBottom -= count;
            }
        }
    }
    for (int r = 1; r <= int(model.size()); ++r) {
        ASSERT_EQ(s.value(r, 1).text(), model[size_t(r - 1)]) << r;
        if (!model[size_t(r - 1)].isEmpty()) {
            ASSERT_EQ(s.rowHeight(r), 10 + model[size_t(r - 1)].toInt() % 7) << r;
        }
    }
    EXPECT_EQ(s.merges(), (std::vector<CellRange>{{mergeTop, 2, mergeBottom, 3}}));
}

TEST(WorksheetStructure, ColumnsShiftWithWidthsFormatsAndMerges)
{
    Worksheet s;
    s.setRowValues(1, 1, {"Зона", "Поз.", "Наименование", "Кол.", "Примечание"});
    const double widths[] = {3, 10, 56, 4.8, 17.5};
    for (int c = 1; c <= 5; ++c)
        s.setColumnWidth(c, widths[c - 1]);
    s.setHorizontalAlignment(CellRange::columns(4, 4), HAlign::Center);
    s.merge(A("B3:C3"));
    // The frame's widening of the list, in its order.
    s.insertColumns(1, 2);
    s.insertColumns(5, 2);
    s.insertColumns(8, 4);
    s.insertColumns(14, 2);
    EXPECT_EQ(s.value(1, 3).text(), "Зона");
    EXPECT_EQ(s.value(1, 4).text(), "Поз.");
    EXPECT_EQ(s.value(1, 7).text(), "Наименование");
    EXPECT_EQ(s.value(1, 12).text(), "Кол.");
    EXPECT_EQ(s.value(1, 13).text(), "Примечание");
    EXPECT_EQ(s.columnWidth(7), 56);
    EXPECT_EQ(s.columnWidth(12), 4.8);
    EXPECT_EQ(s.format(40, 12).hAlign, HAlign::Center);
    // The merge D3:E3 took the two columns inserted inside it.
    EXPECT_EQ(s.mergeArea(3, 4), A("D3:G3"));
    s.deleteColumns(5, 2);
    EXPECT_EQ(s.mergeArea(3, 4), A("D3:E3"));
    EXPECT_EQ(s.value(1, 5).text(), "Наименование");
    EXPECT_EQ(s.columnWidth(5), 56);
    s.deleteColumns(5); // the merge is left with D3 alone
    EXPECT_FALSE(s.isMerged(3, 4));
}

TEST(WorksheetStructure, NothingIsPushedOffTheSheet)
{
    Worksheet s;
    s.setValue(kMaxRows, 1, "last");
    s.setValue(5, 1, "five");
    EXPECT_THROW(s.insertRows(3), SheetError);
    EXPECT_EQ(s.value(5, 1).text(), "five"); // unchanged by the failed insertion
    EXPECT_THROW(s.setValue(kMaxRows + 1, 1, "x"), SheetError);
    EXPECT_THROW(s.insertRows(0), SheetError);
    EXPECT_THROW(s.deleteRows(kMaxRows, 2), SheetError);
    s.setValue(kMaxRows, 1, CellValue());
    s.insertRows(3);
    EXPECT_EQ(s.value(6, 1).text(), "five");

    s.setValue(1, kMaxColumns, "right");
    EXPECT_THROW(s.insertColumns(2), SheetError);
    EXPECT_THROW(s.setValue(1, kMaxColumns + 1, "x"), SheetError);
}

TEST(WorksheetStructure, OverlappingMergesFailAndLeaveTheSheetAsItWas)
{
    Worksheet s;
    s.setRowValues(1, 1, {"a", "b", "c"});
    s.merge(A("A1:B2"));
    EXPECT_TRUE(s.value(1, 2).isEmpty()); // only the top left value stays
    EXPECT_EQ(s.value(1, 3).text(), "c");
    EXPECT_THROW(s.merge(A("B1:C1")), SheetError);
    EXPECT_THROW(s.merge(A("A2:A3")), SheetError);
    EXPECT_THROW(s.clearContents(A("A1:A1")), SheetError);
    EXPECT_EQ(s.merges(), std::vector<CellRange>{A("A1:B2")});
    s.merge(A("A1:C3")); // a merge wholly inside is absorbed
    EXPECT_EQ(s.merges(), std::vector<CellRange>{A("A1:C3")});
    EXPECT_EQ(s.value(1, 1).text(), "a");
    s.unmerge(A("B2"));
    EXPECT_TRUE(s.merges().empty());
}

TEST(WorksheetStructure, CopyTakesValuesFormatsAndMerges)
{
    Worksheet s;
    s.setRowValues(1, 3, {"Зона", "Поз. обозна- чение", QString(), QString(), "Наименование"});
    s.setRowHeight(1, 45);
    s.setFontSize(A("1:1"), 12);
    s.setFontSize(A("C1"), 11);
    s.setOrientation(A("C1"), 90);
    s.merge(A("D1:F1"));
    s.merge(A("G1:K1"));
    s.setAllBorders(A("C1:O1"), LineStyle::Thin);
    s.merge(A("D38:E38")); // lies wholly inside the target: dropped

    s.copy(A("C1:O1"), A("C38"));
    EXPECT_EQ(s.value(38, 3).text(), "Зона");
    EXPECT_EQ(s.value(38, 7).text(), "Наименование");
    EXPECT_EQ(s.format(38, 3).orientation, 90);
    EXPECT_EQ(s.format(38, 3).font.size, 11);
    EXPECT_EQ(s.format(38, 15).font.size, 12); // inherited from row 1, carried across
    EXPECT_EQ(s.lineBelow(38, 10), LineStyle::Thin);
    EXPECT_EQ(s.mergeArea(38, 5), A("D38:F38"));
    EXPECT_EQ(s.mergeArea(38, 8), A("G38:K38"));
    EXPECT_EQ(s.rowHeight(38), Worksheet::kDefaultRowHeight); // a range copy leaves heights

    s.merge(A("A40:C40"));
    EXPECT_THROW(s.copy(A("C1:O1"), A("C40")), SheetError);
    EXPECT_THROW(s.copy(A("E1:H1"), A("C50")), SheetError); // part of a merge
    // Overlapping source and target.
    s.setRowValues(60, 1, {"1", "2", "3"});
    s.copy(A("A60:C60"), A("B60"));
    EXPECT_EQ(s.value(60, 2).text(), "1");
    EXPECT_EQ(s.value(60, 4).text(), "3");
}

TEST(WorksheetStructure, SortWithHeadingOrdersAsASpreadsheetDoes)
{
    Worksheet s;
    s.setRowValues(1, 1, {"heading", "F", "G"});
    // Column B: prefix, C: number; row 2 is empty and takes part.
    const QList<QList<CellValue>> rows = {
        {"R10", "R", 10}, {"C2", "C", 2}, {"r2", "r", 2}, {"C10", "C", 10},
        {"n", 7, 1},      {"DA1", "DA", 1}, {"D5", "D", 5}, {"x", CellValue(), 3},
    };
    for (int i = 0; i < rows.size(); ++i)
        s.setRowValues(3 + i, 1, rows[i]);
    s.setFontColorIndex(A("B3:C10"), 2);
    s.setRowHeight(4, 33);
    s.sort(A("A1:C10"), {2}, SortKey{3}, true);
    const char *expected[] = {"n", "C2", "C10", "D5", "DA1", "r2", "R10", "x", ""};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.value(2 + i, 1).text(), QString::fromUtf8(expected[i]));
    }
    EXPECT_EQ(s.value(1, 1).text(), "heading");
    EXPECT_EQ(s.format(3, 2).font.color, kWhite); // formats went with the values
    EXPECT_EQ(s.rowHeight(4), 33);                 // heights did not

    s.sort(A("A2:C10"), SortKey{3, false});
    EXPECT_EQ(s.value(2, 1).text(), "C10"); // descending, ties keep their order
    EXPECT_EQ(s.value(3, 1).text(), "R10");
    EXPECT_EQ(s.value(10, 1).text(), ""); // empty keys last either way

    s.merge(A("A4:B4"));
    EXPECT_THROW(s.sort(A("A2:C10"), {1}), SheetError);
    EXPECT_THROW(s.sort(A("A2:C10"), {5}), SheetError);
}

TEST(WorksheetFormats, LayersOfSheetColumnRowAndCell)
{
    Worksheet s;
    s.setValue(3, 3, "x");
    s.setFontName(CellRange::all(), "Arial Cyr");
    s.setItalic(CellRange::all(), true);
    s.setHorizontalAlignment(CellRange::columns(3, 3), HAlign::Left);
    s.setFontSize(A("1:1"), 12);
    s.setBold(A("C1"), true);
    EXPECT_EQ(s.format(900000, 9).font.name, "Arial Cyr");
    EXPECT_TRUE(s.format(900000, 9).font.italic);
    EXPECT_EQ(s.format(900000, 3).hAlign, HAlign::Left);
    EXPECT_EQ(s.format(1, 3).hAlign, HAlign::Left); // the row's format did not hide the column's
    EXPECT_EQ(s.format(1, 3).font.size, 12);
    EXPECT_TRUE(s.format(1, 3).font.bold);
    EXPECT_FALSE(s.format(1, 4).font.bold);
    EXPECT_EQ(s.format(1, 20).font.size, 12);
    EXPECT_EQ(s.format(3, 3).font.size, 11);
    EXPECT_EQ(s.format(3, 3).font.name, "Arial Cyr");
    // A change that changes nothing gives no cell a format of its own.
    const std::size_t formats = s.formatCount();
    s.setItalic(A("A10:O5000"), true);
    EXPECT_EQ(s.formatCount(), formats);
    EXPECT_EQ(s.lastFormattedRow(), 3);

    EXPECT_THROW(s.setOrientation(A("A1"), 45), SheetError);
    EXPECT_THROW(s.setFontColorIndex(A("A1"), 57), SheetError);
    EXPECT_THROW(s.setRowHeight(1, 500), SheetError);

    s.clear();
    EXPECT_EQ(s.format(1, 3), CellFormat{});
    EXPECT_TRUE(s.value(3, 3).isEmpty());
}

TEST(WorksheetFormats, EachLineBetweenTwoCellsLivesInOnePlace)
{
    Worksheet s;
    s.setAllBorders(A("C1:O35"), LineStyle::Thin);
    s.setBorder(A("C2:O23"), BorderEdge::InsideHorizontal, LineStyle::Hair);
    s.setBorder(A("C25:I27"), BorderEdge::Top, LineStyle::None);
    s.setBorder(A("J31:K35"), BorderEdge::InsideHorizontal, LineStyle::None);
    EXPECT_EQ(s.lineBelow(1, 5), LineStyle::Thin);
    EXPECT_EQ(s.lineBelow(2, 5), LineStyle::Hair);
    EXPECT_EQ(s.lineBelow(23, 5), LineStyle::Thin);
    EXPECT_EQ(s.lineBelow(24, 5), LineStyle::None); // the top edge of C25:I27 is gone
    EXPECT_EQ(s.lineBelow(24, 10), LineStyle::Thin);
    EXPECT_EQ(s.lineBelow(33, 10), LineStyle::None);
    EXPECT_EQ(s.lineBelow(35, 10), LineStyle::Thin);
    EXPECT_EQ(s.lineRightOf(10, 2), LineStyle::Thin); // the left edge of C
    EXPECT_EQ(s.lineRightOf(10, 15), LineStyle::Thin);
    EXPECT_EQ(s.lineRightOf(10, 16), LineStyle::None);
    EXPECT_EQ(s.lineBelow(35, 16), LineStyle::None);
}

TEST(WorksheetFormats, SubscriptRunsStayWithTheirText)
{
    Worksheet s;
    s.setValue(32, 12, "О1");
    s.setSubscript(32, 12, 2, 1);
    EXPECT_EQ(s.subscripts(32, 12), (std::vector<SubscriptRun>{{1, 1}}));
    s.insertRows(1);
    EXPECT_EQ(s.subscripts(33, 12), (std::vector<SubscriptRun>{{1, 1}}));
    EXPECT_THROW(s.setSubscript(33, 12, 4, 1), SheetError);
    s.setValue(33, 12, "А");
    EXPECT_TRUE(s.subscripts(33, 12).empty());
}

TEST(WorksheetPage, PrintAreaAndBreaksFollowInsertions)
{
    Worksheet s;
    s.pageSetup().printArea = A("A1:O36");
    s.setFirstPageBreak(37);
    s.addPageBreak(71);
    s.setFirstPageBreak(38);
    EXPECT_EQ(s.pageBreaks(), (std::vector<int>{38, 71}));
    s.insertRows(10, 2);
    EXPECT_EQ(s.pageBreaks(), (std::vector<int>{40, 73}));
    EXPECT_EQ(s.pageSetup().printArea, A("A1:O38"));
    s.deleteRows(1, 3);
    EXPECT_EQ(s.pageSetup().printArea, A("A1:O35"));
    s.insertColumns(1);
    EXPECT_EQ(s.pageSetup().printArea, A("B1:P35"));
    EXPECT_THROW(s.addPageBreak(1), SheetError);
}

TEST(Workbook, SheetsAndTheApplicationThatHoldsThem)
{
    SpreadsheetApplication app;
    EXPECT_EQ(app.activeWorkbook(), nullptr);
    Workbook &book = app.addWorkbook(1);
    EXPECT_EQ(app.activeWorkbook(), &book);
    EXPECT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(book.activeSheet().name(), "Лист1");
    EXPECT_EQ(book.addSheet().name(), "Лист2");
    EXPECT_THROW(book.setActiveIndex(2), SheetError);
    HeadlessLauncher launcher;
    EXPECT_NE(launcher.start(), nullptr);
}

} // namespace
} // namespace perechen
