#include "output/frame.h"

#include "output/listbody.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace perechen {
namespace {

CellRange at(const char *a1) { return CellRange::parse(QString::fromLatin1(a1)); }

// A merged box with its text; the format change, when given, applies to the box.
void box(Worksheet &sheet, const CellRange &range, const QString &text,
         const std::function<void(CellFormat &)> &format = {})
{
    sheet.merge(range);
    sheet.setValue(range.top, range.left, text);
    if (format)
        sheet.modifyFormat(range, format);
}

auto fontSize(double points)
{
    return [points](CellFormat &f) { f.font.size = points; };
}

auto centred(double points)
{
    return [points](CellFormat &f) {
        f.hAlign = HAlign::Center;
        f.font.size = points;
    };
}

void turnedBox(Worksheet &sheet, const CellRange &range, const QString &text, double points = 10)
{
    box(sheet, range, text, [points](CellFormat &f) {
        f.orientation = 90;
        f.hAlign = HAlign::Center;
        f.vAlign = VAlign::Center;
        f.font.size = points;
    });
}

void mergeListColumns(Worksheet &sheet, int firstRow, int lastRow)
{
    for (int r = firstRow; r <= lastRow; ++r) {
        sheet.merge({r, kFramedDesignatorFirstColumn, r, kFramedDesignatorLastColumn});
        sheet.merge({r, kFramedNameFirstColumn, r, kFramedNameLastColumn});
        sheet.merge({r, kFramedQuantityFirstColumn, r, kFramedQuantityLastColumn});
        sheet.merge({r, kFramedNoteFirstColumn, r, kFramedNoteLastColumn});
    }
}

void setHeightMm(Worksheet &sheet, int firstRow, int lastRow, double mm)
{
    if (lastRow >= firstRow)
        sheet.setRowHeight(CellRange::rows(firstRow, lastRow), millimetresToPoints(mm));
}

// Spreadsheet programs keep a row's height in whole screen pixels (3/4 of a
// point) and drop the rest, so each line between the rows goes to the whole
// pixel nearest to its place: a sheet's list rows then differ by a pixel at
// most, and no line is more than half a pixel from where it belongs.
void roundRowsToPixels(Worksheet &sheet, int firstRow, int lastRow)
{
    constexpr double kPixel = 0.75;
    double exact = 0;
    double placed = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
        exact += sheet.rowHeight(r);
        const double edge = std::round(exact / kPixel) * kPixel;
        sheet.setRowHeight(r, edge - placed);
        placed = edge;
    }
}

// The rows of one sheet share the height that the frame leaves them.
double listRowMm(double otherRowsMm, int listRows)
{
    return (kFrameHeightMm - otherRowsMm) / listRows;
}

// Rows of the change registration table, and of its sheet from the row
// after the format line of the sheet before to its own format line.
constexpr int kChangeTableRows = 28;
constexpr int kChangeSheetRows = kChangeTableRows + 7;

// Points of the additional boxes above the first sheet's title block.
constexpr double kAdditionalBoxHeights[] = {32, 22, 22, 24};

double additionalBoxesMm()
{
    double points = 0;
    for (const double h : kAdditionalBoxHeights)
        points += h;
    return points * 25.4 / 72;
}

// Plain rows under the list: the title block's base format.
void plainRows(Worksheet &sheet, const CellRange &rows, bool small)
{
    sheet.modifyFormat(rows, [small](CellFormat &f) {
        f.numberFormat = QStringLiteral("General");
        f.font.underline = false;
        f.font.bold = false;
        f.font.color = kBlack;
        f.wrap = false;
        f.fill = kAutomaticColor;
        if (small) {
            f.hAlign = HAlign::Center;
            f.vAlign = VAlign::Center;
            f.font.size = 10;
        }
    });
}

} // namespace

