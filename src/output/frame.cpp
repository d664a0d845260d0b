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

QStringList brokenText(const QString &text, const TextFits &fits);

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

// Solid main lines round a box: the frame, the title blocks' boxes and
// dividing lines, the list's heading and columns, the margin strip's boxes.
// Everything else keeps the thin line.
void outline(Worksheet &sheet, const CellRange &range)
{
    for (const BorderEdge e : {BorderEdge::Left, BorderEdge::Top, BorderEdge::Bottom, BorderEdge::Right})
        sheet.setBorder(range, e, LineStyle::Medium);
}

// The list's heading and the main lines between its columns, down to `lastRow`.
void listMainLines(Worksheet &sheet, int headingRow, int lastRow)
{
    outline(sheet, {headingRow, 3, headingRow, 15});
    sheet.setBorder({headingRow, 3, lastRow, 15}, BorderEdge::InsideVertical, LineStyle::Medium);
}

// The left part of a title block from `top` to `bottom`: its columns and the
// lines above and below the captions' row are main lines, the lines between
// the change rows and between the signature rows thin.
void changeColumnsMainLines(Worksheet &sheet, int top, int captionRow, int bottom)
{
    outline(sheet, {top, 3, bottom, 8});
    sheet.setBorder({top, 3, bottom, 8}, BorderEdge::InsideVertical, LineStyle::Medium);
    outline(sheet, {captionRow, 3, captionRow, 8});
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
//
// LibreOffice prints every row of a sheet about 0.004 mm short of the
// height it reads (measured on its PDF of these sheets, whatever the row's
// height), so that a sheet's 40th line stands 0.16 mm high there. Where a
// line's nearest pixel is a close call, the one below is taken, by half
// that amount for each row above: the lines of the PDF and of LibreOffice's
// print then lie on either side of their place.
void roundRowsToPixels(Worksheet &sheet, int firstRow, int lastRow)
{
    constexpr double kPixel = 0.75;
    constexpr double kPrintedShortfall = 0.002 * 72 / 25.4; // points a row
    double exact = 0;
    double placed = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
        exact += sheet.rowHeight(r) + kPrintedShortfall;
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

int laidOutSheetFirstRow(int number)
{
    return number <= 1 ? 1 : kFirstSheetFormatLine + 1 + kFollowingSheetRows * (number - 2);
}

// The boxes of the margin strip, in millimetres from the frame's top.
struct StripBox {
    double top, bottom;
    const char16_t *caption;
    bool firstSheetOnly;
};
constexpr StripBox kStripBoxes[] = {
    {0, 60, u"Перв. примен.", true},      {60, 120, u"Справ. №", true},        {142, 177, u"Подп. и дата", false},
    {177, 202, u"Инв. № дубл.", false},   {202, 227, u"Взам. инв. №", false}, {227, 262, u"Подп. и дата", false},
    {262, kFrameHeightMm, u"Инв. № подл.", false},
};
// An edge that far from a row's edge is that row's edge: the rows are
// placed on whole pixels (0.26 mm) afterwards, and a box must stay within
// 0.3 mm of its place.
constexpr double kStripSnapMm = 0.15;

// Where a row of the frame (counted from 0 at its top) is split: its upper
// part in millimetres. Listed from the frame's foot up, so that each split
// leaves the rows above it where they were.
struct StripSplit {
    int row;
    double upperMm;
};

std::vector<StripSplit> stripSplits(const std::vector<double> &heightsMm, bool firstSheet)
{
    std::vector<double> edges;
    for (const StripBox &b : kStripBoxes) {
        if (firstSheet || !b.firstSheetOnly)
            edges.insert(edges.end(), {b.top, b.bottom});
    }
    std::sort(edges.begin(), edges.end(), std::greater<>());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<StripSplit> splits;
    for (const double edge : edges) {
        double top = 0;
        for (std::size_t r = 0; r < heightsMm.size(); ++r) {
            const double bottom = top + heightsMm[r];
            if (edge > top + kStripSnapMm && edge < bottom - kStripSnapMm) {
                splits.push_back({int(r), edge - top});
                break;
            }
            top = bottom;
        }
    }
    return splits;
}

// The rows of each kind of sheet inside the frame as laid out, in millimetres.
std::vector<double> firstSheetHeightsMm()
{
    std::vector<double> h{kHeadingRowMm};
    h.insert(h.end(), kFirstSheetListRows + 1,
             listRowMm(kHeadingRowMm + additionalBoxesMm() + 8 * kTitleBlockRowMm, kFirstSheetListRows + 1));
    for (const double points : kAdditionalBoxHeights)
        h.push_back(points * 25.4 / 72);
    h.insert(h.end(), 8, kTitleBlockRowMm);
    return h;
}

std::vector<double> followingSheetHeightsMm()
{
    std::vector<double> h{kHeadingRowMm};
    h.insert(h.end(), kFollowingSheetListRows,
             listRowMm(kHeadingRowMm + 3 * kTitleBlockRowMm, kFollowingSheetListRows));
    h.insert(h.end(), 3, kTitleBlockRowMm);
    return h;
}

// The rows a split moves down: those after its row.
int splitsAbove(const std::vector<StripSplit> &splits, int laidOutFromTop)
{
    int n = 0;
    for (const StripSplit &s : splits)
        n += s.row < laidOutFromTop ? 1 : 0;
    return n;
}

const std::vector<StripSplit> &firstSheetSplits()
{
    static const std::vector<StripSplit> splits = stripSplits(firstSheetHeightsMm(), true);
    return splits;
}

// Form 2a's sheet-number box: "Лист" 7 mm over the number's 8, so the
// middle of its three 5 mm rows is split 2 mm from its top.
constexpr double kSheetCaptionMm = 7;

const std::vector<StripSplit> &followingSheetSplits()
{
    static const std::vector<StripSplit> splits = [] {
        const std::vector<double> heights = followingSheetHeightsMm();
        std::vector<StripSplit> s{{int(heights.size()) - 2, kSheetCaptionMm - kTitleBlockRowMm}};
        for (const StripSplit &strip : stripSplits(heights, false))
            s.push_back(strip);
        return s;
    }();
    return splits;
}

// Splits a row at `upperPoints` from its top; right of the strip, from
// column C to `lastColumn`, each cell's two parts are one cell again (a
// merge the new row fell into has grown over it already).
void splitRow(Worksheet &sheet, int row, double upperPoints, int lastColumn)
{
    const double points = sheet.rowHeight(row);
    sheet.insertRows(row + 1);
    sheet.setRowHeight(row, upperPoints);
    sheet.setRowHeight(row + 1, points - upperPoints);
    for (int c = 3; c <= lastColumn;) {
        const CellRange m = sheet.mergeArea(row, c);
        if (m.bottom == row)
            sheet.merge({m.top, m.left, row + 1, m.right});
        c = m.right + 1;
    }
}

// The short title block's sheet-number box on the three rows that end at
// `bottom`: the caption's box 7 mm, the number's 8. Inserts one row.
void splitSheetNumberBox(Worksheet &sheet, int bottom)
{
    const int top = bottom - 2;
    const CellValue number = sheet.value(top + 1, 15);
    sheet.unmerge({top, 15, bottom, 15});
    splitRow(sheet, top + 1, millimetresToPoints(kSheetCaptionMm - kTitleBlockRowMm), 15);
    sheet.unmerge({top, 15, bottom + 1, 15});
    sheet.clearContents({top + 1, 15, top + 1, 15});
    sheet.merge({top, 15, top + 1, 15});
    sheet.merge({top + 2, 15, bottom + 1, 15});
    sheet.setValue(top + 2, 15, number);
    sheet.setFontSize({top + 2, 15, bottom + 1, 15}, 11);
    sheet.setBorder({top, 15, bottom + 1, 15}, BorderEdge::InsideHorizontal, LineStyle::Thin);
    outline(sheet, {top, 15, bottom + 1, 15});
}

struct TitleBox {
    const char *range; // laid out on the first sheet
    const QString TitleBlockRecord::*field;
    const char16_t *code;
    double points;
    bool turned = false; // along the margin strip
};

// The boxes of the first sheet; the following sheets' designation, I:N, is
// checked beside them.
const TitleBox kTitleBoxes[] = {
    {"I28:O30", &TitleBlockRecord::OBOZ, u"OBOZ", 20},
    {"I31:J34", &TitleBlockRecord::NAIM, u"NAIM", 14},
    {"I35:J35", &TitleBlockRecord::TDOC, u"TDOC", 10},
    {"K33:O35", &TitleBlockRecord::FIRM, u"FIRM", 10},
    {"K32:L32", &TitleBlockRecord::LITE, u"LITE", 10},
    {"I25:I26", &TitleBlockRecord::ALIT, u"ALIT", 11},
    {"J25:O26", &TitleBlockRecord::ADOC, u"ADOC", 11},
    {"I27:O27", &TitleBlockRecord::ICUS, u"ICUS", 11},
    {"C29:C29", &TitleBlockRecord::IZME, u"IZME", 10},
    {"D29:D29", &TitleBlockRecord::IZML, u"IZML", 10},
    {"E29:F29", &TitleBlockRecord::NDOC, u"NDOC", 10},
    {"H29:H29", &TitleBlockRecord::IZMD, u"IZMD", 7},
    {"E31:F31", &TitleBlockRecord::DESI, u"DESI", 10},
    {"E32:F32", &TitleBlockRecord::CHEC, u"CHEC", 10},
    {"C33:D33", &TitleBlockRecord::ADDB, u"ADDB", 10},
    {"E33:F33", &TitleBlockRecord::ADDF, u"ADDF", 10},
    {"E34:F34", &TitleBlockRecord::NCON, u"NCON", 10},
    {"E35:F35", &TitleBlockRecord::APPR, u"APPR", 10},
    {"H31:H31", &TitleBlockRecord::DESD, u"DESD", 7},
    {"H32:H32", &TitleBlockRecord::CHED, u"CHED", 7},
    {"H33:H33", &TitleBlockRecord::ADDD, u"ADDD", 7},
    {"H34:H34", &TitleBlockRecord::NCOD, u"NCOD", 7},
    {"H35:H35", &TitleBlockRecord::APPD, u"APPD", 7},
    {"B1:B1", &TitleBlockRecord::PERV, u"PERV", 10, true},
    {"B7:B7", &TitleBlockRecord::SPRA, u"SPRA", 10, true},
};

// The height of a laid-out row of the first sheet's lower part, in points.
double laidOutRowPoints(int row)
{
    if (row >= 24 && row <= 27)
        return kAdditionalBoxHeights[row - 24];
    return millimetresToPoints(kTitleBlockRowMm);
}

// The standard's smallest text: capital letters 2.5 mm high; and how far
// the ESKD templates narrow a text that is still too wide.
constexpr double kSmallestCapitalMm = 2.5;
constexpr double kNarrowest = 0.6;

FittedTitleText fitText(const QString &code, const QString &text, const CellRange &box, double widthPoints,
                        double heightPoints, double points, const Font &font)
{
    FittedTitleText fitted{code, box, points};
    Font f = font;
    f.size = points;
    const PaintedTextMeasure base(f);
    const double room = PaintedTextMeasure::room(widthPoints);
    if (base.width(text) <= room)
        return fitted;
    // Smaller in half points, never below the smallest size (nor made
    // larger when the box's own size is below it already).
    const double smallest = std::min(points, millimetresToPoints(kSmallestCapitalMm) * points / base.capHeight());
    std::vector<double> sizes;
    for (double s = points - 0.5; s >= smallest - 1e-9; s -= 0.5)
        sizes.push_back(s);
    if (sizes.empty() || sizes.back() > smallest + 1e-9)
        sizes.push_back(smallest);
    for (const double s : sizes) {
        f.size = s;
        if (PaintedTextMeasure(f).width(text) <= room) {
            fitted.points = s;
            return fitted;
        }
    }
    // Broken at blanks onto the lines the box has room for.
    std::vector<double> wrapSizes{points};
    wrapSizes.insert(wrapSizes.end(), sizes.begin(), sizes.end());
    for (const double s : wrapSizes) {
        f.size = s;
        const PaintedTextMeasure m(f);
        const int lines = int(heightPoints / m.lineSpacing());
        if (lines < 2)
            continue;
        QStringList broken = brokenText(text, [&](const QString &line) { return m.width(line) <= room; });
        const bool eachFits = std::all_of(broken.begin(), broken.end(),
                                          [&](const QString &line) { return m.width(line) <= room; });
        if (eachFits && broken.size() <= lines) {
            fitted.points = s;
            fitted.wrap = true;
            return fitted;
        }
    }
    fitted.points = smallest;
    f.size = smallest;
    // Set at the size that fits, which the workbook and the pages both print
    // as given (the spreadsheet's own shrink to fit is left to each
    // program's measuring); widths at small sizes are not quite in
    // proportion, so each size is measured.
    const double width = PaintedTextMeasure(f).width(text);
    for (double s = std::floor(smallest * room / width * 10) / 10; s >= smallest * kNarrowest - 1e-9; s -= 0.1) {
        f.size = s;
        if (PaintedTextMeasure(f).width(text) <= room) {
            fitted.points = s;
            fitted.shrink = true;
            return fitted;
        }
    }
    fitted.wrap = heightPoints / base.lineSpacing() * points / smallest >= 2;
    fitted.fits = false;
    return fitted;
}

} // namespace

std::vector<FittedTitleText> FitTitleBlock(const TitleBlockRecord &record, const Font &font)
{
    std::vector<FittedTitleText> out;
    for (const TitleBox &b : kTitleBoxes) {
        const QString &text = record.*b.field;
        if (text.isEmpty())
            continue;
        const CellRange box = at(b.range);
        double width = DrawingGridPoints(box.left, box.right);
        double height = 0;
        for (int r = box.top; r <= box.bottom; ++r)
            height += laidOutRowPoints(r);
        if (b.turned) {
            width = millimetresToPoints(60);
            height = millimetresToPoints(kDrawingGridMillimetres[1]);
        }
        // The surnames' own size: 9 pt past ten characters.
        double points = b.points;
        if (box.left == 5 && box.top >= 31 && text.size() > 10)
            points = 9;
        out.push_back(fitText(QString::fromUtf16(b.code), text, box, width, height, points, font));
    }
    if (!record.OBOZ.isEmpty()) {
        const FittedTitleText following = fitText(QStringLiteral("OBOZ"), record.OBOZ, at("I1:N1"),
                                                  DrawingGridPoints(9, 14), millimetresToPoints(15), 20, font);
        if (!following.fits)
            out.push_back(following);
    }
    return out;
}

int SheetFirstRow(int number)
{
    if (number <= 1)
        return 1;
    return kFirstSheetFormatLine + int(firstSheetSplits().size()) + 1
        + (kFollowingSheetRows + int(followingSheetSplits().size())) * (number - 2);
}

int FirstSheetRow(int laidOut)
{
    return laidOut + splitsAbove(firstSheetSplits(), laidOut - 1);
}

int FollowingSheetRow(int number, int laidOut)
{
    return SheetFirstRow(number) + laidOut - 1 + splitsAbove(followingSheetSplits(), laidOut - 1);
}

int DrawMarginStrip(Worksheet &sheet, int frameTop, int frameBottom, bool firstSheet, const TitleBlockRecord &record,
                    int lastColumn)
{
    std::vector<double> heights;
    for (int r = frameTop; r <= frameBottom; ++r)
        heights.push_back(sheet.rowHeight(r) * 25.4 / 72);
    const std::vector<StripSplit> splits = stripSplits(heights, firstSheet);
    for (const StripSplit &s : splits)
        splitRow(sheet, frameTop + s.row, millimetresToPoints(s.upperMm), lastColumn);
    frameBottom += int(splits.size());

    // Each box from the row whose top is nearest to its edge.
    std::vector<double> tops{0};
    for (int r = frameTop; r <= frameBottom; ++r)
        tops.push_back(tops.back() + sheet.rowHeight(r) * 25.4 / 72);
    const auto rowAt = [&](double mm) {
        std::size_t best = 0;
        for (std::size_t k = 1; k < tops.size(); ++k) {
            if (std::abs(tops[k] - mm) < std::abs(tops[best] - mm))
                best = k;
        }
        return frameTop + int(best);
    };
    sheet.modifyFormat({frameTop, 1, frameBottom, 2}, [](CellFormat &f) {
        f.orientation = 90;
        f.hAlign = HAlign::Center;
        f.vAlign = VAlign::Center;
        f.font.size = 10;
    });
    for (const StripBox &b : kStripBoxes) {
        if (b.firstSheetOnly && !firstSheet)
            continue;
        const int top = rowAt(b.top);
        const int bottom = rowAt(b.bottom) - 1;
        QString field;
        if (firstSheet && b.top == 0)
            field = record.PERV;
        else if (firstSheet && b.firstSheetOnly)
            field = record.SPRA;
        turnedBox(sheet, {top, 1, bottom, 1}, QString::fromUtf16(b.caption));
        turnedBox(sheet, {top, 2, bottom, 2}, field);
        if (!field.isEmpty()) {
            for (const FittedTitleText &t : FitTitleBlock(record, sheet.format(top, 2).font)) {
                if (t.box.left == 2 && t.code == (b.top == 0 ? u"PERV" : u"SPRA"))
                    sheet.modifyFormat({top, 2, bottom, 2}, [&t](CellFormat &f) {
                        f.font.size = t.points;
                        f.wrap = f.wrap || t.wrap;
                                });
            }
        }
        sheet.setAllBorders({top, 1, bottom, 2}, LineStyle::Medium);
    }
    return int(splits.size());
}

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

    mergeListColumns(sheet, 1, kFirstSheetLastListRow);

    // Thin lines between the list rows, the change rows and the signature
    // rows; the main lines over them.
    sheet.setAllBorders(at("C1:O35"), LineStyle::Thin);
    sheet.setBorder(at("C25:H27"), BorderEdge::Top, LineStyle::None);
    sheet.setBorder(at("I31:J35"), BorderEdge::InsideHorizontal, LineStyle::None);
    listMainLines(sheet, 1, kFirstSheetLastListRow);
    for (const char *a1 : {"C24:O24", "C25:H27", "I25:I26", "J25:O26", "I27:O27", "I28:O30", "I31:J35", "K31:L32",
                           "M31:M32", "N31:O32", "K33:O35"})
        outline(sheet, at(a1));
    // C24:O24 and C25:H27 are one box.
    sheet.setBorder(at("C25:H27"), BorderEdge::Top, LineStyle::None);
    sheet.setBorder(at("K31:O31"), BorderEdge::Bottom, LineStyle::Medium);
    changeColumnsMainLines(sheet, 28, 30, 35);
    outline(sheet, at("C1:O35"));

    // Every text inside its box.
    for (const FittedTitleText &t : FitTitleBlock(record, sheet.format(28, 9).font)) {
        if (t.box.left <= 2 || t.box.top < 24)
            continue; // the margin strip's and the following sheets' boxes are drawn later
        sheet.modifyFormat(t.box, [&t](CellFormat &f) {
            f.font.size = t.points;
            f.wrap = f.wrap || t.wrap;
        });
    }
}

