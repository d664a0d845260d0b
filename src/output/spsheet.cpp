#include "output/spsheet.h"

#include "output/documentgrid.h"
#include "output/documenttable.h"
#include "output/listbody.h"
#include "output/pagedrows.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

#include <algorithm>
#include <memory>

namespace perechen {
namespace {

using Unit = PagedUnit<SpLine>;

std::vector<Unit> units(const std::vector<SpSection> &sections, const SpFits &fits)
{
    std::vector<Unit> out;
    for (const SpSection &section : sections) {
        SpLine title;
        title.name = section.title;
        title.kind = SpLine::Kind::SectionTitle;
        out.push_back({{SpLine{}, title, SpLine{}}, true, true});
        for (const SpGroup &group : section.groups) {
            if (!group.title.isEmpty()) {
                SpLine line;
                line.name = group.title;
                line.kind = SpLine::Kind::GroupTitle;
                out.push_back({{line}, true, false});
            }
            for (const SpEntry &entry : group.entries) {
                const QStringList designations = BrokenText(entry.designation, fits.designation);
                const QStringList names = BrokenText(entry.name, fits.name);
                QStringList notes;
                for (const QString &note : entry.note)
                    notes << BrokenText(note, fits.note);
                const qsizetype count = std::max({designations.size(), names.size(), notes.size(), qsizetype(1)});
                Unit unit;
                for (qsizetype k = 0; k < count; ++k) {
                    SpLine line;
                    if (k == 0) {
                        line.format = entry.format;
                        line.position = entry.position > 0 ? QString::number(entry.position) : QString();
                        line.quantity = entry.quantity;
                    }
                    line.designation = designations.value(k);
                    line.name = names.value(k);
                    line.note = notes.value(k);
                    unit.rows.push_back(std::move(line));
                }
                out.push_back(std::move(unit));
            }
        }
    }
    // The spacer row under the heading is the first title's empty row.
    if (!out.empty() && out.front().leadingEmpty)
        out.front().rows.erase(out.front().rows.begin());
    if (!out.empty())
        out.front().leadingEmpty = false;
    return out;
}

} // namespace

SpLines SpSheetLines(const std::vector<SpSection> &sections, const SpFits &fits, int firstSheetRows, int sheetRows)
{
    return PagedRows(units(sections, fits), firstSheetRows, sheetRows);
}

int SpSheetCount(std::size_t lines)
{
    const int beyond = int(lines) - kFirstSheetListRows;
    return beyond <= 0 ? 1 : 1 + (beyond + kFollowingSheetListRows - 1) / kFollowingSheetListRows;
}

namespace {

enum Column { Format, Zone, Position, Designation, Name, Quantity, Note };

// The form's columns; the narrow ones have their heading turned, the sizes
// leave each heading room in its box.
std::vector<TableColumn> spColumns()
{
    return {
        {QStringLiteral("Формат"), 9, true, HAlign::Center},
        {QStringLiteral("Зона"), 10, true, HAlign::Center},
        {QStringLiteral("Поз."), 10, true, HAlign::Center},
        {QStringLiteral("Обозначение"), 12, false, HAlign::Left},
        {QStringLiteral("Наименование"), 12, false, HAlign::Left},
        {QStringLiteral("Кол."), 10, true, HAlign::Center, false, true},
        {QStringLiteral("Примечание"), 10, false, HAlign::Left, true},
    };
}

TableLine tableLine(const SpLine &l)
{
    TableLine out;
    out.texts = {l.format, QString(), l.position, l.designation, l.name,
                 l.quantity > 0 ? QString::number(l.quantity) : QString(), l.note};
    if (l.kind != SpLine::Kind::Plain) {
        out.titleColumn = Name;
        out.underlined = l.kind == SpLine::Kind::SectionTitle;
    }
    return out;
}

// The sheet row of line `index` of the table on the drawing sheets.
int framedRowOf(std::size_t index)
{
    const int i = int(index);
    if (i < kFirstSheetListRows)
        return kListFirstRow + i;
    const int j = i - kFirstSheetListRows;
    return SheetFirstRow(2 + j / kFollowingSheetListRows) + 1 + j % kFollowingSheetListRows;
}

SpFits measuredFits(const Font &font, const DocumentGrid &grid)
{
    const auto fits = [&](int k) {
        double points = 0;
        for (int c = grid.table[std::size_t(k)].first; c <= grid.table[std::size_t(k)].last; ++c)
            points += columnWidthPoints(DrawingGridWidth(c, grid.millimetres));
        auto measure = std::make_shared<PaintedTextMeasure>(font);
        const double room = PaintedTextMeasure::room(points);
        return TextFits([measure, room](const QString &text) {
            return measure->surelyFits(text, room) || measure->width(text) <= room;
        });
    };
    return {fits(Designation), fits(Name), fits(Note)};
}

} // namespace

void DrawSp(Worksheet &sheet, const std::vector<SpSection> &sections, const TitleBlockRecord &record,
            SpreadsheetApplication &application, bool frame, bool changeSheet)
{
    PrepareSheet(sheet);
    const DocumentGrid grid = MakeDocumentGrid(kSpColumnsMm);
    const SpFits fits = measuredFits(sheet.format(kListFirstRow, 1).font, grid);

    if (!frame) {
        // Without drawing sheets there are no sheet ends to keep entries from.
        constexpr int kOneSheet = 1 << 24;
        const SpLines lines = SpSheetLines(sections, fits, kOneSheet, kOneSheet);
        std::vector<DocumentGrid::Span> spans;
        for (int k = 0; k < int(kSpColumnsMm.size()); ++k) {
            spans.push_back({k + 1, k + 1});
            sheet.setColumnWidth(k + 1, DrawingGridWidth(k + 1, kSpColumnsMm));
        }
        TableWriter table(sheet, spans, spColumns());
        table.block(kListHeadingRow, kListFirstRow + int(lines.size()) - 1);
        // No lines without the frame, as on the list.
        sheet.setAllBorders({kListHeadingRow, 1, kListFirstRow + int(lines.size()) - 1, int(spans.size())},
                            LineStyle::None);
        for (std::size_t i = 0; i < lines.size(); ++i)
            table.line(kListFirstRow + int(i), tableLine(lines[i]));
        sheet.window().frozenRows = 1;
        // The table's 185 mm and 10 mm margins fit the A4 paper's width.
        PageSetup &page = sheet.pageSetup();
        page.leftMargin = page.rightMargin = millimetresToPoints(10);
        return;
    }

    const SpLines lines = SpSheetLines(sections, fits);

    const int sheets = SpSheetCount(lines.size());
    const auto isTableRow = [sheets](int r) {
        if (r < SheetFirstRow(2))
            return r <= kFirstSheetLastListRow;
        const int k = 2 + (r - SheetFirstRow(2)) / kFollowingSheetRows;
        return k <= sheets && r - SheetFirstRow(k) <= kFollowingSheetListRows;
    };
    const FramedTable framed{sheets, [&](Worksheet &framedSheet, int, int lastRow) {
                                 ApplyDocumentGrid(framedSheet, grid, isTableRow, lastRow);
                                 TableWriter table(framedSheet, grid.table, spColumns());
                                 for (int k = 1; k <= sheets; ++k) {
                                     const int top = SheetFirstRow(k);
                                     table.block(top, k == 1 ? kFirstSheetLastListRow : top + kFollowingSheetListRows);
                                 }
                                 for (std::size_t i = 0; i < lines.size(); ++i)
                                     table.line(framedRowOf(i), tableLine(lines[i]));
                             }};
    DrawFrame(sheet, record, application, changeSheet, &framed);
    sheet.window().firstVisibleRow = 2;
}

} // namespace perechen
