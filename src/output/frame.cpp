#include "output/frame.h"

#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

#include <functional>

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
        sheet.merge({r, 4, r, 6});
        sheet.merge({r, 7, r, 11});
        sheet.merge({r, 13, r, 15});
    }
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
    const double heights[] = {32, 22, 22, 24};
    for (int r = 24; r <= 27; ++r)
        sheet.setRowHeight(r, heights[r - 24]);
    sheet.setRowHeight(CellRange::rows(28, 36), 15);

    // The additional boxes above the title block.
    sheet.merge(at("C24:O24"));
    sheet.merge(at("C25:I27"));
    sheet.merge(at("J25:J26"));
    box(sheet, at("K25:K26"), record.ALIT, centred(11));
    box(sheet, at("L25:O26"), record.ADOC, centred(11));
    box(sheet, at("J27:O27"), record.ICUS, centred(11));

    box(sheet, at("J28:O30"), record.OBOZ, fontSize(20));
    box(sheet, at("J31:K34"), record.NAIM, [](CellFormat &f) {
        f.font.size = 14;
        f.wrap = true;
    });
    box(sheet, at("J35:K35"), record.TDOC);
    sheet.setBorder(at("J35:K35"), BorderEdge::Top, LineStyle::None);

    for (int r = 28; r <= 30; ++r)
        sheet.merge({r, 4, r, 5});
    for (int r = 28; r <= 35; ++r)
        sheet.merge({r, 6, r, 7});
    for (int r = 31; r <= 35; ++r)
        sheet.merge({r, 3, r, 5});

    // The change entry and the captions, then the five signature rows:
    // C, D (or C:E), F:G, H, I.
    const auto signatureRow = [&](int r, const QString &c, const QString &d, const QString &f, const QString &h,
                                  const QString &i) {
        sheet.setValue(r, 3, c);
        if (r < 31)
            sheet.setValue(r, 4, d);
        sheet.setValue(r, 6, f);
        sheet.setValue(r, 8, h);
        sheet.setValue(r, 9, i);
    };
    signatureRow(29, record.IZME, record.IZML, record.NDOC, {}, record.IZMD);
    signatureRow(30, QStringLiteral("Изм."), QStringLiteral("Лист"), QStringLiteral("№ докум."),
                 QStringLiteral("Подп."), QStringLiteral("Дата"));
    sheet.setFontSize(at("C30"), 9);
    sheet.modifyFormat(at("I29"), [](CellFormat &f) {
        f.hAlign = HAlign::Left;
        f.font.size = 7;
    });
    sheet.setHorizontalAlignment(at("C31:I35"), HAlign::Left);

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
            sheet.setFontSize(CellRange::cell(r, 6), 9);
    }
    sheet.setFontSize(at("I31:I35"), 7);

    sheet.merge(at("N31:O31"));
    sheet.setRowValues(31, 12, {QStringLiteral("Лит."), QStringLiteral("Лист"), QStringLiteral("Листов")});
    sheet.setValue(32, 12, record.LITE);
    if (record.LITE.size() > 1)
        sheet.setSubscript(32, 12, 2, 1);
    sheet.merge(at("N32:O32"));
    box(sheet, at("L33:O35"), record.FIRM, [](CellFormat &f) { f.wrap = true; });
    box(sheet, at("L36:O36"), QStringLiteral("Формат А4"), [](CellFormat &f) { f.hAlign = HAlign::Right; });

    // The boxes along the left margin.
    struct MarginBox {
        int top, bottom;
        QString caption, field;
    };
    const MarginBox margin[] = {
        {1, 7, QStringLiteral("Перв. примен."), record.PERV},
        {8, 14, QStringLiteral("Справ. №"), record.SPRA},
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

    sheet.setAllBorders(at("A1:B14"), LineStyle::Thin);
    sheet.setAllBorders(at("A16:B35"), LineStyle::Thin);
    sheet.setAllBorders(at("C1:O35"), LineStyle::Thin);
    for (const char *hair : {"C28:I29", "C31:I35", "C2:O23"})
        sheet.setBorder(at(hair), BorderEdge::InsideHorizontal, LineStyle::Hair);
    sheet.setBorder(at("C25:I27"), BorderEdge::Top, LineStyle::None);
    sheet.setBorder(at("J31:K35"), BorderEdge::InsideHorizontal, LineStyle::None);
}