namespace {

// The short title block (the standard's form 2a) on three rows from `top`:
// the first sheet's change rows, the designation and the sheet's number.
void shortTitleBlock(Worksheet &sheet, int top, int number, const TitleBlockRecord &record, double designationPoints)
{
    box(sheet, {top, 9, top + 2, 14}, record.OBOZ, fontSize(designationPoints));
    sheet.setValue(top, 15, QStringLiteral("Лист"));
    const CellRange numberBox{top + 1, 15, top + 2, 15};
    sheet.merge(numberBox);
    sheet.setValue(numberBox.top, numberBox.left, number);
    sheet.setFontSize(numberBox, 11);
}

// The main lines of the short title block on its three rows from `top`.
void shortTitleBlockLines(Worksheet &sheet, int top)
{
    changeColumnsMainLines(sheet, top, top + 2, top + 2);
    outline(sheet, {top, 9, top + 2, 14});
    outline(sheet, {top, 15, top + 2, 15});
}

} // namespace

void DrawFollowingSheet(int number, Worksheet &sheet, const CellRange &block, const TitleBlockRecord &record,
                        double designationPoints)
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

    shortTitleBlock(sheet, titleRows.top, number, record, designationPoints);

    mergeListColumns(sheet, rel("3:3").top, rel("31:31").top);

    sheet.setAllBorders(rel("C2:O34"), LineStyle::Thin);
    sheet.copy(at("C28:H30"), rel("C32:H34"));
    sheet.copy(at("K36:O36"), rel("K35:O35"));
    shortTitleBlockLines(sheet, rel("32:32").top);
    listMainLines(sheet, rel("2:2").top, rel("31:31").top);
    outline(sheet, rel("C2:O34"));
    setHeightMm(sheet, rel("3:3").top, rel("31:31").top,
                listRowMm(kHeadingRowMm + 3 * kTitleBlockRowMm, kFollowingSheetListRows));
}