void DrawFirstSheet(Worksheet &sheet, const TitleBlockRecord &record)
{
    sheet.modifyFormat(CellRange::columns(1, 2), [](CellFormat &f) {
        f.orientation = 90;
        f.hAlign = HAlign::Center;
        f.font.size = 10;
    });

    sheet.insertRows(24, 13);
    plainRows(sheet, at("A24:O27"), false);
    plainRows(sheet, at("A28:O36"), true);
    for (int r = 24; r <= 27; ++r)
        sheet.setRowHeight(r, kAdditionalBoxHeights[r - 24]);
    setHeightMm(sheet, 28, 35, kTitleBlockRowMm);
    setHeightMm(sheet, 36, 36, kFormatLineMm);

    // The additional boxes above the title block.
    sheet.merge(at("C24:O24"));
    sheet.merge(at("C25:H27"));
    box(sheet, at("I25:I26"), record.ALIT, centred(11));
    box(sheet, at("J25:O26"), record.ADOC, centred(11));
    box(sheet, at("I27:O27"), record.ICUS, centred(11));

    box(sheet, at("I28:O30"), record.OBOZ, fontSize(20));
    box(sheet, at("I31:J34"), record.NAIM, [](CellFormat &f) {
        f.font.size = 14;
        f.wrap = true;
    });
    box(sheet, at("I35:J35"), record.TDOC);
    sheet.setBorder(at("I35:J35"), BorderEdge::Top, LineStyle::None);

    for (int r = 28; r <= 35; ++r)
        sheet.merge({r, 5, r, 6});
    for (int r = 31; r <= 35; ++r)
        sheet.merge({r, 3, r, 4});

    // The change entry and the captions, then the five signature rows:
    // C, D (or C:D), E:F, G, H.
    const auto signatureRow = [&](int r, const QString &c, const QString &d, const QString &e, const QString &g,
                                  const QString &h) {
        sheet.setValue(r, 3, c);
        if (r < 31)
            sheet.setValue(r, 4, d);
        sheet.setValue(r, 5, e);
        sheet.setValue(r, 7, g);
        sheet.setValue(r, 8, h);
    };
    signatureRow(29, record.IZME, record.IZML, record.NDOC, {}, record.IZMD);
    signatureRow(30, QStringLiteral("Изм."), QStringLiteral("Лист"), QStringLiteral("№ докум."),
                 QStringLiteral("Подп."), QStringLiteral("Дата"));
    sheet.setFontSize(at("C30"), 9);
    sheet.modifyFormat(at("H29"), [](CellFormat &f) {
        f.hAlign = HAlign::Left;
        f.font.size = 7;
    });
    sheet.setHorizontalAlignment(at("C31:H35"), HAlign::Left);

    const QString signatures[5][3] = {
        {QStringLiteral("Разраб."), record.DESI, record.DESD},
        {QStringLiteral("Пров."), record.CHEC, record.CHED},
        {record.ADDB, record.ADDF, record.ADDD},
        {QStringLiteral("Н. контр."), record.NCON, record.NCOD},
        {QStringLiteral("Утв."), record.APPR, record.APPD},
    };
    for (int k = 0; k < 5; ++k) {
        const int r = 31 + k;
        signatureRow(r, signatures[k][0], {}, signatures[k][1], {}, signatures[k][2]);
        if (signatures[k][1].size() > 10)
            sheet.setFontSize(CellRange::cell(r, 5), 9);
    }
    sheet.setFontSize(at("H31:H35"), 7);

    sheet.merge(at("K31:L31"));
    sheet.merge(at("N31:O31"));
    sheet.setValue(31, 11, QStringLiteral("Лит."));
    sheet.setValue(31, 13, QStringLiteral("Лист"));
    sheet.setValue(31, 14, QStringLiteral("Листов"));
    sheet.merge(at("K32:L32"));
    sheet.setValue(32, 11, record.LITE);
    if (record.LITE.size() > 1)
        sheet.setSubscript(32, 11, 2, 1);
    sheet.merge(at("N32:O32"));
    box(sheet, at("K33:O35"), record.FIRM, [](CellFormat &f) { f.wrap = true; });
    box(sheet, at("K36:O36"), QStringLiteral("Формат А4"), [](CellFormat &f) { f.hAlign = HAlign::Right; });

    // The boxes along the left margin, on the rows that come nearest to the
    // standard's 60 and 60 mm from the frame's top and 25, 35, 25, 25 and
    // 35 mm from its foot.
    struct MarginBox {
        int top, bottom;
        QString caption, field;
    };
    const MarginBox margin[] = {
        {1, 6, QStringLiteral("Перв. примен."), record.PERV},
        {7, 13, QStringLiteral("Справ. №"), record.SPRA},
        {16, 19, QStringLiteral("Подп. и дата"), {}},
        {20, 22, QStringLiteral("Инв. № дубл."), {}},
        {23, 25, QStringLiteral("Взам. инв. №"), {}},
        {26, 30, QStringLiteral("Подп. и дата"), {}},
        {31, 35, QStringLiteral("Инв. № подл."), {}},
    };
    for (const MarginBox &m : margin) {
        turnedBox(sheet, {m.top, 1, m.bottom, 1}, m.caption);
        turnedBox(sheet, {m.top, 2, m.bottom, 2}, m.field);
    }

    mergeListColumns(sheet, 1, kFirstSheetLastListRow);

    sheet.setAllBorders(at("A1:B13"), LineStyle::Thin);
    sheet.setAllBorders(at("A16:B35"), LineStyle::Thin);
    sheet.setAllBorders(at("C1:O35"), LineStyle::Thin);
    for (const char *hair : {"C28:H29", "C31:H35", "C2:O23"})
        sheet.setBorder(at(hair), BorderEdge::InsideHorizontal, LineStyle::Hair);
    sheet.setBorder(at("C25:H27"), BorderEdge::Top, LineStyle::None);
    sheet.setBorder(at("I31:J35"), BorderEdge::InsideHorizontal, LineStyle::None);
}

