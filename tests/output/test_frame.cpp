#include "output/frame.h"

#include "output/findings.h"
#include "output/listbody.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace perechen;

namespace {

// A list as the list stages leave it: heading, spacer and `rows`.
void writeList(Worksheet &sheet, const ListSheetRows &rows)
{
    PrepareSheet(sheet);
    WriteListHeading(sheet);
    InsertListRows(2, 1, sheet);
    WriteListRows(sheet, 0, rows);
}

ListSheetRows numberedEntries(int count)
{
    ListSheetRows rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(ListSheetRow{"R" + QString::number(i), "Резистор " + QString::number(i), 1, {}, false});
    return rows;
}

// The finished row of a sheet row as laid out before the margin strip split
// some of them (the first sheet rows 1 to 36, each following one 34 more).
int R(int laidOut)
{
    if (laidOut <= kFirstSheetFormatLine)
        return FirstSheetRow(laidOut);
    const int k = 2 + (laidOut - kFirstSheetFormatLine - 1) / kFollowingSheetRows;
    return FollowingSheetRow(k, (laidOut - kFirstSheetFormatLine - 1) % kFollowingSheetRows + 1);
}
// The last finished row of a laid-out row: its lower part where it was split.
int lastOf(int laidOut) { return R(laidOut + 1) - 1; }

// A cell or range named by its rows as laid out: the finished cells.
CellRange first(const char *a1)
{
    CellRange c = CellRange::parse(QString::fromLatin1(a1));
    c.top = R(c.top);
    c.bottom = lastOf(c.bottom);
    return c;
}

QString text(const Worksheet &sheet, const char *a1)
{
    const CellRange c = first(a1);
    return sheet.displayText(c.top, c.left);
}

// Counts the print preview that ends the stage.
class PreviewCounter final : public SpreadsheetApplication {
public:
    void printPreview(Worksheet &) override { ++previews; }
    int previews = 0;
};

TitleBlockRecord sampleRecord()
{
    TitleBlockRecord r;
    r.OBOZ = "АБВГ.123456.001 ПЭ3";
    r.NAIM = "Блок питания";
    r.TDOC = "Перечень элементов";
    r.IZME = "2";
    r.IZML = "Зам.";
    r.NDOC = "АБВГ.12-04";
    r.IZMD = "12.05.04";
    r.DESI = "Иванов";
    r.DESD = "10.05.04";
    r.CHEC = "Петров";
    r.ADDB = "Т. контр.";
    r.ADDF = "Сидоров";
    r.NCON = "Кузнецов";
    r.APPR = "Смирнов";
    r.LITE = "О";
    r.FIRM = "ООО \"Орвик\"";
    r.PERV = "АБВГ.123456.001";
    r.SPRA = "123";
    r.ALIT = "Реш. 5";
    r.ADOC = "Реш. 6";
    r.ICUS = "ИК-1";
    return r;
}

} // namespace

