#include "samplesheet.h"

#include "spreadsheet/pagepainter.h"
#include "spreadsheet/xlsxexport.h"

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace perechen {
namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

constexpr double kA4Height = 841.8897637795; // points

TEST(PageLayoutTest, RowsAndColumnsFallOnPages)
{
    struct Case {
        const char *name;
        int rows;
        double rowHeight;
        double columnWidth; // of 5 columns
        std::vector<int> breaks;
        double topMargin;
        std::vector<std::array<int, 4>> pages; // first row, last row, first column, last column
    } cases[] = {
        // 841.89 / 26 = 32.4 rows to a page.
        {"automatic", 40, 26, 10, {}, 0, {{1, 32, 1, 5}, {33, 40, 1, 5}}},
        {"margin", 40, 26, 10, {}, 72, {{1, 29, 1, 5}, {30, 40, 1, 5}}},
        {"manual break", 40, 26, 10, {10}, 0, {{1, 9, 1, 5}, {10, 40, 1, 5}}},
        // Five columns of 100 characters are wider than A4: down, then over.
        {"wide", 40, 26, 100, {}, 0, {{1, 32, 1, 1}, {33, 40, 1, 1}, {1, 32, 2, 2}, {33, 40, 2, 2}, {1, 32, 3, 3},
                                      {33, 40, 3, 3}, {1, 32, 4, 4}, {33, 40, 4, 4}, {1, 32, 5, 5}, {33, 40, 5, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Worksheet s;
        s.setRowHeight(CellRange::all(), c.rowHeight);
        for (int col = 1; col <= 5; ++col)
            s.setColumnWidth(col, c.columnWidth);
        s.setValue(c.rows, 5, "end");
        for (int b : c.breaks)
            s.addPageBreak(b);
        s.pageSetup().leftMargin = s.pageSetup().rightMargin = 0;
        s.pageSetup().topMargin = c.topMargin;
        s.pageSetup().bottomMargin = 0;
        const PageLayout layout = layoutPages(s);
        EXPECT_EQ(layout.scale, 1.0);
        std::vector<std::array<int, 4>> pages;
        for (const auto &p : layout.pages)
            pages.push_back({p.firstRow, p.lastRow, p.firstColumn, p.lastColumn});
        EXPECT_EQ(pages, c.pages);
    }
}

// Rows between manual breaks that are taller than the page are never shrunk
// to fit: the zoom holds and the rest goes on to a page of its own.
TEST(PageLayoutTest, NothingIsShrunkToFit)
{
    Worksheet s;
    test::buildTwoSheetList(s);
    ASSERT_EQ(layoutPages(s).pages.size(), 2u);
    s.setRowHeight(CellRange{37, 1, 66, kMaxColumns}, 26.5); // the second sheet now taller than A4
    const PageLayout layout = layoutPages(s);
    EXPECT_EQ(layout.scale, 1.0);
    ASSERT_EQ(layout.pages.size(), 3u);
    EXPECT_EQ(layout.pages[0].lastRow, 36);
    EXPECT_EQ(layout.pages[1].firstRow, 37);
    EXPECT_LT(layout.pages[1].lastRow, 70);
    EXPECT_EQ(layout.pages[2].lastRow, 70);
    EXPECT_EQ(layout.pages[1].lastColumn, 15); // the print area $A:$O
}

TEST(PageLayoutTest, ColumnWidthsConvertAsTheSpreadsheetDoes)
{
    // Pixels at 7 to a character plus 5 of padding, 3/4 of a point each.
    EXPECT_DOUBLE_EQ(columnWidthPoints(8.43), 48);
    EXPECT_DOUBLE_EQ(columnWidthPoints(3), 19.5);
    EXPECT_DOUBLE_EQ(columnWidthPoints(28.4), 153);
    EXPECT_DOUBLE_EQ(columnWidthPoints(0.5), 4.5);
    EXPECT_DOUBLE_EQ(columnWidthPoints(0), 0);
    EXPECT_EQ(screenFontFamily("Arial Cyr"), "Liberation Sans");
    EXPECT_EQ(screenFontFamily("MS Sans Serif"), "Liberation Sans");
    EXPECT_EQ(screenFontFamily("DejaVu Sans"), "DejaVu Sans");
}

// The written workbook's widths count digits of its default font: measured
// unrounded at 96 to the inch, as LibreOffice does, its widest digit must be
// the 7 pixels the widths above are made of, which Excel rounds it to.
TEST(PageLayoutTest, TheWorkbookDefaultFontHasDigitsOfSevenPixels)
{
    QRawFont raw = QRawFont::fromFont(QFont(screenFontFamily(kWorkbookDefaultFont.name)));
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), screenFontFamily(kWorkbookDefaultFont.name));
    raw.setPixelSize(kWorkbookDefaultFont.size * 96 / 72);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("0123456789"));
    ASSERT_EQ(glyphs.size(), 10);
    double widest = 0;
    for (const QPointF &advance : raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics))
        widest = std::max(widest, advance.x());
    EXPECT_NEAR(widest, 7, 0.01);
}

class PdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        test::buildTwoSheetList(sheet);
        pdf = dir.filePath(QStringLiteral("list.pdf"));
        writePdf(sheet, pdf);
    }
    QTemporaryDir dir;
    Worksheet sheet;
    QString pdf;
};

TEST_F(PdfTest, HasOneA4PagePerDrawingSheetWithTheTexts)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))))
        << info.toStdString();
    const QString first = run(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", pdf, "-"});
    const QString second = run(QStringLiteral("pdftotext"), {"-f", "2", "-l", "2", pdf, "-"});
    for (const char *text : {"Наименование", "Резистор С2-33Н-0,25-22 кОм ±5%", "Формат А4"}) {
        EXPECT_TRUE(first.contains(QString::fromUtf8(text))) << text;
        EXPECT_TRUE(second.contains(QString::fromUtf8(text))) << text;
    }
    // The first sheet holds 22 list rows, the second 29.
    EXPECT_TRUE(first.contains(QStringLiteral("R22")));
    EXPECT_FALSE(first.contains(QStringLiteral("R23")));
    EXPECT_TRUE(second.contains(QStringLiteral("R29")));
}

TEST_F(PdfTest, HairlinesAreFinerThanThinLines)
{
    const int dpi = 300;
    run(QStringLiteral("pdftoppm"), {"-png", "-gray", "-r", QString::number(dpi), "-f", "1", "-l", "1", pdf,
                                     dir.filePath(QStringLiteral("page"))});
    QImage page(dir.filePath(QStringLiteral("page-1.png")));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_Grayscale8);

    // Where the rows' lower lines fall on paper, from the layout.
    const PageLayout layout = layoutPages(sheet);
    double sheetHeight = 0;
    for (int r = 1; r <= 36; ++r)
        sheetHeight += sheet.rowHeight(r);
    double sheetWidth = 0;
    for (int c = 1; c <= 15; ++c)
        sheetWidth += columnWidthPoints(sheet.columnWidth(c));
    const double y0 = (kA4Height - sheetHeight * layout.scale) / 2;
    const double x0 = (595.2755905512 - sheetWidth * layout.scale) / 2;
    double noteColumn = 0; // column N: inside the empty note boxes
    for (int c = 1; c <= 13; ++c)
        noteColumn += columnWidthPoints(sheet.columnWidth(c));
    const double px = dpi / 72.0;
    // The ink across a line: the darkness summed over a strip around it.
    auto ink = [&](int rowAbove) {
        double y = 0;
        for (int r = 1; r <= rowAbove; ++r)
            y += sheet.rowHeight(r);
        const int cy = int(std::lround((y0 + y * layout.scale) * px));
        const int xFrom = int((x0 + (noteColumn + 3) * layout.scale) * px);
        double sum = 0;
        for (int x = xFrom; x < xFrom + 20; ++x) {
            for (int dy = -6; dy <= 6; ++dy)
                sum += 255 - qGray(page.pixel(x, cy + dy));
        }
        return sum / 20;
    };
    const double thin = ink(1); // under the heading
    const double hair = ink(2); // between list rows
    const double none = ink(36); // under the format line: the next sheet's frame is not on this page
    EXPECT_GT(hair, 40);         // visible
    EXPECT_GT(thin, 2 * hair);   // and visibly finer than a thin line
    EXPECT_LT(none, hair / 4);
}