namespace {

// The margin boxes of a sheet after the first, in rows of its block.
struct BlockMargin {
    int top, bottom;
    const char16_t *caption;
    double points;
};

void drawBlockMargin(Worksheet &sheet, int blockTop, std::initializer_list<BlockMargin> boxes)
{
    int first = kMaxRows;
    int last = 0;
    for (const BlockMargin &m : boxes) {
        turnedBox(sheet, {blockTop + m.top - 1, 1, blockTop + m.bottom - 1, 1}, QString::fromUtf16(m.caption),
                  m.points);
        turnedBox(sheet, {blockTop + m.top - 1, 2, blockTop + m.bottom - 1, 2}, {});
        first = std::min(first, blockTop + m.top - 1);
        last = std::max(last, blockTop + m.bottom - 1);
    }
    sheet.setAllBorders({first, 1, last, 2}, LineStyle::Thin);
}

// The short title block (the standard's form 2a) on three rows from `top`:
// the first sheet's change rows, the designation and the sheet's number.
void shortTitleBlock(Worksheet &sheet, int top, int number, const TitleBlockRecord &record)
{
    box(sheet, {top, 9, top + 2, 14}, record.OBOZ, fontSize(20));
    sheet.setValue(top, 15, QStringLiteral("Лист"));
    const CellRange numberBox{top + 1, 15, top + 2, 15};
    sheet.merge(numberBox);
    sheet.setValue(numberBox.top, numberBox.left, number);
    sheet.setFontSize(numberBox, 11);
}

} // namespace

void DrawFollowingSheet(int number, Worksheet &sheet, const CellRange &block, const TitleBlockRecord &record)
{
    const auto rel = [&](const char *a1) { return block.relative(QString::fromLatin1(a1)); };

    const int headingRow = block.top + 1;
    sheet.insertRows(headingRow);
    setHeightMm(sheet, headingRow, headingRow, kHeadingRowMm);
    plainRows(sheet, CellRange::rows(headingRow, headingRow), false);
    sheet.copy(at("C1:O1"), rel("C2:O2"));

    const CellRange titleRows = rel("32:35");
    sheet.insertRows(titleRows.top, titleRows.rowCount());
    setHeightMm(sheet, titleRows.top, titleRows.bottom - 1, kTitleBlockRowMm);
    setHeightMm(sheet, titleRows.bottom, titleRows.bottom, kFormatLineMm);
    plainRows(sheet, titleRows, true);

    shortTitleBlock(sheet, titleRows.top, number, record);

    turnedBox(sheet, rel("A31:A34"), QStringLiteral("Инв. № подл."), 9.5);
    turnedBox(sheet, rel("B31:B34"), {});
    turnedBox(sheet, rel("A27:A30"), QStringLiteral("Подп. и дата"));
    turnedBox(sheet, rel("B27:B30"), {});
    sheet.copy(at("A16:B25"), rel("A17:B26"));

    mergeListColumns(sheet, rel("3:3").top, rel("31:31").top);

    sheet.setAllBorders(rel("A17:B34"), LineStyle::Thin);
    sheet.setAllBorders(rel("C2:O34"), LineStyle::Thin);
    sheet.copy(at("C28:H30"), rel("C32:H34"));
    sheet.copy(at("K36:O36"), rel("K35:O35"));
    sheet.setBorder(rel("C3:O31"), BorderEdge::InsideHorizontal, LineStyle::Hair);
    setHeightMm(sheet, rel("3:3").top, rel("31:31").top,
                listRowMm(kHeadingRowMm + 3 * kTitleBlockRowMm, kFollowingSheetListRows));
}