// The first sheet holds the heading and 22 list rows (the spacer row
// included); the 23rd starts sheet 2, and every 29 rows more one sheet more.
TEST(DrawFrame, CountsSheetsAndNumbersThem)
{
    struct Case {
        int entries; // list rows under the spacer
        int sheets;
    };
    for (const Case c : {Case{21, 1}, Case{22, 2}, Case{21 + 29, 2}, Case{22 + 29, 3}}) {
        SCOPED_TRACE(c.entries);
        Worksheet sheet;
        writeList(sheet, numberedEntries(c.entries));
        PreviewCounter app;
        DrawFrame(sheet, sampleRecord(), app);

        EXPECT_EQ(text(sheet, "N32"), QString::number(c.sheets));
        EXPECT_EQ(text(sheet, "M32"), c.sheets > 1 ? "1" : "");
        EXPECT_EQ(app.previews, 1);
        std::vector<int> breaks;
        for (int k = 2; k <= c.sheets + 1; ++k)
            breaks.push_back(SheetFirstRow(k));
        EXPECT_EQ(sheet.pageBreaks(), breaks);
        // The last entry is on the last sheet; nothing of the list is lost.
        const QString last = "R" + QString::number(c.entries);
        int found = 0;
        for (int r = 1; r <= SheetFirstRow(c.sheets + 1); ++r) {
            if (sheet.displayText(r, 4) == last)
                found = r;
        }
        EXPECT_GE(found, SheetFirstRow(c.sheets));
        EXPECT_LT(found, SheetFirstRow(c.sheets + 1) - 4);
        for (int k = 2; k <= c.sheets; ++k) {
            const int top = SheetFirstRow(k);
            const auto row = [k](int laidOut) { return FollowingSheetRow(k, laidOut); };
            EXPECT_EQ(row(1), top);
            EXPECT_EQ(sheet.displayText(top, 6), "Наименование");
            EXPECT_NEAR(sheet.rowHeight(top), millimetresToPoints(15), 0.75);
            EXPECT_EQ(sheet.displayText(row(31), 15), "Лист");
            // form 2a's "Лист" box: its caption 7 mm, the number 8 mm
            const CellRange caption = sheet.mergeArea(row(31), 15);
            const CellRange number = sheet.mergeArea(caption.bottom + 1, 15);
            EXPECT_EQ(sheet.displayText(number.top, 15), QString::number(k));
            const auto mmOf = [&](const CellRange &box) {
                double points = 0;
                for (int r = box.top; r <= box.bottom; ++r)
                    points += sheet.rowHeight(r);
                return points * 25.4 / 72;
            };
            EXPECT_NEAR(mmOf(caption), 7, 0.3);
            EXPECT_NEAR(mmOf(number), 8, 0.3);
            EXPECT_EQ(sheet.displayText(row(31), 9), "АБВГ.123456.001 ПЭ3");
            // the change entry repeats on every sheet
            EXPECT_EQ(sheet.displayText(row(32), 3), "2");
            EXPECT_EQ(sheet.displayText(row(32), 5), "АБВГ.12-04");
            EXPECT_EQ(sheet.displayText(row(34), 11), "Формат А4");
            EXPECT_EQ(sheet.displayText(row(29) + 1, 1), "Инв. № подл.");
        }
    }
}

// Every drawing sheet prints as exactly one page of A4 at 100 per cent.
TEST(DrawFrame, EverySheetIsOnePage)
{
    for (const int sheets : {1, 2, 3, 8}) {
        SCOPED_TRACE(sheets);
        Worksheet sheet;
        writeList(sheet, numberedEntries(sheets == 1 ? 21 : 22 + 29 * (sheets - 2)));
        PreviewCounter app;
        DrawFrame(sheet, sampleRecord(), app);
        ASSERT_EQ(text(sheet, "N32"), QString::number(sheets));

        const PageLayout layout = layoutPages(sheet);
        ASSERT_EQ(layout.pages.size(), size_t(sheets));
        for (int k = 1; k <= sheets; ++k) {
            const PageLayout::Page &page = layout.pages[size_t(k - 1)];
            EXPECT_EQ(page.firstRow, SheetFirstRow(k)) << "sheet " << k;
            EXPECT_EQ(page.lastRow, SheetFirstRow(k + 1) - 1) << "sheet " << k;
            EXPECT_EQ(page.firstColumn, 1);
            EXPECT_EQ(page.lastColumn, 15);
        }
        EXPECT_EQ(layout.scale, 1.0);
    }
}