// The darkness of a rectangle of the page, in points, rendered at 100 dpi.
double inkIn(const QString &pdf, const QString &dir, const QRectF &points)
{
    run(QStringLiteral("pdftoppm"), {"-png", "-gray", "-r", "100", "-f", "1", "-l", "1", pdf, dir + "/ink"});
    const QImage page = QImage(dir + "/ink-1.png").convertToFormat(QImage::Format_Grayscale8);
    const QRect px = QRectF(points.topLeft() * 100 / 72, points.size() * 100 / 72).toRect();
    double sum = 0;
    for (int y = px.top(); y <= px.bottom(); ++y) {
        for (int x = px.left(); x <= px.right(); ++x)
            sum += 255 - qGray(page.pixel(x, y));
    }
    return sum;
}

TEST(PdfWriting, LongTextRunsOnOverEmptyNeighboursOnly)
{
    QTemporaryDir dir;
    Worksheet s;
    s.pageSetup().leftMargin = s.pageSetup().topMargin = 0;
    s.setColumnWidth(1, 5);
    s.setColumnWidth(2, 30);
    const QString text(30, u'W');
    s.setValue(1, 1, text);
    s.setValue(2, 1, text);
    s.setValue(2, 2, "x");
    s.setValue(3, 1, text);
    s.setWrapText(CellRange::cell(3, 1), true); // wrapped text keeps to its cell
    const QString pdf = dir.filePath(QStringLiteral("spill.pdf"));
    writePdf(s, pdf);
    const double a = columnWidthPoints(5);
    const double h = Worksheet::kDefaultRowHeight;
    // The right half of column B in each row.
    auto rightOfB = [&](int row) {
        return inkIn(pdf, dir.path(), QRectF(a + columnWidthPoints(30) / 2, h * (row - 1) + 2,
                                             columnWidthPoints(30) / 2 - 2, h - 4));
    };
    EXPECT_GT(rightOfB(1), 2000);
    EXPECT_EQ(rightOfB(2), 0);
    EXPECT_EQ(rightOfB(3), 0);
}

TEST(PdfWriting, AFolderThatIsNotThereIsReported)
{
    QTemporaryDir dir;
    Worksheet s;
    s.setValue(1, 1, "x");
    EXPECT_THROW(writePdf(s, dir.filePath(QStringLiteral("missing/list.pdf"))), ExportError);
}

// The quick answer of the text measure never says "fits" where the shaped
// width says otherwise, and it does say so well inside the box.
TEST(PaintedTextMeasureTest, TheQuickAnswerNeverContradictsTheMeasuredWidth)
{
    Font font;
    font.name = QStringLiteral("Arial Cyr");
    font.size = 11;
    font.italic = true;
    const PaintedTextMeasure measure(font);
    const QString texts[] = {
        QStringLiteral("Резистор 0805 10 кОм ± 5%"),
        QStringLiteral(" B379415104K060 (0805 X7R 0,1 мкФ 50 В ± 10% ) EPCOS"),
        QStringLiteral("AVAVAVAV To Ty Wa Yo LT"), // kerning pairs
        QStringLiteral("Микросхема SN74HC00D — №1"), // characters beyond the quick table
        QStringLiteral("WWWWWWWWWWWWWWWWWWWW"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const double width = measure.width(text);
        ASSERT_GT(width, 0);
        for (double factor = 0.80; factor <= 1.30; factor += 0.01) {
            const double room = width * factor;
            if (measure.surelyFits(text, room)) {
                EXPECT_LT(width, room) << factor;
            }
        }
        if (!text.contains(u'—')) {
            EXPECT_TRUE(measure.surelyFits(text, width * 1.3));
        }
    }
    EXPECT_EQ(PaintedTextMeasure::room(100), 97);
}

} // namespace
} // namespace perechen
