#include "samplesheet.h"

#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsxexport.h"
#include "spreadsheet/zippart.h"

#include <QCryptographicHash>
#include <QDir>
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

// The texts of merged cells are counted once among the shared strings, as
// many as the sheet has cells of text.
TEST_F(XlsxExportTest, SharedStringsCountTheTextCells)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray sheet, strings;
    for (const auto &[name, bytes] : readZipEntries(f.readAll())) {
        if (name == "xl/worksheets/sheet1.xml")
            sheet = bytes;
        else if (name == "xl/sharedStrings.xml")
            strings = bytes;
    }
    const qsizetype textCells = sheet.count(R"( t="s">)");
    EXPECT_GT(textCells, 20);
    EXPECT_TRUE(strings.contains(QByteArray(R"( count=")") + QByteArray::number(textCells) + '"'))
        << strings.left(200).toStdString();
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
        {"G23", "left", 0, 11, "hair", "medium"}, // the title block's top is a main line
        {"J24", "center", 0, 20, "medium", "thin"},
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
    // is the width in pixels, 7 to a character, a digit of the default font.
    const QJsonObject font = file["default_font"].toObject();
    EXPECT_EQ(font["name"].toString(), kWorkbookDefaultFont.name);
    EXPECT_EQ(font["size"].toDouble(), kWorkbookDefaultFont.size);
    const QJsonObject widths = file["widths"].toObject();
    for (int c = 1; c <= 15; ++c) {
        SCOPED_TRACE(c);
        const double stored = widths[columnName(c)].toDouble();
        EXPECT_NEAR(std::round(stored * 7) * 0.75, columnWidthPoints(s.columnWidth(c)), 1e-9);
    }
    const QJsonObject heights = file["heights"].toObject();
    for (int r : {1, 2, 23, 24, 36, 37, 38, 66, 67, 70}) {
        SCOPED_TRACE(r);
        const double h = heights.contains(QString::number(r)) ? heights[QString::number(r)].toDouble() : 25;
        EXPECT_EQ(h, s.rowHeight(r));
    }
    EXPECT_EQ(file["print_area"].toString(), "$A:$O");
    EXPECT_EQ(file["margins"].toArray(), QJsonArray({0, 0, 0, 0}));
    EXPECT_EQ(file["centered"].toArray(), QJsonArray({true, true}));
    EXPECT_EQ(file["orientation"].toString(), "portrait");
    EXPECT_EQ(file["paper"].toString(), "9");
    // The breaks after each drawing sheet, and the sheet's own zoom: nothing
    // is shrunk to fit.
    EXPECT_EQ(file["row_breaks"].toArray(), QJsonArray({36, 70}));
    EXPECT_EQ(file["scale"].toInt() == 0 ? 100 : file["scale"].toInt(), 100); // not written: 100
    EXPECT_EQ(file["freeze"].toString(), "A2");
    EXPECT_FALSE(file["show_zeros"].toBool());
    EXPECT_EQ(file["zoom"].toInt(), 100);
}

// The sheet opens in page break preview, and every text of several lines
// wraps, as the heading's "Поз.\nобозна-\nчение" must.
TEST_F(XlsxExportTest, ViewAndLineBreaksReadBack)
{
    EXPECT_EQ(file["view"].toString(), "pageBreakPreview");
    QStringList multiLine;
    const QJsonObject cells = file["cells"].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        if (!o["value"].toString().contains(u'\n'))
            continue;
        multiLine << it.key();
        EXPECT_TRUE(o["align"].toObject()["wrap"].toBool()) << it.key().toStdString();
    }
    multiLine.sort();
    EXPECT_EQ(multiLine, (QStringList{"D1", "D37"}));
    EXPECT_FALSE(cell("G1")["align"].toObject()["wrap"].toBool()); // one line stays unwrapped
}