void DrawFollowingSheet(int number, Worksheet &sheet, const CellRange &block, const TitleBlockRecord &record)
{
    const auto rel = [&](const char *a1) { return block.relative(QString::fromLatin1(a1)); };

    const int headingRow = block.top + 1;
    sheet.insertRows(headingRow);
    sheet.setRowHeight(headingRow, 45);
    plainRows(sheet, CellRange::rows(headingRow, headingRow), false);
    sheet.copy(at("C1:O1"), rel("C2:O2"));

    const CellRange titleRows = rel("32:35");
    sheet.insertRows(titleRows.top, titleRows.rowCount());
    sheet.setRowHeight(titleRows, 15);
    plainRows(sheet, titleRows, true);

    box(sheet, rel("J32:N34"), record.OBOZ, fontSize(20));
    sheet.setValue(rel("O32").top, rel("O32").left, QStringLiteral("Лист"));
    const CellRange numberBox = rel("O33:O34");
    sheet.merge(numberBox);
    sheet.setValue(numberBox.top, numberBox.left, number);
    sheet.setFontSize(numberBox, 11);

    turnedBox(sheet, rel("A31:A34"), QStringLiteral("Инв. № подл."), 9.5);
    turnedBox(sheet, rel("B31:B34"), {});
    turnedBox(sheet, rel("A27:A30"), QStringLiteral("Подп. и дата"));
    turnedBox(sheet, rel("B27:B30"), {});
    sheet.copy(at("A16:B25"), rel("A17:B26"));

    mergeListColumns(sheet, rel("3:3").top, rel("31:31").top);

    sheet.setAllBorders(rel("A17:B34"), LineStyle::Thin);
    sheet.setAllBorders(rel("C2:O34"), LineStyle::Thin);
    sheet.copy(at("C28:I30"), rel("C32:I34"));
    sheet.copy(at("L36:O36"), rel("L35:O35"));
    sheet.setBorder(rel("C3:O31"), BorderEdge::InsideHorizontal, LineStyle::Hair);
}

void DrawFrame(Worksheet &sheet, const TitleBlockRecord &record, SpreadsheetApplication &application)
{
    sheet.select(at("A2"));
    WindowSettings &window = sheet.window();
    window.view = SheetView::Normal;
    window.frozenRows = 1;
    window.showZeros = false;

    sheet.insertColumns(1, 2);
    sheet.insertColumns(5, 2);
    sheet.insertColumns(8, 4);
    sheet.insertColumns(14, 2);
    for (int c = 1; c <= 15; ++c)
        sheet.setColumnWidth(c, kDrawingGridWidths[std::size_t(c - 1)]);

    DrawFirstSheet(sheet, record);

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
    while (moreToCome()) {
        ++count;
        const CellRange block = CellRange::rows(formatLine, formatLine + kFollowingBlockRows - 1);
        DrawFollowingSheet(count, sheet, block, record);
        formatLine = block.top + kFollowingBlockRows - 1;
        sheet.select(CellRange::cell(formatLine, 1));
    }

    sheet.setValue(32, 14, count);
    if (count > 1)
        sheet.setValue(32, 13, 1);

    PageSetup &page = sheet.pageSetup();
    page.printArea = CellRange::parse(QStringLiteral("$A:$O"));
    page.leftMargin = page.rightMargin = page.topMargin = page.bottomMargin = 0;
    page.centerHorizontally = page.centerVertically = true;
    page.orientation = PageOrientation::Portrait;
    page.paper = PaperSize::A4;
    page.zoom = 100;

    window.view = SheetView::PageBreakPreview;
    window.zoom = 100;
    sheet.setFirstPageBreak(SheetFirstRow(2));
    // Each following sheet is a little taller than the first; without a
    // break of its own the spreadsheet's pagination would drift across them.
    // The break after the last sheet makes it one page too.
    for (int k = 3; k <= count + 1; ++k)
        sheet.addPageBreak(SheetFirstRow(k));

    application.printPreview(sheet);
}

} // namespace perechen