TEST(DrawFrame, FirstSheetTitleBlockAndMarginBoxes)
{
    Worksheet sheet;
    writeList(sheet, numberedEntries(3));
    SpreadsheetApplication app;
    const TitleBlockRecord record = sampleRecord();
    DrawFrame(sheet, record, app);

    const std::pair<const char *, QString> cells[] = {
        {"D1", "Поз.\nобозна-\nчение"}, {"F1", "Наименование"}, {"J1", "Кол."}, {"L1", "Примечание"},
        {"D3", "R1"}, {"F3", "Резистор 1"}, {"J3", "1"},
        {"I25", record.ALIT}, {"J25", record.ADOC}, {"I27", record.ICUS},
        {"C29", "2"}, {"D29", "Зам."}, {"E29", record.NDOC}, {"H29", record.IZMD},
        {"C30", "Изм."}, {"D30", "Лист"}, {"E30", "№ докум."}, {"G30", "Подп."}, {"H30", "Дата"},
        {"C31", "Разраб."}, {"E31", "Иванов"}, {"H31", "10.05.04"},
        {"C32", "Пров."}, {"C33", "Т. контр."}, {"E33", "Сидоров"}, {"C34", "Н. контр."}, {"C35", "Утв."},
        {"I28", record.OBOZ}, {"I31", record.NAIM}, {"I35", record.TDOC},
        {"K31", "Лит."}, {"M31", "Лист"}, {"N31", "Листов"}, {"K32", "О"}, {"N32", "1"}, {"M32", ""},
        {"K33", record.FIRM}, {"K36", "Формат А4"},
        {"A1", "Перв. примен."}, {"B1", record.PERV}, {"G31", ""}, {"G28", ""}, {"C28", ""},
    };
    for (const auto &[cell, expected] : cells) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(text(sheet, cell), expected);
    }
    const std::pair<const char *, const char *> merged[] = {
        {"D3", "D3:E3"}, {"F23", "F23:I23"}, {"J3", "J3:K3"}, {"L2", "L2:O2"}, {"I28", "I28:O30"},
        {"I31", "I31:J34"}, {"K31", "K31:L31"}, {"K33", "K33:O35"}, {"I25", "I25:I26"},
        {"C31", "C31:D31"}, {"E35", "E35:F35"}, {"N32", "N32:O32"}, {"K36", "K36:O36"},
    };
    for (const auto &[cell, area] : merged) {
        SCOPED_TRACE(cell);
        const CellRange c = first(cell);
        EXPECT_EQ(sheet.mergeArea(c.top, c.left).toA1(), first(area).toA1());
    }
    // Heights as the standard's millimetres, each line on the whole pixel
    // nearest to its place.
    EXPECT_NEAR(sheet.rowHeight(R(1)), millimetresToPoints(15), 0.75);
    EXPECT_NEAR(sheet.rowHeight(R(24)), 32, 0.75);
    EXPECT_NEAR(sheet.rowHeight(R(27)), 24, 0.75);
    EXPECT_NEAR(sheet.rowHeight(R(28)), millimetresToPoints(5), 0.75);
    double frame = 0;
    for (int r = 1; r < R(36); ++r) {
        EXPECT_DOUBLE_EQ(std::fmod(sheet.rowHeight(r), 0.75), 0.0) << r;
        frame += sheet.rowHeight(r);
    }
    EXPECT_NEAR(frame, millimetresToPoints(287), 0.375);
    EXPECT_EQ(sheet.format(R(28), 9).font.size, 20);
    EXPECT_EQ(sheet.format(R(1), 1).orientation, 90);
    // Lines: thin between list rows, main lines round the heading, the
    // columns, the frame and the title block's boxes; none on the top of the
    // box above the change rows, none under the format line.
    EXPECT_EQ(sheet.lineBelow(lastOf(3), 7), LineStyle::Thin);
    EXPECT_EQ(sheet.lineBelow(lastOf(1), 7), LineStyle::Medium);
    EXPECT_EQ(sheet.lineRightOf(R(3), 5), LineStyle::Medium);
    EXPECT_EQ(sheet.lineBelow(lastOf(23), 7), LineStyle::Medium);
    EXPECT_EQ(sheet.lineBelow(lastOf(24), 3), LineStyle::None);
    EXPECT_EQ(sheet.lineBelow(lastOf(28), 3), LineStyle::Thin);
    EXPECT_EQ(sheet.lineBelow(lastOf(29), 3), LineStyle::Medium);
    EXPECT_EQ(sheet.lineBelow(lastOf(30), 3), LineStyle::Medium);
    EXPECT_EQ(sheet.lineBelow(lastOf(31), 5), LineStyle::Thin);
    EXPECT_EQ(sheet.lineBelow(lastOf(34), 9), LineStyle::None);
    EXPECT_EQ(sheet.lineBelow(lastOf(35), 12), LineStyle::Medium);
    EXPECT_EQ(sheet.lineBelow(lastOf(36), 12), LineStyle::None);
    EXPECT_EQ(sheet.lineRightOf(R(15), 1), LineStyle::None);
    const PageSetup &page = sheet.pageSetup();
    EXPECT_EQ(page.printArea->toA1(), "A:O");
    EXPECT_FALSE(page.centerHorizontally || page.centerVertically);
    EXPECT_EQ(page.zoom, 100);
    EXPECT_EQ(page.paper, PaperSize::A4);
    EXPECT_EQ(sheet.window().view, SheetView::PageBreakPreview);
    EXPECT_FALSE(sheet.window().showZeros);
}

