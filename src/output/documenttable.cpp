#include "output/documenttable.h"

#include "output/listbody.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

#include <memory>

namespace perechen {

TableWriter::TableWriter(Worksheet &sheet, std::vector<DocumentGrid::Span> spans, std::vector<TableColumn> columns)
    : mSheet(sheet), mSpans(std::move(spans)), mColumns(std::move(columns))
{
}

void TableWriter::block(int heading, int last, const std::function<int(int row)> &rowLast)
{
    const CellRange all{heading, mSpans.front().first, last, mSpans.back().last};
    for (int r = heading; r <= last;) {
        const int bottom = rowLast ? std::min(last, rowLast(r)) : r;
        for (const DocumentGrid::Span &s : mSpans) {
            if (s.last > s.first || bottom > r)
                mSheet.merge({r, s.first, bottom, s.last});
        }
        r = bottom + 1;
    }
    if (last > heading) {
        const CellRange rows{heading + 1, all.left, last, all.right};
        mSheet.modifyFormat(rows, [](CellFormat &f) {
            f.vAlign = VAlign::Center;
            f.orientation = 0;
            f.wrap = false;
            f.font.size = 11;
            f.font.underline = false;
        });
        for (std::size_t k = 0; k < mSpans.size(); ++k) {
            const CellRange column{rows.top, mSpans[k].first, rows.bottom, mSpans[k].last};
            mSheet.setHorizontalAlignment(column, mColumns[k].align);
            if (mColumns[k].number)
                mSheet.setNumberFormat(column, QStringLiteral("0"));
            if (mColumns[k].shrink)
                mSheet.setShrinkToFit(column, true);
        }
    }
    // Main lines around the table, under its heading and between its
    // columns, as the list draws them; thin ones between its rows.
    mSheet.setAllBorders(all, LineStyle::Medium);
    if (last > heading + 1)
        mSheet.setBorder({heading + 1, all.left, last, all.right}, BorderEdge::InsideHorizontal, LineStyle::Thin);

    for (std::size_t k = 0; k < mSpans.size(); ++k) {
        const CellRange box = span(heading, k);
        mSheet.setValue(heading, box.left, mColumns[k].heading);
        const TableColumn &c = mColumns[k];
        mSheet.modifyFormat(box, [&c](CellFormat &f) {
            f.hAlign = HAlign::Center;
            f.vAlign = VAlign::Center;
            f.orientation = c.turnedHeading ? 90 : 0;
            f.wrap = c.heading.contains(u'\n') || (!c.turnedHeading && c.heading.contains(u' '));
            f.font.size = c.headingPoints;
            f.font.underline = false;
        });
    }
}

void TableWriter::line(int row, const TableLine &l)
{
    for (std::size_t k = 0; k < mSpans.size() && k < std::size_t(l.texts.size()); ++k) {
        const QString &text = l.texts[qsizetype(k)];
        if (text.isEmpty())
            continue;
        bool whole = false;
        const int number = mColumns[k].number ? text.toInt(&whole) : 0;
        if (whole)
            mSheet.setValue(row, mSpans[k].first, number);
        else
            mSheet.setValue(row, mSpans[k].first, text);
    }
    if (l.titleColumn >= 0) {
        const bool underlined = l.underlined;
        mSheet.modifyFormat(span(row, std::size_t(l.titleColumn)), [underlined](CellFormat &f) {
            f.hAlign = HAlign::Center;
            f.font.underline = underlined;
        });
    }
}

namespace {

// The rows are laid out as the list's before its margin strip splits some
// of them (frame.h): the finished sheets' rows come from the frame's
// mapping. A line in a split row is written into its upper part; the strip
// merged the parts right of it.

// The finished row of laid-out row `laidOut` of drawing sheet `number`:
// on the first sheet counted as the list's rows, on a following one from 1
// at its heading.
int finishedRow(int number, int laidOut)
{
    return number == 1 ? FirstSheetRow(laidOut) : FollowingSheetRow(number, laidOut);
}

// The laid-out rows of sheet `number` that hold the table, heading first.
std::pair<int, int> laidOutTable(int number)
{
    return number == 1 ? std::pair{kListHeadingRow, kFirstSheetLastListRow}
                       : std::pair{1, 1 + kFollowingSheetListRows};
}

// The finished rows of the table on sheet `number`, heading first, to the
// last row of its last line's split part.
std::pair<int, int> finishedTable(int number)
{
    const auto [top, last] = laidOutTable(number);
    return {finishedRow(number, top), finishedRow(number, last + 1) - 1};
}

// The last finished row of the line of sheet `number` that begins at row
// `r`: the row itself, or the lower part of a row the strip split.
int lineLast(int number, int r)
{
    const auto [top, last] = laidOutTable(number);
    for (int laidOut = top; laidOut <= last; ++laidOut) {
        if (finishedRow(number, laidOut) == r)
            return finishedRow(number, laidOut + 1) - 1;
    }
    return r;
}

// The sheet row of line `index` of the table on the drawing sheets.
int framedRowOf(std::size_t index)
{
    const int i = int(index);
    if (i < kFirstSheetListRows)
        return finishedRow(1, kListFirstRow + i);
    const int j = i - kFirstSheetListRows;
    return finishedRow(2 + j / kFollowingSheetListRows, 2 + j % kFollowingSheetListRows);
}

int sheetCount(std::size_t lines)
{
    const int beyond = int(lines) - kFirstSheetListRows;
    return beyond <= 0 ? 1 : 1 + (beyond + kFollowingSheetListRows - 1) / kFollowingSheetListRows;
}

ColumnFits measuredFits(const Font &font, const std::vector<double> &millimetres,
                        const std::vector<DocumentGrid::Span> &spans)
{
    return [font, millimetres, spans](int k) {
        double points = 0;
        for (int c = spans[std::size_t(k)].first; c <= spans[std::size_t(k)].last; ++c)
            points += columnWidthPoints(DrawingGridWidth(c, millimetres));
        return TextFitsRoom(font, PaintedTextMeasure::room(points));
    };
}

void setPaper(PageSetup &page, bool a3Landscape)
{
    if (!a3Landscape)
        return;
    page.paper = PaperSize::A3;
    page.orientation = PageOrientation::Landscape;
}

} // namespace

void DrawDocumentTable(Worksheet &sheet, const DocumentForm &form, const LinesFor &lines,
                       const TitleBlockRecord &record, SpreadsheetApplication &application, bool frame,
                       bool changeSheet)
{
    PrepareSheet(sheet);
    const Font font = sheet.format(kListFirstRow, 1).font;

    if (!frame) {
        std::vector<DocumentGrid::Span> spans;
        for (int k = 0; k < int(form.millimetres.size()); ++k) {
            spans.push_back({k + 1, k + 1});
            sheet.setColumnWidth(k + 1, DrawingGridWidth(k + 1, form.millimetres));
        }
        // Without drawing sheets there are no sheet ends to keep entries from.
        constexpr int kOneSheet = 1 << 24;
        const TableLines rows = lines(measuredFits(font, form.millimetres, spans), kOneSheet, kOneSheet);
        const int last = kListFirstRow + int(rows.size()) - 1;
        TableWriter table(sheet, spans, form.columns);
        table.block(kListHeadingRow, last);
        // No lines without the frame, as on the list.
        sheet.setAllBorders({kListHeadingRow, 1, last, int(spans.size())}, LineStyle::None);
        for (std::size_t i = 0; i < rows.size(); ++i)
            table.line(kListFirstRow + int(i), rows[i]);
        sheet.window().frozenRows = 1;
        // The table and margins of 10 mm fit the paper's width.
        PageSetup &page = sheet.pageSetup();
        page.leftMargin = page.rightMargin = millimetresToPoints(10);
        setPaper(page, form.a3Landscape);
        return;
    }

    const DocumentGrid grid = MakeDocumentGrid(form.millimetres);
    const TableLines rows = lines(measuredFits(font, grid.millimetres, grid.table), kFirstSheetListRows,
                                  kFollowingSheetListRows);
    const int sheets = sheetCount(rows.size());
    const auto isTableRow = [sheets](int r) {
        for (int k = 1; k <= sheets; ++k) {
            const auto [top, last] = finishedTable(k);
            if (r >= top && r <= last)
                return true;
        }
        return false;
    };
    const FramedTable framed{sheets, [&](Worksheet &framedSheet, int, int lastRow) {
                                 ApplyDocumentGrid(framedSheet, grid, isTableRow, lastRow);
                                 TableWriter table(framedSheet, grid.table, form.columns);
                                 for (int k = 1; k <= sheets; ++k) {
                                     const auto [top, last] = finishedTable(k);
                                     table.block(top, last, [k](int r) { return lineLast(k, r); });
                                 }
                                 for (std::size_t i = 0; i < rows.size(); ++i)
                                     table.line(framedRowOf(i), rows[i]);
                                 if (!form.a3Landscape)
                                     return;
                                 setPaper(framedSheet.pageSetup(), true);
                                 // The format line under each sheet names the paper.
                                 for (int r = 1; r <= lastRow; ++r) {
                                     for (int c = 1; c <= int(grid.millimetres.size()); ++c) {
                                         if (framedSheet.value(r, c).text() == QStringLiteral("Формат А4"))
                                             framedSheet.setValue(r, c, QStringLiteral("Формат А3"));
                                     }
                                 }
                             }};
    DrawFrame(sheet, record, application, changeSheet, &framed);
    sheet.window().firstVisibleRow = 2;
}

} // namespace perechen