void DrawChangeSheet(int number, Worksheet &sheet, int top, const TitleBlockRecord &record)
{
    // Block rows from 1 at `top`: 2 the sheet's title, 3 and 4 the table's
    // captions, 5 to 32 its rows, 33 to 35 the title block, 36 the format line.
    const int titleRow = top + 1;
    const int firstRow = top + 4;
    const int lastRow = firstRow + kChangeTableRows - 1;
    const int titleBlock = lastRow + 1;
    const int formatLine = titleBlock + 3;
    sheet.insertRows(titleRow, formatLine - top);
    sheet.clear({titleRow, 1, formatLine, kMaxColumns});
    plainRows(sheet, CellRange::rows(titleRow, formatLine), true);
    sheet.modifyFormat(CellRange::rows(titleRow, lastRow), [](CellFormat &f) {
        f.font.size = 11;
        f.wrap = true;
    });
    setHeightMm(sheet, titleRow, titleRow, 10);
    setHeightMm(sheet, titleRow + 1, titleRow + 1, 10);
    setHeightMm(sheet, titleRow + 2, titleRow + 2, 25);
    setHeightMm(sheet, firstRow, lastRow, listRowMm(45 + 3 * kTitleBlockRowMm, kChangeTableRows));
    setHeightMm(sheet, titleBlock, titleBlock + 2, kTitleBlockRowMm);
    setHeightMm(sheet, formatLine, formatLine, kFormatLineMm);

    box(sheet, {titleRow, 3, titleRow, 15}, QStringLiteral("Лист регистрации изменений"), fontSize(14));
    const int caption = titleRow + 1;
    const auto small = [](CellFormat &f) {
        f.font.size = 9;
        f.wrap = true;
    };
    const auto turned = [](CellFormat &f) {
        f.font.size = 8;
        f.orientation = 90;
        f.wrap = true;
    };
    // Columns: Изм. C, the four sheet numbers D to G, the total H, the
    // document I, the accompanying document J:L, signature M, date N:O.
    box(sheet, {caption, 3, caption + 1, 3}, QStringLiteral("Изм."), small);
    box(sheet, {caption, 4, caption, 7}, QStringLiteral("Номера листов (страниц)"), small);
    const char16_t *kinds[] = {u"изменённых", u"заменённых", u"новых", u"аннулированных"};
    for (int k = 0; k < 4; ++k)
        box(sheet, CellRange::cell(caption + 1, 4 + k), QString::fromUtf16(kinds[k]), turned);
    box(sheet, {caption, 8, caption + 1, 8}, QStringLiteral("Всего листов (страниц) в докум."), turned);
    box(sheet, {caption, 9, caption + 1, 9}, QStringLiteral("№ докум."), small);
    box(sheet, {caption, 10, caption + 1, 12}, QStringLiteral("Входящий № сопроводительного докум. и дата"), turned);
    box(sheet, {caption, 13, caption + 1, 13}, QStringLiteral("Подп."), small);
    box(sheet, {caption, 14, caption + 1, 15}, QStringLiteral("Дата"), small);
    for (int r = firstRow; r <= lastRow; ++r) {
        sheet.merge({r, 10, r, 12});
        sheet.merge({r, 14, r, 15});
    }

    sheet.copy(at("C28:H30"), {titleBlock, 3, titleBlock + 2, 8});
    shortTitleBlock(sheet, titleBlock, number, record);
    sheet.copy(at("K36:O36"), {formatLine, 11, formatLine, 15});

    drawBlockMargin(sheet, top, {{17, 20, u"Подп. и дата", 10}, {21, 23, u"Инв. № дубл.", 10},
                                 {24, 26, u"Взам. инв. №", 10}, {27, 31, u"Подп. и дата", 10},
                                 {32, 35, u"Инв. № подл.", 9.5}});
    sheet.setAllBorders({titleRow, 3, formatLine - 1, 15}, LineStyle::Thin);
    sheet.setBorder({titleRow, 3, titleRow, 15}, BorderEdge::InsideVertical, LineStyle::None);
    sheet.setBorder({firstRow, 3, lastRow, 15}, BorderEdge::InsideHorizontal, LineStyle::Hair);
}