void DrawChangeSheet(int number, Worksheet &sheet, int top, const TitleBlockRecord &record, double designationPoints)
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
    shortTitleBlock(sheet, titleBlock, number, record, designationPoints);
    sheet.copy(at("K36:O36"), {formatLine, 11, formatLine, 15});

    sheet.setAllBorders({titleRow, 3, formatLine - 1, 15}, LineStyle::Thin);
    sheet.setBorder({titleRow, 3, titleRow, 15}, BorderEdge::InsideVertical, LineStyle::None);
    // The table's captions and columns in main lines, its rows thin.
    outline(sheet, {titleRow, 3, titleRow, 15});
    outline(sheet, {caption, 3, caption + 1, 15});
    sheet.setBorder({caption, 3, lastRow, 15}, BorderEdge::InsideVertical, LineStyle::Medium);
    shortTitleBlockLines(sheet, titleBlock);
    outline(sheet, {titleRow, 3, formatLine - 1, 15});
}

void DrawFrame(Worksheet &sheet, const TitleBlockRecord &record, SpreadsheetApplication &application,
               bool changeSheet, const FramedTable *table)
{
    if (!table) {
        const ListSheetRows rows = ReadListRows(sheet);
        if (!rows.empty()) {
            const auto fits = [](const Font &font, int first, int last) {
                return TextFitsRoom(font, PaintedTextMeasure::room(DrawingGridPoints(first, last)));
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

    // The following sheets' designation, fitted once for all of them.
    double designationPoints = 20;
    if (!record.OBOZ.isEmpty()) {
        Font font = sheet.format(28, 9).font;
        font.size = 20;
        designationPoints = fitText(QStringLiteral("OBOZ"), record.OBOZ, at("I1:N1"), DrawingGridPoints(9, 14),
                                    millimetresToPoints(15), 20, font)
                                .points;
        // (A designation shrunk to fit its line is rare enough to keep the
        // smallest size there; the finding names it.)
    }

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
        DrawFollowingSheet(count, sheet, block, record, designationPoints);
        formatLine = block.top + kFollowingBlockRows - 1;
        sheet.select(CellRange::cell(formatLine, 1));
    }
    // The first row of each sheet as laid out, and the row after the last.
    std::vector<int> starts;
    for (int k = 1; k <= count; ++k)
        starts.push_back(laidOutSheetFirstRow(k));
    starts.push_back(laidOutSheetFirstRow(count + 1));
    if (changeSheet) {
        ++count;
        DrawChangeSheet(count, sheet, formatLine, record, designationPoints);
        starts.push_back(formatLine + kChangeSheetRows + 1);
    }

    sheet.setValue(32, 14, count);
    if (count > 1)
        sheet.setValue(32, 13, 1);
    // The margin strip from the last sheet up, so that the rows it inserts
    // move only the sheets already drawn.
    for (int k = count; k >= 1; --k) {
        // The frame ends above the sheet's format line.
        int inserted = 0;
        if (k > 1) {
            splitSheetNumberBox(sheet, starts[std::size_t(k)] - 2);
            ++inserted;
        }
        inserted += DrawMarginStrip(sheet, starts[std::size_t(k - 1)], starts[std::size_t(k)] - 2 + inserted, k == 1,
                                    record);
        for (std::size_t j = std::size_t(k); j < starts.size(); ++j)
            starts[j] += inserted;
    }
    const int end = starts.back();
    for (int k = 1; k <= count; ++k)
        roundRowsToPixels(sheet, starts[std::size_t(k - 1)], starts[std::size_t(k)] - 1);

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
    sheet.setFirstPageBreak(starts[1]);
    // A break before every following sheet and after the last one, so that
    // the spreadsheet cuts the pages where the drawing sheets end.
    for (int k = 3; k <= count; ++k)
        sheet.addPageBreak(starts[std::size_t(k - 1)]);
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
    for (const QString &word : UnbrokenParts(text)) {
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

QStringList UnbrokenParts(const QString &text)
{
    // Words that begin a designation and the number that follows them, and
    // the code before "ТУ" (specifications: "ОЖ0.464.214 ТУ").
    static const QStringList kOpening = {QStringLiteral("ГОСТ"), QStringLiteral("ОСТ"), QStringLiteral("СТО"),
                                         QStringLiteral("ГОСТ Р"), QStringLiteral("ISO"), QStringLiteral("IEC"),
                                         QStringLiteral("DIN"), QStringLiteral("EN"), QStringLiteral("IEC/EN")};
    const auto isCode = [](const QString &word) {
        return word.contains(u'.') && std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
    };
    QStringList parts;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!parts.isEmpty()) {
            QString &last = parts.last();
            const bool afterOpening = kOpening.contains(last) || (last == u"ГОСТ" && word == u"Р");
            const bool technicalConditions = word.startsWith(QStringLiteral("ТУ")) && isCode(last);
            if (afterOpening || technicalConditions) {
                last += u' ' + word;
                continue;
            }
        }
        parts << word;
    }
    return parts;
}

TextFits TextFitsRoom(const Font &font, double room)
{
    auto measure = std::make_shared<PaintedTextMeasure>(font);
    return [measure, room](const QString &text) {
        return measure->surelyFits(text, room) || measure->width(text) <= room;
    };
}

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