TEST(DrawFrame, LiteraSubscriptAndLongSurnames)
{
    struct Case {
        QString litera;
        QString surname;
        bool subscript;
        double surnameSize;
    };
    const Case cases[] = {
        {"О", "Иванов-Пет", false, 10}, // ten characters stay 10 pt
        {"О1", "Иванов-Петр", true, 9}, // eleven become 9 pt
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.litera.toStdString());
        Worksheet sheet;
        writeList(sheet, numberedEntries(1));
        TitleBlockRecord record = sampleRecord();
        record.LITE = c.litera;
        record.CHEC = c.surname;
        SpreadsheetApplication app;
        DrawFrame(sheet, record, app);
        EXPECT_EQ(text(sheet, "K32"), c.litera);
        const std::vector<SubscriptRun> runs = sheet.subscripts(R(32), 11);
        // the second character, counted from 0 in the sheet's runs
        const std::vector<SubscriptRun> expected = c.subscript ? std::vector<SubscriptRun>{{1, 1}} : std::vector<SubscriptRun>{};
        EXPECT_EQ(runs, expected);
        EXPECT_EQ(sheet.format(R(32), 5).font.size, c.surnameSize);
        EXPECT_EQ(sheet.format(R(31), 5).font.size, 10);
    }
}

// An entry whose rows would cross the end of the first sheet begins the next
// one, below its heading; the rows it leaves stay empty.
TEST(DrawFrame, EntryThatWouldCrossTheSheetEndBeginsTheNext)
{
    ListSheetRows rows = numberedEntries(20);
    rows.push_back(ListSheetRow{"C1, C2, ", "Конденсатор", 5, {}, false});
    rows.push_back(ListSheetRow{"C3, C4, ", {}, 0, {}, false});
    rows.push_back(ListSheetRow{"C5", {}, 0, {}, false});
    Worksheet sheet;
    writeList(sheet, rows);
    SpreadsheetApplication app;
    DrawFrame(sheet, sampleRecord(), app);
    EXPECT_EQ(text(sheet, "D22"), "R20");
    EXPECT_EQ(text(sheet, "D23"), "");
    EXPECT_EQ(text(sheet, "D38"), "C1, C2, ");
    EXPECT_EQ(text(sheet, "F38"), "Конденсатор");
    EXPECT_EQ(text(sheet, "D39"), "C3, C4, ");
    EXPECT_EQ(text(sheet, "F39"), "");
    EXPECT_EQ(text(sheet, "D40"), "C5");
    EXPECT_EQ(text(sheet, "F37"), "Наименование");
    // empty rows at the end of the last sheet keep the list height and lines
    EXPECT_NEAR(sheet.rowHeight(R(60)), sheet.rowHeight(R(38)), 0.75);
    EXPECT_EQ(sheet.lineRightOf(R(60), 3), LineStyle::Medium);
    EXPECT_EQ(sheet.lineBelow(lastOf(60), 7), LineStyle::Thin);
}

// The margin strip's boxes at the standard's millimetres from the frame's
// top on the first sheet, a following one and the change registration
// sheet, the list's rows keeping their heights: a row in which a box ends
// is split, its parts one cell right of the strip.
TEST(DrawFrame, MarginStripBoxesAtTheStandardsMillimetres)
{
    Worksheet sheet;
    writeList(sheet, numberedEntries(22 + 29));
    SpreadsheetApplication app;
    DrawFrame(sheet, sampleRecord(), app, true);
    ASSERT_EQ(text(sheet, "N32"), "4");

    struct Box {
        double top, bottom;
        QString caption;
    };
    const std::vector<Box> lower = {{142, 177, "Подп. и дата"}, {177, 202, "Инв. № дубл."}, {202, 227, "Взам. инв. №"},
                                    {227, 262, "Подп. и дата"}, {262, 287, "Инв. № подл."}};
    std::vector<Box> first = {{0, 60, "Перв. примен."}, {60, 120, "Справ. №"}};
    first.insert(first.end(), lower.begin(), lower.end());
    const auto mm = [](double points) { return points * 25.4 / 72; };
    for (const int k : {1, 2, 4}) {
        SCOPED_TRACE(k);
        const int top = SheetFirstRow(k);
        std::vector<Box> found;
        double at = 0;
        int r = top;
        for (; at < 286; ++r) {
            const CellRange m = sheet.mergeArea(r, 1);
            if (m.top == r && !sheet.displayText(r, 1).isEmpty()) {
                double height = 0;
                for (int q = m.top; q <= m.bottom; ++q)
                    height += sheet.rowHeight(q);
                found.push_back({at, at + mm(height), sheet.displayText(r, 1)});
                EXPECT_EQ(sheet.mergeArea(r, 2), (CellRange{m.top, 2, m.bottom, 2}));
                EXPECT_EQ(sheet.lineBelow(m.bottom, 1), LineStyle::Medium);
            }
            at += mm(sheet.rowHeight(r));
        }
        EXPECT_NEAR(at, 287, 0.3);
        EXPECT_EQ(sheet.displayText(r, 11), "Формат А4"); // the format line follows the frame
        const std::vector<Box> &expected = k == 1 ? first : lower;
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].caption, expected[i].caption);
            EXPECT_NEAR(found[i].top, expected[i].top, 0.3) << found[i].caption.toStdString();
            EXPECT_NEAR(found[i].bottom, expected[i].bottom, 0.3) << found[i].caption.toStdString();
        }
    }
    EXPECT_EQ(sheet.displayText(SheetFirstRow(1), 2), sampleRecord().PERV);
    // A list row split by the strip is one cell right of it, in every column.
    const int split = FirstSheetRow(7);
    ASSERT_EQ(FirstSheetRow(8), split + 2);
    for (const int c : {3, 4, 6, 10, 12})
        EXPECT_EQ(sheet.mergeArea(split, c).bottom, split + 1) << c;
    EXPECT_EQ(sheet.displayText(split, 4), "R5");
}

