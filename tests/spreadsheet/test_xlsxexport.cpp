#include "samplesheet.h"

#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsxexport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace perechen {
namespace {

// The file as an independent reader (openpyxl) sees it.
QJsonObject readBack(const QString &path)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(PERECHEN_TEST_DATA "/read_xlsx.py"), path});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonDocument doc = QJsonDocument::fromJson(py.readAllStandardOutput());
    EXPECT_TRUE(doc.isObject());
    return doc.object();
}

class XlsxExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        test::buildTwoSheetList(book.activeSheet());
        path = dir.filePath(QStringLiteral("list.xlsx"));
        writeXlsx(book, path);
        file = readBack(path);
        ASSERT_FALSE(file.isEmpty());
    }
    QJsonObject cell(const char *a1) const { return file["cells"].toObject()[QString::fromUtf8(a1)].toObject(); }

    QTemporaryDir dir;
    Workbook book;
    QString path;
    QJsonObject file;
};

TEST_F(XlsxExportTest, ValuesAndMergesReadBack)
{
    EXPECT_EQ(file["title"].toString(), "Лист1");
    EXPECT_EQ(cell("C1")["value"].toString(), "Зона");
    EXPECT_EQ(cell("G1")["value"].toString(), "Наименование");
    EXPECT_EQ(cell("G3")["value"].toString(), "Резистор С2-33Н-0,25-2 кОм ±5%");
    EXPECT_EQ(cell("L3")["value"].toDouble(), 3);
    EXPECT_EQ(cell("L38")["value"].toDouble(), 2);
    EXPECT_EQ(cell("L36")["value"].toString(), "Формат А4");
    EXPECT_TRUE(cell("E3")["value"].isNull());

    QStringList expected;
    for (const CellRange &m : book.activeSheet().merges())
        expected << m.toA1();
    expected.sort();
    QStringList merges;
    for (const auto &m : file["merges"].toArray())
        merges << m.toString();
    EXPECT_EQ(merges, expected);
    EXPECT_TRUE(merges.contains("G38:K38"));
    EXPECT_TRUE(merges.contains("J67:N69"));
}

TEST_F(XlsxExportTest, FormatsAndLinesReadBack)
{
    struct Case {
        const char *cell;
        const char *horizontal;
        int rotation;
        double size;
        const char *top;
        const char *bottom;
    } cases[] = {
        {"C1", "center", 90, 12, "thin", "thin"},
        {"A26", "center", 90, 10, "thin", "thin"}, // a merge's first cell carries its outer lines
        {"G3", "left", 0, 11, "hair", "hair"},
        {"G23", "left", 0, 11, "hair", "thin"},
        {"J24", "center", 0, 20, "thin", "thin"},
        {"L36", "right", 0, 10, "thin", ""}, // the next frame's top is on the next page
        {"D40", "center", 0, 11, "hair", "hair"},
        {"C37", "center", 90, 12, "thin", "thin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        const QJsonObject o = cell(c.cell);
        EXPECT_EQ(o["align"].toObject()["horizontal"].toString(), QString::fromUtf8(c.horizontal));
        EXPECT_EQ(o["align"].toObject()["vertical"].toString(), "center");
        EXPECT_EQ(o["align"].toObject()["rotation"].toInt(), c.rotation);
        EXPECT_EQ(o["font"].toObject()["size"].toDouble(), c.size);
        EXPECT_EQ(o["font"].toObject()["name"].toString(), "Arial Cyr");
        EXPECT_TRUE(o["font"].toObject()["italic"].toBool());
        EXPECT_EQ(o["border"].toObject()["top"].toString(), QString::fromUtf8(c.top));
        EXPECT_EQ(o["border"].toObject()["bottom"].toString(), QString::fromUtf8(c.bottom));
    }
    EXPECT_EQ(cell("C3")["border"].toObject()["left"].toString(), "thin");
    EXPECT_EQ(cell("O3")["border"].toObject()["right"].toString(), "thin");
    EXPECT_EQ(cell("M3")["font"].toObject()["color"].toString(), "FFFFFF");
    EXPECT_EQ(file["rich"].toObject()["О1"].toArray(), QJsonArray({QJsonArray{1, 1}}));
}

TEST_F(XlsxExportTest, SizesAndPageSetUpReadBack)
{
    const Worksheet &s = book.activeSheet();
    // The file keeps widths with the spreadsheet's padding: what must agree
    // is the width in pixels, 7 to a character.
    const QJsonObject widths = file["widths"].toObject();
    for (int c = 1; c <= 15; ++c) {
        SCOPED_TRACE(c);
        const double stored = widths[columnName(c)].toDouble();
        EXPECT_NEAR(std::round(stored * 7) * 0.75, columnWidthPoints(s.columnWidth(c)), 1e-9);
    }
    const QJsonObject heights = file["heights"].toObject();
    for (int r : {1, 2, 23, 24, 36, 37, 38, 66, 67, 70}) {
        SCOPED_TRACE(r);
        const double h = heights.contains(QString::number(r)) ? heights[QString::number(r)].toDouble() : 26;
        EXPECT_EQ(h, s.rowHeight(r));
    }
    EXPECT_EQ(file["print_area"].toString(), "$A:$O");
    EXPECT_EQ(file["margins"].toArray(), QJsonArray({0, 0, 0, 0}));
    EXPECT_EQ(file["centered"].toArray(), QJsonArray({true, true}));
    EXPECT_EQ(file["orientation"].toString(), "portrait");
    EXPECT_EQ(file["paper"].toString(), "9");
    // The breaks after each drawing sheet; the scale is the one the pages
    // were laid out at, so the spreadsheet cuts them at the same rows.
    EXPECT_EQ(file["row_breaks"].toArray(), QJsonArray({36, 70}));
    EXPECT_EQ(file["scale"].toInt(), int(std::floor(layoutPages(s).scale * 100 + 1e-6)));
    EXPECT_LT(file["scale"].toInt(), 100);
    EXPECT_EQ(file["freeze"].toString(), "A2");
    EXPECT_FALSE(file["show_zeros"].toBool());
    EXPECT_EQ(file["zoom"].toInt(), 100);
}

TEST(XlsxExport, AFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    QTemporaryDir dir;
    Workbook book;
    book.activeSheet().setValue(1, 1, "x");
    const QString path = dir.filePath(QStringLiteral("missing/list.xlsx"));
    EXPECT_THROW(writeXlsx(book, path), ExportError);
    EXPECT_FALSE(QFile::exists(path));
    // An existing file survives a failed write whole.
    const QString existing = dir.filePath(QStringLiteral("list.xlsx"));
    writeXlsx(book, existing);
    const QByteArray before = [&] { QFile f(existing); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    Workbook bad;
    bad.activeSheet().setValue(1, 1, QString(40000, u'x')); // longer than a cell may hold
    EXPECT_THROW(writeXlsx(bad, existing), ExportError);
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
} // namespace perechen
