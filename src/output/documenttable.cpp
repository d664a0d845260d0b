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

void TableWriter::block(int heading, int last)
{
    const CellRange all{heading, mSpans.front().first, last, mSpans.back().last};
    for (int r = heading; r <= last; ++r) {
        for (const DocumentGrid::Span &s : mSpans) {
            if (s.last > s.first)
                mSheet.merge({r, s.first, r, s.last});
        }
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
    mSheet.setAllBorders(all, LineStyle::Thin);
    if (last > heading + 1)
        mSheet.setBorder({heading + 1, all.left, last, all.right}, BorderEdge::InsideHorizontal, LineStyle::Hair);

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

// The sheet row of line `index` of the table on the drawing sheets.
int framedRowOf(std::size_t index)
{
    const int i = int(index);
    if (i < kFirstSheetListRows)
        return kListFirstRow + i;
    const int j = i - kFirstSheetListRows;
    return SheetFirstRow(2 + j / kFollowingSheetListRows) + 1 + j % kFollowingSheetListRows;
}

int sheetCount(std::size_t lines)
{
    const int beyond = int(lines) - kFirstSheetListRows;
    return beyond <= 0 ? 1 : 1 + (beyond + kFollowingSheetListRows - 1) / kFollowingSheetListRows;
}

ColumnFits measuredFits(const Font &font, const std::vector<double> &millimetres,
                        const std::vector<DocumentGrid::Span> &spans)
{
    auto measure = std::make_shared<PaintedTextMeasure>(font);
    return [measure, millimetres, spans](int k) {
        double points = 0;
        for (int c = spans[std::size_t(k)].first; c <= spans[std::size_t(k)].last; ++c)
            points += columnWidthPoints(DrawingGridWidth(c, millimetres));
        const double room = PaintedTextMeasure::room(points);
        return TextFits([measure, room](const QString &text) {
            return measure->surelyFits(text, room) || measure->width(text) <= room;
        });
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
        if (r < SheetFirstRow(2))
            return r <= kFirstSheetLastListRow;
        const int k = 2 + (r - SheetFirstRow(2)) / kFollowingSheetRows;
        return k <= sheets && r - SheetFirstRow(k) <= kFollowingSheetListRows;
    };
    const FramedTable framed{sheets, [&](Worksheet &framedSheet, int, int lastRow) {
                                 ApplyDocumentGrid(framedSheet, grid, isTableRow, lastRow);
                                 TableWriter table(framedSheet, grid.table, form.columns);
                                 for (int k = 1; k <= sheets; ++k) {
                                     const int top = SheetFirstRow(k);
                                     table.block(top, k == 1 ? kFirstSheetLastListRow : top + kFollowingSheetListRows);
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