// With no list (the design was not reachable) the first sheet is drawn all
// the same.
TEST(DrawFrame, DrawsTheFirstSheetOnAnEmptySheet)
{
    Worksheet sheet;
    SpreadsheetApplication app;
    DrawFrame(sheet, sampleRecord(), app);
    EXPECT_EQ(text(sheet, "N32"), "1");
    EXPECT_EQ(text(sheet, "F1"), "");
    EXPECT_EQ(text(sheet, "I28"), "АБВГ.123456.001 ПЭ3");
    EXPECT_EQ(sheet.mergeArea(5, 7).toA1(), "F5:I5");
}

// A name that goes on over the entry's next row is broken at a blank, never
// inside a document designation: the code and "ТУ", "ГОСТ" (or "ГОСТ Р")
// and its number stay on one row.
TEST(FramedRows, DesignationsStayOnOneRow)
{
    struct Case {
        QString name;
        int room; // characters a row takes
        QStringList rows;
    };
    const Case cases[] = {
        {"Микросхема К561ЛА7 бК0.348.006 ТУ", 30, {"Микросхема К561ЛА7", "бК0.348.006 ТУ"}},
        {"Резистор МЛТ-0,25 1,5 кОм ± 5% ОЖ0.467.180 ТУ", 42, {"Резистор МЛТ-0,25 1,5 кОм ± 5%", "ОЖ0.467.180 ТУ"}},
        {"Отчёт о работе по ГОСТ 7.32-2017 в двух частях", 26, {"Отчёт о работе по", "ГОСТ 7.32-2017 в двух", "частях"}},
        {"Резистор 0805 10 кОм ± 1% ГОСТ Р 52733-2007", 33, {"Резистор 0805 10 кОм ± 1%", "ГОСТ Р 52733-2007"}},
        // words that only look alike break as words do
        {"Держатель ТУ-1 корпуса", 12, {"Держатель", "ТУ-1 корпуса"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const TextFits fits = [&c](const QString &text) { return text.size() <= c.room; };
        const ListSheetRows out = FramedRows({ListSheetRow{"R1", c.name, 1, {}, false}}, fits, fits);
        QStringList names;
        for (const ListSheetRow &row : out) {
            if (!row.name.isEmpty())
                names << row.name;
        }
        EXPECT_EQ(names, c.rows);
    }
}

// Every title-block text stays inside its box: smaller where it is too wide,
// broken onto the box's lines where the box has several, and marked where
// even that does not do.
TEST(FitTitleBlock, TextsStayInsideTheirBoxes)
{
    struct Case {
        const char *code;
        QString TitleBlockRecord::*field;
        QString text;
        bool smaller, wrap, fits;
    };
    const Case cases[] = {
        {"DESI", &TitleBlockRecord::DESI, "Иванов", false, false, true},
        // The surnames' 9 pt are below the standard's smallest size already
        // (capitals 2.5 mm): "Константинопольский" is wider than 23 mm, its
        // box has one line, and it is narrowed to fit; a surname that would
        // need less than 60 per cent does not fit.
        {"DESI", &TitleBlockRecord::DESI, "Константинопольский", true, false, true},
        {"DESI", &TitleBlockRecord::DESI, "Константинопольский-Преображенский", false, false, false},
        {"DESD", &TitleBlockRecord::DESD, "20.11.26", true, false, true},
        // the firm's box takes three lines
        {"FIRM", &TitleBlockRecord::FIRM, "Общество с ограниченной ответственностью «Орвик-Электроника»", false,
         true, true},
        {"FIRM", &TitleBlockRecord::FIRM,
         "Общество с ограниченной ответственностью «Научно-производственное объединение "
         "радиоэлектронной аппаратуры специального назначения»",
         false, true, false},
        // a decision's box takes two lines at its own size
        {"ADOC", &TitleBlockRecord::ADOC, "Решение № 1234/56-78 от 12.05.2024 о присвоении литеры О1", false, true,
         true},
        {"OBOZ", &TitleBlockRecord::OBOZ, "АБВГ.123456.001 ПЭ3", false, false, true},
        {"OBOZ", &TitleBlockRecord::OBOZ, "АБВГ.123456.001-01 ПЭ3 (изм. 12 от 01.01.2025)", true, false, true},
    };
    Font font;
    font.name = ListFontName();
    font.italic = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TitleBlockRecord record;
        record.*c.field = c.text;
        const std::vector<FittedTitleText> fitted = FitTitleBlock(record, font);
        ASSERT_FALSE(fitted.empty());
        const FittedTitleText &t = fitted.front();
        EXPECT_EQ(t.code, QString::fromLatin1(c.code));
        const double own = c.field == &TitleBlockRecord::OBOZ ? 20
            : c.field == &TitleBlockRecord::ADOC              ? 11
            : c.field == &TitleBlockRecord::DESD              ? 7
            : c.text.size() > 10 && c.field == &TitleBlockRecord::DESI ? 9
                                                                        : 10;
        EXPECT_EQ(t.points < own, c.smaller) << t.points;
        EXPECT_EQ(t.wrap, c.wrap);
        EXPECT_EQ(t.fits, c.fits);

        // The first sheet carries the size and the breaking; the finding
        // names the field that does not fit.
        Worksheet sheet;
        writeList(sheet, numberedEntries(1));
        SpreadsheetApplication app;
        DrawFrame(sheet, record, app);
        const CellRange box{FirstSheetRow(t.box.top), t.box.left, FirstSheetRow(t.box.bottom), t.box.right};
        EXPECT_EQ(sheet.format(box.top, box.left).font.size, t.points);
        EXPECT_EQ(sheet.format(box.top, box.left).wrap, t.wrap || c.field == &TitleBlockRecord::FIRM);
        // inside its box on the page: shrunk to its one line, or broken onto
        // lines each as wide as the box at most
        if (t.fits && !t.wrap) {
            Font f = font;
            f.size = t.points;
            const double room = PaintedTextMeasure::room(DrawingGridPoints(t.box.left, t.box.right));
            const double width = PaintedTextMeasure(f).width(c.text);
            EXPECT_LE(width, room);
        }
        Findings findings;
        ReportTitleBlock(true, "list.sch", record, findings);
        const bool reported = std::any_of(findings.begin(), findings.end(), [&](const Finding &f) {
            return f.kind == FindingKind::TitleBlockTooLong && f.message.contains(QString::fromLatin1(c.code));
        });
        EXPECT_EQ(reported, !c.fits);
    }
}

// In the drawing font every size becomes the nearest of ГОСТ 2.304's
// heights of capitals below it (2.5, 3.5, 5, 7 mm); a size already below
// 2.5 mm stays as the title block set it.
TEST(DrawingFont, HeightsFromTheStandardsSeries)
{
    Worksheet sheet;
    const double sizes[] = {20, 14, 12, 11, 10, 7};
    for (int k = 0; k < 6; ++k) {
        sheet.setValue(1, k + 1, "Т");
        sheet.setFontSize(CellRange::cell(1, k + 1), sizes[k]);
    }
    UseDrawingFont(sheet);
    UseDrawingFontHeights(sheet);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(sizes[k]);
        const Font &font = sheet.format(1, k + 1).font;
        EXPECT_EQ(font.name, kDrawingFontName);
        Font before = font;
        before.size = sizes[k];
        const double was = PaintedTextMeasure(before).capHeight() * 25.4 / 72;
        const double now = PaintedTextMeasure(font).capHeight() * 25.4 / 72;
        if (was < 2.5) {
            EXPECT_EQ(font.size, sizes[k]);
            continue;
        }
        double expected = 2.5;
        for (const double h : {3.5, 5.0, 7.0}) {
            if (h <= was + 1e-6)
                expected = h;
        }
        EXPECT_NEAR(now, expected, 0.05) << font.size;
    }
}