void DrawFrame(Worksheet &sheet, const TitleBlockRecord &record, SpreadsheetApplication &application,
               bool changeSheet, const FramedTable *table)
{
    if (!table) {
        const ListSheetRows rows = ReadListRows(sheet);
        if (!rows.empty()) {
            const auto fits = [](const Font &font, int first, int last) {
                auto measure = std::make_shared<PaintedTextMeasure>(font);
                const double room = PaintedTextMeasure::room(DrawingGridPoints(first, last));
                return [measure, room](const QString &text) {
                    return measure->surelyFits(text, room) || measure->width(text) <= room;
                };
            };
            WriteListRows(sheet, rows.size(),
                          FramedRows(rows,
                                     fits(sheet.format(kListFirstRow, kListNameColumn).font, kFramedNameFirstColumn,
                                          kFramedNameLastColumn),
                                     fits(sheet.format(kListFirstRow, kListNoteColumn).font, kFramedNoteFirstColumn,
                                          kFramedNoteLastColumn)));
        }
    }

    sheet.select(at("A2"));
    WindowSettings &window = sheet.window();
    window.view = SheetView::Normal;
    window.frozenRows = 1;
    window.showZeros = false;

    // The list's columns A to E become C, D:E, F:I, J:K and L:O.
    sheet.insertColumns(1, 2);
    sheet.insertColumns(5, 1);
    sheet.insertColumns(7, 3);
    sheet.insertColumns(11, 1);
    sheet.insertColumns(13, 3);
    for (int c = 1; c <= 15; ++c)
        sheet.setColumnWidth(c, DrawingGridWidth(c));

    DrawFirstSheet(sheet, record);
    setHeightMm(sheet, 1, 1, kHeadingRowMm);
    setHeightMm(sheet, 2, kFirstSheetLastListRow,
                listRowMm(kHeadingRowMm + additionalBoxesMm() + 8 * kTitleBlockRowMm, kFirstSheetLastListRow - 1));

    int formatLine = kFirstSheetFormatLine;
    sheet.select(CellRange::cell(formatLine, 1));
    int count = 1;
    const auto moreToCome = [&] {
        for (int r = formatLine + 1; r <= formatLine + 15 && r <= kMaxRows; ++r) {
            if (!sheet.isRowEmpty(r))
                return true;
        }
        return false;
    };
    while (table ? count < table->sheets : moreToCome()) {
        ++count;
        const CellRange block = CellRange::rows(formatLine, formatLine + kFollowingBlockRows - 1);
        DrawFollowingSheet(count, sheet, block, record);
        formatLine = block.top + kFollowingBlockRows - 1;
        sheet.select(CellRange::cell(formatLine, 1));
    }
    int end = SheetFirstRow(count + 1);
    if (changeSheet) {
        ++count;
        DrawChangeSheet(count, sheet, formatLine, record);
        end = formatLine + kChangeSheetRows + 1;
    }

    sheet.setValue(32, 14, count);
    if (count > 1)
        sheet.setValue(32, 13, 1);
    for (int k = 1; k <= count; ++k)
        roundRowsToPixels(sheet, SheetFirstRow(k), k < count ? SheetFirstRow(k + 1) - 1 : end - 1);

    // The frame's place on the paper is set by the margins alone: nothing is
    // centred or scaled, so the sheet prints as drawn.
    PageSetup &page = sheet.pageSetup();
    page.printArea = CellRange::parse(QStringLiteral("$A:$O"));
    page.leftMargin = millimetresToPoints(kFrameLeftMm) - DrawingGridPoints(1, 2);
    page.topMargin = millimetresToPoints(kFrameTopMm);
    page.rightMargin = page.bottomMargin = 0;
    page.centerHorizontally = page.centerVertically = false;
    page.orientation = PageOrientation::Portrait;
    page.paper = PaperSize::A4;
    page.zoom = 100;

    window.view = SheetView::PageBreakPreview;
    window.zoom = 100;
    sheet.setFirstPageBreak(SheetFirstRow(2));
    // A break before every following sheet and after the last one, so that
    // the spreadsheet cuts the pages where the drawing sheets end.
    for (int k = 3; k <= count; ++k)
        sheet.addPageBreak(SheetFirstRow(k));
    if (count > 1)
        sheet.addPageBreak(end);

    if (table && table->drawTable)
        table->drawTable(sheet, count, end - 1);
    application.printPreview(sheet);
}