// The same sheet written in normal view and in page break preview, with
// `extraRows` rows of varied values under its four.
std::pair<QString, QString> writeInBothViews(const QTemporaryDir &dir, int extraRows)
{
    const auto write = [&](SheetView view, const QString &name) {
        Workbook book;
        Worksheet &s = book.activeSheet();
        s.setValue(1, 1, "Поз.\nобозна-\nчение");
        s.setValue(2, 1, "C1\nC2");
        s.setSubscript(2, 1, 1, 1);
        s.setValue(3, 1, "one line");
        s.setWrapText(CellRange::cell(4, 1), true);
        s.setValue(4, 1, "wrapped by its format");
        for (int r = 5; r < 5 + extraRows; ++r) {
            s.setValue(r, 1, QStringLiteral("R%1").arg(r * 7919 % 100003));
            s.setValue(r, 2, double(r) * 1.37);
            s.setValue(r, 3, r % 5 == 0 ? QStringLiteral("пять") : QString());
        }
        s.window().view = view;
        s.window().frozenRows = 1;
        const QString path = dir.filePath(name);
        writeXlsx(book, path);
        return path;
    };
    return {write(SheetView::Normal, "normal.xlsx"), write(SheetView::PageBreakPreview, "preview.xlsx")};
}

// A rich text of several lines wraps in page break preview too.
TEST(XlsxExport, PageBreakPreviewReadsBack)
{
    QTemporaryDir dir;
    const auto [normal, preview] = writeInBothViews(dir, 0);
    const QJsonObject n = readBack(normal);
    const QJsonObject p = readBack(preview);
    EXPECT_EQ(n["view"].toString(), "normal");
    EXPECT_EQ(p["view"].toString(), "pageBreakPreview");
    const QJsonObject cells = p["cells"].toObject();
    for (const char *a1 : {"A1", "A2", "A4"})
        EXPECT_TRUE(cells[a1].toObject()["align"].toObject()["wrap"].toBool()) << a1;
    EXPECT_FALSE(cells["A3"].toObject()["align"].toObject()["wrap"].toBool());
    EXPECT_EQ(p["freeze"].toString(), "A2");
}

// The view is set inside the package libxlsxwriter wrote: the two files
// differ in that one attribute, and every other part of the package keeps
// its bytes. A sheet of many rows is compressed in many blocks, of which
// only those near the view are made anew: its bytes and CRC must still come
// out right.
class PageBreakPreview : public ::testing::TestWithParam<int> {};

TEST_P(PageBreakPreview, ChangesOnlyTheSheetView)
{
    QTemporaryDir dir;
    const auto [normal, preview] = writeInBothViews(dir, GetParam());
    // No temporary of the writer is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"normal.xlsx", "preview.xlsx"}));

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
assert [i.filename for i in a.infolist()] == [i.filename for i in b.infolist()], "entries differ"
for i, j in zip(a.infolist(), b.infolist()):
    if i.filename == "docProps/core.xml":
        continue  # holds the time of writing
    x, y = a.read(i), b.read(j)
    if i.filename == "xl/worksheets/sheet1.xml":
        x = x.replace(b"<sheetView ", b'<sheetView view="pageBreakPreview" ', 1)
        assert x == y, "sheet view: " + y[:400].decode()
    else:
        assert x == y, i.filename
        raw = lambda e: (e.CRC, e.compress_size, e.compress_type)
        assert raw(i) == raw(j), i.filename
    assert j.date_time == i.date_time, i.filename
print("same")
)"), normal, preview});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "same") << py.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, PageBreakPreview, ::testing::Values(0, 20000));

// The package's entries as Python's zipfile reads them: the same names in
// the same order and the same bytes, for a sheet of many deflate blocks of
// which the view's insertion made some anew. A byte changed in the sheet's
// compressed data, or a package cut short, is refused.
TEST(XlsxExport, EntriesReadAsZipfileReadsThem)
{
    QTemporaryDir dir;
    const QString preview = writeInBothViews(dir, 20000).second;
    QFile file(preview);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray package = file.readAll();
    QStringList ours;
    for (const auto &[name, bytes] : readZipEntries(package))
        ours << QString::fromUtf8(name) + ' '
                    + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import hashlib, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, hashlib.sha256(z.read(i)).hexdigest())
)"), preview});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(ours, QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts));
    EXPECT_TRUE(ours.join('\n').contains(QStringLiteral("xl/worksheets/sheet1.xml ")));

    // The sheet is by far the largest entry: the middle of the package is
    // inside its compressed data.
    QByteArray damaged = package;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
    EXPECT_THROW(readZipEntries(damaged), ExportError);
    EXPECT_THROW(readZipEntries(package.left(package.size() - 30)), ExportError);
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
