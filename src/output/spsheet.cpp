#include "output/spsheet.h"

#include "output/documentgrid.h"
#include "output/listbody.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

#include <algorithm>
#include <memory>

namespace perechen {
namespace {

// Units of rows that a sheet's end must not cut: an entry with its
// continuation rows, or a title with the empty row after it, which goes
// with the unit after it. A section title's empty row before it is left out
// at the top of a sheet.
struct Unit {
    SpLines rows;
    bool withNext = false;
    bool leadingEmpty = false;
};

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
    const std::vector<Unit> all = units(sections, fits);
    SpLines out;
    int room = firstSheetRows;
    int used = 0;
    const auto emit = [&](const SpLine &line) {
        out.push_back(line);
        if (++used == room) {
            used = 0;
            room = sheetRows;
        }
    };
    for (std::size_t u = 0; u < all.size();) {
        std::size_t end = u;
        while (all[end].withNext && end + 1 < all.size())
            ++end;
        int size = 0;
        for (std::size_t k = u; k <= end; ++k)
            size += int(all[k].rows.size());
        if (all[u].leadingEmpty)
            --size; // the empty row before a title is dropped where it would open a sheet
        if (used > 0 && used + size + (all[u].leadingEmpty ? 1 : 0) > room && size <= room) {
            while (used != 0)
                emit(SpLine{});
        }
        for (std::size_t k = u; k <= end; ++k) {
            const std::size_t skip = all[k].leadingEmpty && used == 0 ? 1 : 0;
            for (std::size_t r = skip; r < all[k].rows.size(); ++r)
                emit(all[k].rows[r]);
        }
        u = end + 1;
    }
    return out;
}

int SpSheetCount(std::size_t lines)
{
    const int beyond = int(lines) - kFirstSheetListRows;
    return beyond <= 0 ? 1 : 1 + (beyond + kFollowingSheetListRows - 1) / kFollowingSheetListRows;
}

namespace {

const QString kHeadings[] = {QStringLiteral("Формат"),       QStringLiteral("Зона"),
                             QStringLiteral("Поз."),         QStringLiteral("Обозначение"),
                             QStringLiteral("Наименование"), QStringLiteral("Кол."),
                             QStringLiteral("Примечание")};
// The narrow columns have their heading turned, as the form draws it; the
// sizes leave each heading room in its box.
constexpr bool kTurnedHeading[] = {true, true, true, false, false, true, false};
constexpr double kHeadingPoints[] = {9, 10, 10, 12, 12, 10, 10};

enum Column { Format, Zone, Position, Designation, Name, Quantity, Note };

// Writes the table's rows onto the sheet: every row from `first` to `last`
// of `rowOf` is merged into the table's columns; `heading` rows get the
// headings, rows holding a line get its texts.
class TableWriter {
public:
    TableWriter(Worksheet &sheet, std::vector<DocumentGrid::Span> spans) : mSheet(sheet), mSpans(std::move(spans)) {}

    void mergeRow(int row)
    {
        for (const DocumentGrid::Span &s : mSpans) {
            if (s.last > s.first)
                mSheet.merge({row, s.first, row, s.last});
        }
    }

    void heading(int row)
    {
        mergeRow(row);
        for (int k = 0; k < int(mSpans.size()); ++k) {
            const CellRange box = span(row, k);
            mSheet.setValue(row, box.left, kHeadings[k]);
            const bool turned = kTurnedHeading[k];
            const double points = kHeadingPoints[k];
            mSheet.modifyFormat(box, [turned, points](CellFormat &f) {
                f.hAlign = HAlign::Center;
                f.vAlign = VAlign::Center;
                f.orientation = turned ? 90 : 0;
                f.wrap = false;
                f.font.size = points;
                f.font.underline = false;
            });
        }
    }

    void line(int row, const SpLine &l)
    {
        const bool title = l.kind != SpLine::Kind::Plain;
        const bool section = l.kind == SpLine::Kind::SectionTitle;
        set(row, Format, l.format);
        set(row, Position, l.position);
        set(row, Designation, l.designation);
        set(row, Name, l.name);
        if (l.quantity > 0)
            mSheet.setValue(row, mSpans[Quantity].first, l.quantity);
        set(row, Note, l.note);
        if (title) {
            mSheet.modifyFormat(span(row, Name), [section](CellFormat &f) {
                f.hAlign = HAlign::Center;
                f.font.underline = section;
            });
        }
    }

    // Alignments of the line rows, column by column over the rows given.
    void align(int firstRow, int lastRow)
    {
        if (lastRow < firstRow)
            return;
        const auto column = [&](int k) { return CellRange{firstRow, mSpans[k].first, lastRow, mSpans[k].last}; };
        for (const int k : {Format, Zone, Position, Quantity})
            mSheet.setHorizontalAlignment(column(k), HAlign::Center);
        for (const int k : {Designation, Name, Note})
            mSheet.setHorizontalAlignment(column(k), HAlign::Left);
        mSheet.setNumberFormat(column(Quantity), QStringLiteral("0"));
        // Designator ranges shrink to their box, as on the list.
        mSheet.setShrinkToFit(column(Note), true);
        mSheet.modifyFormat({firstRow, mSpans.front().first, lastRow, mSpans.back().last}, [](CellFormat &f) {
            f.vAlign = VAlign::Center;
            f.orientation = 0;
            f.wrap = false;
            f.font.size = 11;
            f.font.underline = false;
        });
    }

private:
    CellRange span(int row, int k) const { return {row, mSpans[std::size_t(k)].first, row, mSpans[std::size_t(k)].last}; }
    void set(int row, int k, const QString &text)
    {
        if (!text.isEmpty())
            mSheet.setValue(row, mSpans[std::size_t(k)].first, text);
    }

    Worksheet &mSheet;
    std::vector<DocumentGrid::Span> mSpans;
};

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
        TableWriter table(sheet, spans);
        table.heading(kListHeadingRow);
        table.align(kListFirstRow - 1, kListFirstRow + int(lines.size()) - 1);
        for (std::size_t i = 0; i < lines.size(); ++i)
            table.line(kListFirstRow + int(i), lines[i]);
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
                                 TableWriter table(framedSheet, grid.table);
                                 for (int k = 1; k <= sheets; ++k) {
                                     const int top = SheetFirstRow(k);
                                     const int bottom = k == 1 ? kFirstSheetLastListRow : top + kFollowingSheetListRows;
                                     table.align(top + 1, bottom);
                                     table.heading(top);
                                     for (int r = top + 1; r <= bottom; ++r)
                                         table.mergeRow(r);
                                 }
                                 for (std::size_t i = 0; i < lines.size(); ++i)
                                     table.line(framedRowOf(i), lines[i]);
                             }};
    DrawFrame(sheet, record, application, changeSheet, &framed);
    sheet.window().firstVisibleRow = 2;
}

} // namespace perechen