double DrawingGridWidth(int column)
{
    return DrawingGridWidth(column, std::vector<double>(kDrawingGridMillimetres.begin(), kDrawingGridMillimetres.end()));
}

double DrawingGridWidth(int column, const std::vector<double> &millimetres)
{
    // Each edge goes to the nearest whole pixel (96 to the inch) of its place
    // in millimetres; a column of n pixels is (n - 5) / 7 characters wide.
    const auto edgePixels = [&](int c) {
        double mm = 0;
        for (int k = 0; k < c; ++k)
            mm += millimetres[std::size_t(k)];
        return std::round(mm * 96 / 25.4);
    };
    const double pixels = edgePixels(column) - edgePixels(column - 1);
    // Below 12 pixels a column is kept in twelfths of a character.
    if (pixels < 12)
        return pixels / 12;
    return (pixels - 5) / 7;
}

double DrawingGridPoints(int firstColumn, int lastColumn)
{
    double points = 0;
    for (int c = firstColumn; c <= lastColumn; ++c)
        points += columnWidthPoints(DrawingGridWidth(c));
    return points;
}

namespace {

// A text broken at blanks into lines that fit; a word too wide stays whole.
QStringList brokenText(const QString &text, const TextFits &fits)
{
    if (text.isEmpty() || fits(text))
        return {text};
    QStringList lines;
    QString line;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (line.isEmpty())
            line = word;
        else if (const QString longer = line + u' ' + word; fits(longer))
            line = longer;
        else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

QStringList BrokenText(const QString &text, const TextFits &fits)
{
    return brokenText(text, fits);
}

ListSheetRows FramedRows(const ListSheetRows &rows, const TextFits &nameFits, const TextFits &noteFits,
                         int firstSheetRows, int sheetRows)
{
    // Units that a sheet's end must not cut: an entry with its continuation
    // rows, a title, an empty row.
    struct Unit {
        ListSheetRows rows;
        bool title = false;
    };
    std::vector<Unit> units;
    for (std::size_t r = 0; r < rows.size();) {
        const ListSheetRow &first = rows[r];
        if (first.title || first.isEmpty() || first.name.isEmpty()) {
            units.push_back({{first}, first.title});
            ++r;
            continue;
        }
        QStringList designators{first.designators};
        for (++r; r < rows.size() && rows[r].isContinuation(); ++r)
            designators << rows[r].designators;
        const QStringList names = brokenText(first.name, nameFits);
        const QStringList notes = brokenText(first.note, noteFits);
        const qsizetype count = std::max({designators.size(), names.size(), notes.size()});
        Unit unit;
        for (qsizetype k = 0; k < count; ++k) {
            unit.rows.push_back(ListSheetRow{designators.value(k), names.value(k), k == 0 ? first.quantity : 0,
                                             notes.value(k), false});
        }
        units.push_back(std::move(unit));
    }

    ListSheetRows out;
    out.reserve(rows.size() + rows.size() / 4);
    int room = firstSheetRows; // rows of the current sheet
    int used = 0;
    const auto emit = [&](const ListSheetRow &row) {
        out.push_back(row);
        if (++used == room) {
            used = 0;
            room = sheetRows;
        }
    };
    const auto nextSheet = [&] {
        while (used != 0)
            emit(ListSheetRow{});
    };
    for (std::size_t u = 0; u < units.size(); ++u) {
        // A title goes with the entry under it.
        const bool withNext = units[u].title && u + 1 < units.size() && !units[u + 1].title
            && !units[u + 1].rows.front().isEmpty();
        const int size = int(units[u].rows.size()) + (withNext ? int(units[u + 1].rows.size()) : 0);
        if (used > 0 && used + size > room && size <= room)
            nextSheet();
        else if (units[u].title && used == room - 1)
            nextSheet();
        for (const ListSheetRow &row : units[u].rows)
            emit(row);
        if (withNext) {
            for (const ListSheetRow &row : units[++u].rows)
                emit(row);
        }
    }
    return out;
}

} // namespace perechen
