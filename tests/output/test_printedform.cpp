// The printed list as the standards inspector sees it: `perechen export` run
// as a program, its PDF rendered and its lines measured in millimetres, its
// workbook read back.

#include "testdesign.h"

#include "../recordingmessages.h"
#include "store/docstore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace perechen::testing;

namespace {

const QString kPerechen = QStringLiteral(PERECHEN_BIN_DIR "/perechen");

QString run(const QString &program, const QStringList &arguments, int *status = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(600000)) << program.toStdString();
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// Writes a design of `parts` and exports it; answers the workbook's path.
QString exportDesign(const QTemporaryDir &dir, const QString &name, const std::vector<TestPart> &parts,
                     const QStringList &options = {}, bool pdf = true)
{
    const QString base = dir.filePath(name);
    QFile design(base + ".sch");
    EXPECT_TRUE(design.open(QIODevice::WriteOnly));
    design.write(designText(parts));
    design.close();
    QStringList arguments{"export", base + ".sch", "-o", base + ".xlsx"};
    if (pdf)
        arguments << "--pdf" << base + ".pdf";
    int status = -1;
    const QString said = run(kPerechen, arguments + options, &status);
    EXPECT_EQ(status, 0) << said.toStdString();
    return base + ".xlsx";
}

// One rendered page: 300 dots to the inch, grey.
struct Page {
    QImage image;
    static constexpr double kDotsPerMm = 300 / 25.4;

    static Page render(const QString &pdf, int number, const QString &prefix)
    {
        run(QStringLiteral("pdftoppm"), {"-gray", "-png", "-r", "300", "-singlefile", "-f", QString::number(number),
                                         "-l", QString::number(number), pdf, prefix});
        return {QImage(prefix + ".png").convertToFormat(QImage::Format_Grayscale8)};
    }

    bool dark(int x, int y) const { return qGray(image.pixel(x, y)) < 200; }

    // The centres, in millimetres from the paper's edge, of the lines that
    // cross the whole band from `from` to `to` (millimetres across the lines'
    // direction, between `lo` and `hi` along the band). Texts never ink a
    // whole band, so only lines are found.
    std::vector<double> lines(bool vertical, double from, double to, double lo = 0, double hi = 297) const
    {
        const int limit = vertical ? image.width() : image.height();
        const int a0 = std::max(0, int(std::lround(lo * kDotsPerMm)));
        const int a1 = std::min(limit - 1, int(std::lround(hi * kDotsPerMm)));
        const int b0 = int(std::lround(from * kDotsPerMm));
        const int b1 = int(std::lround(to * kDotsPerMm));
        std::vector<double> centres;
        int runStart = -1;
        for (int a = a0; a <= a1 + 1; ++a) {
            bool line = a <= a1;
            for (int b = b0; line && b <= b1; ++b)
                line = vertical ? dark(a, b) : dark(b, a);
            if (line && runStart < 0)
                runStart = a;
            if (!line && runStart >= 0) {
                centres.push_back((runStart + a) / 2.0 / kDotsPerMm);
                runStart = -1;
            }
        }
        return centres;
    }
    // The width in millimetres of the line at `at` (millimetres across it),
    // from the ink within a millimetre of it, averaged from `from` to `to`
    // along it: anti-aliased edges count with their share.
    double width(bool vertical, double at, double from, double to) const
    {
        const int c0 = int(std::lround((at - 1) * kDotsPerMm));
        const int c1 = int(std::lround((at + 1) * kDotsPerMm));
        const int a0 = int(std::lround(from * kDotsPerMm));
        const int a1 = int(std::lround(to * kDotsPerMm));
        double ink = 0;
        for (int a = a0; a <= a1; ++a) {
            for (int c = c0; c <= c1; ++c)
                ink += (255 - qGray(vertical ? image.pixel(c, a) : image.pixel(a, c))) / 255.0;
        }
        return ink / (a1 - a0 + 1) / kDotsPerMm;
    }
    // Vertical lines crossing the band of rows from y0 to y1 millimetres.
    std::vector<double> verticals(double y0, double y1) const { return lines(true, y0, y1, 0, 210); }
    // Horizontal lines crossing the band of columns from x0 to x1, between y0 and y1.
    std::vector<double> horizontals(double x0, double x1, double y0 = 0, double y1 = 297) const
    {
        return lines(false, x0, x1, y0, y1);
    }
};

std::string show(const std::vector<double> &v)
{
    std::string s;
    for (const double x : v)
        s += QString::number(x, 'f', 2).toStdString() + " ";
    return s;
}

void expectAt(const std::vector<double> &found, const std::vector<double> &expected, const char *what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(found.size(), expected.size()) << "found " << show(found) << "\nexpected " << show(expected);
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(found[i], expected[i], 0.3) << "line " << i << ": found " << show(found);
}

// The standard's measures, in millimetres on the A4 paper.
constexpr double kFrameTop = 5, kFrameBottom = 292, kFrameLeft = 20, kFrameRight = 205;
constexpr double kHeadingBottom = kFrameTop + 15;
constexpr double kStripLeft = 8, kStripCaption = 13;
// The list's columns: zone (at most 8) and name 110 together, designators 20,
// quantity 10, note 45.
const std::vector<double> kListColumns{kFrameLeft, 27, 47, 150, 160, kFrameRight};
// Form 2: Изм. 7, Лист 10, № докум. 23, Подп. 15, Дата 10, then 70, then
// Лит. 15, Лист 15, Листов 20.
constexpr double kChange[] = {kFrameLeft, 27, 37, 60, 75, 85};
// The additional boxes above the first title block keep their 100 points.
constexpr double kAdditionalBoxes = 100 * 25.4 / 72;

// A main line (ГОСТ 2.303: the frame, the boxes of the title blocks and of
// the margin strip, the list's heading and columns) is 0.5 to 0.8 mm wide,
// a thin one 0.25 to 0.3 mm. The renderer puts a line's edges on whole
// dots, so a width is measured to a dot (0.085 mm) either way.
enum class Weight { Main, Thin };
struct LineAt {
    const char *what;
    bool vertical;
    double at, from, to; // millimetres: across the line, then the stretch along it measured
    Weight weight;
};

void expectWeights(const Page &page, std::initializer_list<LineAt> lines)
{
    for (const LineAt &l : lines) {
        const double w = page.width(l.vertical, l.at, l.from, l.to);
        constexpr double dot = 1 / Page::kDotsPerMm;
        if (l.weight == Weight::Main) {
            EXPECT_GE(w, 0.5 - dot) << l.what;
            EXPECT_LE(w, 0.8 + dot) << l.what;
        } else {
            EXPECT_GE(w, 0.25 - dot) << l.what;
            EXPECT_LE(w, 0.3 + dot) << l.what;
        }
    }
}

std::vector<double> listRowLines(double top, double bottom, int rows)
{
    std::vector<double> y;
    for (int k = 0; k <= rows; ++k)
        y.push_back(top + (bottom - top) * k / rows);
    return y;
}

std::vector<double> operator+(std::vector<double> a, const std::vector<double> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The margin strip, 12 mm wide: on the first sheet "Перв. примен." and
// "Справ. №" 60 mm each from the frame's top; on every sheet the boxes from
// "Подп. и дата" down to "Инв. № подл." 35, 25, 25, 35 and 25 mm to the
// frame's foot. Both its columns cross every box.
void measureStrip(const Page &page, bool first)
{
    std::vector<double> edges;
    if (first)
        edges = {kFrameTop, kFrameTop + 60, kFrameTop + 120};
    for (const double up : {145, 110, 85, 60, 25, 0})
        edges.push_back(kFrameBottom - up);
    expectAt(page.horizontals(9, 12), edges, "margin strip, captions");
    expectAt(page.horizontals(14, 19), edges, "margin strip, fields");
    const double box = kFrameBottom - 110 - 12.5; // inside "Инв. № дубл."
    expectAt(page.lines(true, box - 2, box + 2, 0, 22), {kStripLeft, kStripCaption, kFrameLeft}, "margin strip, columns");
}

// The lines of a first sheet (22 list rows, the spacer included) and of a
// following one (29), measured on a rendered page.
void measureFirstSheet(const Page &page, const std::vector<double> &columns = kListColumns)
{
    const double titleTop = kFrameBottom - 40;
    const double listBottom = titleTop - kAdditionalBoxes;
    const double row = (listBottom - kHeadingBottom) / 22;
    ASSERT_GE(row, 8.0);
    const double row10 = kHeadingBottom + 8 * row;
    expectAt(page.verticals(row10 + 1, row10 + row - 1),
             std::vector<double>{kStripLeft, kStripCaption} + columns, "columns of a list row");
    // Rows of the title block, 5 mm each: the change entry, a signature row
    // beside the litera and sheet boxes, a signature row beside the firm.
    expectAt(page.verticals(titleTop + 5.5, titleTop + 9.5),
             std::vector<double>{kStripLeft, kStripCaption} + std::vector<double>(std::begin(kChange), std::end(kChange))
                 + std::vector<double>{kFrameRight},
             "title block, change entry");
    expectAt(page.verticals(titleTop + 20.5, titleTop + 24.5),
             {kStripLeft, kStripCaption, kFrameLeft, 37, 60, 75, 85, 155, 170, 185, kFrameRight},
             "title block, litera and sheets");
    expectAt(page.verticals(titleTop + 25.5, titleTop + 29.5),
             {kStripLeft, kStripCaption, kFrameLeft, 37, 60, 75, 85, 155, kFrameRight}, "title block, firm");
    // Down the designator column: frame, heading, the list rows filling the
    // frame to the additional boxes, whose inner lines stop short of it, and
    // the title block's eight rows.
    expectAt(page.horizontals(30, 45),
             std::vector<double>{kFrameTop} + listRowLines(kHeadingBottom, listBottom, 22)
                 + listRowLines(titleTop, kFrameBottom, 8),
             "rows");
    // Down the litera box: the title block's 40 mm, its captions and values.
    expectAt(page.horizontals(157, 168, titleTop - 1, 297), {titleTop, titleTop + 15, titleTop + 20, titleTop + 25,
                                                            kFrameBottom},
             "title block rows");
    measureStrip(page, true);

    const double mid = row10 + row / 2;
    expectWeights(page, {
                            {"frame, left", true, kFrameLeft, mid - 2, mid + 2, Weight::Main},
                            {"frame, right", true, kFrameRight, mid - 2, mid + 2, Weight::Main},
                            {"frame, top", false, kFrameTop, 100, 140, Weight::Main},
                            {"frame, bottom", false, kFrameBottom, 100, 140, Weight::Main},
                            {"heading", false, kHeadingBottom, 100, 140, Weight::Main},
                            {"a column line", true, columns[2], mid - 2, mid + 2, Weight::Main},
                            {"another column line", true, columns[3], mid - 2, mid + 2, Weight::Main},
                            {"list row", false, row10, 100, 140, Weight::Thin},
                            {"margin strip", true, kStripLeft, mid - 2, mid + 2, Weight::Main},
                            {"margin strip, captions", true, kStripCaption, mid - 2, mid + 2, Weight::Main},
                            {"title block, top", false, titleTop, 100, 140, Weight::Main},
                            {"title block, captions", false, titleTop + 15, 40, 55, Weight::Main},
                            {"title block, signatures", false, titleTop + 20, 40, 55, Weight::Thin},
                            {"title block, change rows", false, titleTop + 5, 40, 55, Weight::Thin},
                            {"title block, Подп. | Дата", true, 75, titleTop + 26, titleTop + 39, Weight::Main},
                            {"title block, litera", false, titleTop + 20, 157, 168, Weight::Main},
                        });
}

void measureFollowingSheet(const Page &page, const std::vector<double> &columns = kListColumns)
{
    const double titleTop = kFrameBottom - 15;
    const double row = (titleTop - kHeadingBottom) / 29;
    ASSERT_GE(row, 8.0);
    const double row3 = kHeadingBottom + 2 * row;
    expectAt(page.verticals(row3 + 1, row3 + row - 1), columns, "columns of a list row");
    // Form 2a: the change columns, the designation 110, "Лист" 10.
    expectAt(page.verticals(titleTop + 5.5, titleTop + 9.5),
             std::vector<double>{kStripLeft, kStripCaption} + std::vector<double>(std::begin(kChange), std::end(kChange))
                 + std::vector<double>{195, kFrameRight},
             "short title block");
    expectAt(page.horizontals(30, 45),
             std::vector<double>{kFrameTop} + listRowLines(kHeadingBottom, titleTop, 29)
                 + std::vector<double>{titleTop + 5, titleTop + 10, kFrameBottom},
             "rows");
    // The sheet number's box: "Лист" 7 mm over the number's 8.
    expectAt(page.horizontals(197, 203, titleTop - 1, 297), {titleTop, titleTop + 7, kFrameBottom},
             "sheet number box");
    measureStrip(page, false);

    const double mid = row3 + row / 2;
    expectWeights(page, {
                            {"frame, left", true, kFrameLeft, mid - 2, mid + 2, Weight::Main},
                            {"frame, top", false, kFrameTop, 100, 140, Weight::Main},
                            {"frame, bottom", false, kFrameBottom, 100, 140, Weight::Main},
                            {"heading", false, kHeadingBottom, 100, 140, Weight::Main},
                            {"a column line", true, columns[2], mid - 2, mid + 2, Weight::Main},
                            {"list row", false, row3, 100, 140, Weight::Thin},
                            {"title block, top", false, titleTop, 100, 140, Weight::Main},
                            {"title block, designation | Лист", true, 195, titleTop + 1, titleTop + 14, Weight::Main},
                            {"title block, captions", false, titleTop + 10, 40, 55, Weight::Main},
                            {"title block, change rows", false, titleTop + 5, 40, 55, Weight::Thin},
                        });
}

// The change registration sheet: its frame, its short title block and its
// margin strip.
void measureChangeSheet(const Page &page)
{
    const double titleTop = kFrameBottom - 15;
    const std::vector<double> rows = page.horizontals(30, 45);
    ASSERT_GE(rows.size(), 5u) << show(rows);
    EXPECT_NEAR(rows.front(), kFrameTop, 0.3) << show(rows);
    EXPECT_NEAR(rows[rows.size() - 4], titleTop, 0.3) << show(rows);
    EXPECT_NEAR(rows.back(), kFrameBottom, 0.3) << show(rows);
    measureStrip(page, false);
    expectAt(page.horizontals(197, 203, titleTop - 1, 297), {titleTop, titleTop + 7, kFrameBottom},
             "sheet number box");
    expectWeights(page, {
                            {"frame, left", true, kFrameLeft, 150, 154, Weight::Main},
                            {"frame, top", false, kFrameTop, 100, 140, Weight::Main},
                            {"title block, top", false, titleTop, 100, 140, Weight::Main},
                        });
}

std::vector<TestPart> resistors(int count)
{
    std::vector<TestPart> parts;
    for (int i = 1; i <= count; ++i)
        parts.push_back({"R" + QString::number(i), QStringLiteral("Резистор"), QStringLiteral("R_0805"),
                         QString::number(i) + "k"});
    return parts;
}

int pdfPages(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const qsizetype at = info.indexOf("Pages:");
    return at < 0 ? -1 : info.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
}

} // namespace

// A list of one sheet and one of three, as PDF and, with
// PERECHEN_CHECK_LIBREOFFICE set, as LibreOffice prints the workbook at its
// own 100 per cent: every line where the standard's form puts it.
TEST(PrintedForm, LinesLieWhereTheStandardPutsThem)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        int components;
        int sheets;
        bool changeSheet = false; // the last sheet is the change registration sheet
        bool gostFont = false;
    };
    const Case cases[] = {{"one", 5, 1},          {"three", 60, 3},           {"six", 130, 6, true},
                          {"one-gost", 5, 1, false, true}, {"six-gost", 130, 6, true, true}};
    const auto measure = [](const Case &c, const QString &pdf, const QString &prefix) {
        ASSERT_EQ(pdfPages(pdf), c.sheets);
        measureFirstSheet(Page::render(pdf, 1, prefix + "-1"));
        const int listSheets = c.changeSheet ? c.sheets - 1 : c.sheets;
        for (int k = 2; k <= listSheets; ++k)
            measureFollowingSheet(Page::render(pdf, k, prefix + "-" + QString::number(k)));
        if (c.changeSheet)
            measureChangeSheet(Page::render(pdf, c.sheets, prefix + "-change"));
    };
    QStringList workbooks;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList options;
        if (c.changeSheet)
            options << "--change-sheet";
        if (c.gostFont)
            options << "--gost-font";
        workbooks << exportDesign(dir, c.name, resistors(c.components), options);
        const QString pdf = dir.filePath(QString::fromLatin1(c.name) + ".pdf");
        measure(c, pdf, dir.filePath(QString::fromLatin1(c.name)));
        // Every text in the one font: the drawing font with the option.
        const QStringList fonts = run(QStringLiteral("pdffonts"), {pdf}).split(u'\n').mid(2).filter(QRegularExpression("\\S"));
        ASSERT_FALSE(fonts.isEmpty());
        for (const QString &font : fonts)
            EXPECT_EQ(font.contains(QStringLiteral("osifont")), c.gostFont) << font.toStdString();
    }

    if (qEnvironmentVariableIsEmpty("PERECHEN_CHECK_LIBREOFFICE"))
        return;
    run(QStringLiteral("soffice"), QStringList{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                                               "--convert-to", "pdf", "--outdir", dir.filePath("office")}
                                       + workbooks);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("LibreOffice ") + c.name);
        measure(c, dir.filePath(QStringLiteral("office/%1.pdf").arg(QString::fromLatin1(c.name))),
                dir.filePath(QStringLiteral("office-%1").arg(QString::fromLatin1(c.name))));
    }
}

namespace {

// The framed list's rows read back from the workbook: "row|designators|name|quantity"
// for every row from 2 to `last` that holds one of them.
QStringList listRows(const QString &xlsx, int last)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {"-c",
             "import sys, openpyxl\n"
             "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
             "for r in range(2, int(sys.argv[2]) + 1):\n"
             "    v = [ws.cell(r, c).value for c in (4, 6, 10)]\n"
             "    if any(x is not None for x in v):\n"
             "        print(r, *['' if x is None else x for x in v], sep='|')\n",
             xlsx, QString::number(last)});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
}

std::vector<TestPart> numbered(const QString &prefix, const QString &title, int first, int last, int step = 1,
                               bool equal = false)
{
    std::vector<TestPart> parts;
    for (int i = first; i <= last; i += step)
        parts.push_back({prefix + QString::number(i), title, prefix == u"C" ? "C_0805" : "R_0805",
                         QString::number(equal ? 1 : i) + (prefix == u"C" ? "n" : "k")});
    return parts;
}

std::vector<TestPart> operator+(std::vector<TestPart> a, const std::vector<TestPart> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RowsCase {
    const char *what;
    std::vector<TestPart> parts;
    QStringList options;
    int last;               // the last sheet row read back
    QStringList expected;   // rows that must be there, as listRows gives them
    QStringList absent = {}; // rows that must not be
};

class PrintedRows : public ::testing::TestWithParam<RowsCase> {};

} // namespace

// Continuation rows, titles at a sheet's end and the range styles, through
// `perechen export` and read back from the workbook.
TEST_P(PrintedRows, AsTheWorkbookHoldsThem)
{
    const RowsCase &c = GetParam();
    QTemporaryDir dir;
    const QStringList rows = listRows(exportDesign(dir, QStringLiteral("list"), c.parts, c.options, false), c.last);
    for (const QString &row : c.expected)
        EXPECT_TRUE(rows.contains(row)) << row.toStdString() << "\nin\n" << rows.join(u'\n').toStdString();
    for (const QString &row : c.absent)
        EXPECT_FALSE(rows.contains(row)) << row.toStdString() << "\nin\n" << rows.join(u'\n').toStdString();
}

namespace {

const QString kLongNote = QStringLiteral("повышенной стабильности для работы в цепях обратной связи источников питания");

std::vector<TestPart> longNamed()
{
    std::vector<TestPart> parts = numbered("R", "Резистор", 1, 2);
    parts[0].docum = kLongNote;
    return parts;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Export, PrintedRows,
    ::testing::Values(
        // The name goes on over the entry's next row, broken at a blank; the
        // designator and the quantity stay on the first.
        RowsCase{"name broken at a blank", longNamed(), {"--no-titles", "--no-divide"}, 6,
                 {"3|R1|Резистор 0805 1 кОм повышенной стабильности для|1",
                  "4||работы в цепях обратной связи источников питания|", "5|R2|Резистор 0805 2 кОм|1"}},
        // Twenty singles, then an entry of three rows that would cross the
        // first sheet's end: it begins the second sheet whole. (Rows of the
        // workbook: the margin strip's boxes split six rows of the first
        // sheet, so its 21st list row is sheet row 25, the second sheet's
        // heading row 43.)
        RowsCase{"entry kept whole",
                 numbered("C", "Конденсатор", 1, 19) + numbered("R", "Резистор", 1, 11, 2, true),
                 {"--no-titles", "--no-divide"}, 52,
                 {"25|C19|Конденсатор 0805 19 нФ|1", "44|R1,R3,|Резистор 0805 1 кОм|6", "45|R5,R7,||",
                  "46|R9,R11||"},
                 {"26|R1,R3,|Резистор 0805 1 кОм|6"}},
        // A group title that would be the first sheet's last list row opens
        // the second sheet above its first entry.
        RowsCase{"no orphaned title", numbered("C", "Конденсатор", 1, 19) + numbered("R", "Резистор", 1, 2),
                 {"--no-divide"}, 52,
                 {"3||Конденсаторы|", "26|C19|0805 19 нФ|1", "44||Резисторы|", "45|R1|0805 1 кОм|1"},
                 {"28||Резисторы|"}},
        RowsCase{"dots by default", numbered("C", "Конденсатор", 8, 12, 1, true) + numbered("R", "Резистор", 1, 2, 1, true),
                 {"--no-titles", "--no-divide"}, 6, {"3|C8...C12|Конденсатор 0805 1 нФ|5", "4|R1, R2|Резистор 0805 1 кОм|2"}},
        RowsCase{"dash ranges", numbered("C", "Конденсатор", 8, 12, 1, true) + numbered("R", "Резистор", 1, 2, 1, true),
                 {"--no-titles", "--no-divide", "--dash-ranges"}, 6,
                 {"3|C8 – C12|Конденсатор 0805 1 нФ|5", "4|R1, R2|Резистор 0805 1 кОм|2"}},
        RowsCase{"dash ranges beside singles", numbered("C", "Конденсатор", 1, 1) + numbered("C", "Конденсатор", 3, 7, 1, true)
                     + numbered("C", "Конденсатор", 9, 9, 1, true),
                 {"--no-titles", "--no-divide", "--dash-ranges"}, 6,
                 {"3|C1,|Конденсатор 0805 1 нФ|7", "4|C3 – C7,||", "5|C9||"}}),
    [](const ::testing::TestParamInfo<RowsCase> &info) {
        QString name = QString::fromLatin1(info.param.what);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

// The СП (ГОСТ 2.106 forms 1 and 1а) on the same frame: its own columns,
// Формат 6, Зона 6, Поз. 8, Обозначение 70, Наименование 63, Кол. 10,
// Примечание 22 mm, and the list's title blocks, rows and margin strip.
TEST(PrintedForm, SpColumnsLieWhereTheFormPutsThem)
{
    QTemporaryDir dir;
    const std::vector<double> spColumns{kFrameLeft, 26, 32, 40, 110, 173, 183, kFrameRight};
    exportDesign(dir, QStringLiteral("sp"), resistors(60), {"--document", "sp"});
    const QString pdf = dir.filePath("sp.pdf");
    const int pages = pdfPages(pdf);
    ASSERT_GE(pages, 2);
    measureFirstSheet(Page::render(pdf, 1, dir.filePath("sp-1")), spColumns);
    measureFollowingSheet(Page::render(pdf, 2, dir.filePath("sp-2")), spColumns);
}

// The ВП (ГОСТ 2.106 form 5) on A3 across: its columns over the frame's 395
// mm, the title blocks at the right end, the field left of them closed by
// the frame's lines.
TEST(PrintedForm, VpColumnsLieWhereTheFormPutsThem)
{
    QTemporaryDir dir;
    exportDesign(dir, QStringLiteral("vp"), resistors(60), {"--document", "vp"});
    const QString pdf = dir.filePath("vp.pdf");
    ASSERT_GE(pdfPages(pdf), 2);
    const Page page = Page::render(pdf, 1, dir.filePath("vp-1"));
    EXPECT_NEAR(page.image.width() / Page::kDotsPerMm, 420, 0.5);
    const double right = 415;
    std::vector<double> columns{kStripLeft, kStripCaption, kFrameLeft};
    for (const double mm : {7, 60, 45, 70, 55, 70, 16, 16, 16, 16, 24})
        columns.push_back(columns.back() + mm);
    ASSERT_NEAR(columns.back(), right, 0.01);

    const double titleTop = kFrameBottom - 40;
    const double listBottom = titleTop - kAdditionalBoxes;
    const double row = (listBottom - kHeadingBottom) / 22;
    const double row10 = kHeadingBottom + 8 * row;
    expectAt(page.lines(true, row10 + 1, row10 + row - 1, 0, 420), columns, "columns of a row");
    const double block = right - 185;
    expectAt(page.lines(true, titleTop + 5.5, titleTop + 9.5, 0, 420),
             {kStripLeft, kStripCaption, kFrameLeft, block, block + 7, block + 17, block + 40, block + 55, block + 65,
              right},
             "title block, change entry");
    // Left of the title block: the frame's top, the rows, the field under the
    // table closed by the frame's foot.
    expectAt(page.horizontals(30, 45),
             std::vector<double>{kFrameTop} + listRowLines(kHeadingBottom, listBottom, 22) + std::vector<double>{kFrameBottom},
             "rows");

    const Page following = Page::render(pdf, 2, dir.filePath("vp-2"));
    const double shortTop = kFrameBottom - 15;
    const double row2 = (shortTop - kHeadingBottom) / 29;
    expectAt(following.lines(true, kHeadingBottom + 2 * row2 + 1, kHeadingBottom + 3 * row2 - 1, 0, 420),
             std::vector<double>(columns.begin() + 2, columns.end()), "columns of a following sheet's row");
}

namespace {

// Ink that is no line: in the area from x0 to x1 and y0 to y1 (millimetres),
// the dots of rows that are dark but not dark all across.
int strayInk(const Page &page, double x0, double x1, double y0, double y1)
{
    const int a0 = int(std::lround(x0 * Page::kDotsPerMm)), a1 = int(std::lround(x1 * Page::kDotsPerMm));
    const int b0 = int(std::lround(y0 * Page::kDotsPerMm)), b1 = int(std::lround(y1 * Page::kDotsPerMm));
    int stray = 0;
    for (int y = b0; y <= b1; ++y) {
        int dark = 0;
        for (int x = a0; x <= a1; ++x)
            dark += page.dark(x, y) ? 1 : 0;
        if (dark < a1 - a0 + 1)
            stray += dark;
    }
    return stray;
}

} // namespace

// Title-block texts too long for their boxes stay inside them on the page
// and in LibreOffice's print: nothing in the signature boxes beside the
// surnames and dates, right of the frame or under it.
TEST(PrintedForm, TitleBlockTextsStayInsideTheirBoxes)
{
    QTemporaryDir dir;
    const QString store = dir.filePath("store.mdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    perechen::TitleBlockRecord record;
    record.OBOZ = "АБВГ.468332.001-01 ПЭ3 (изм. 12 от 01.01.2025)";
    record.NAIM = "Контроллер датчиков температуры и влажности КД-4М с индикатором";
    record.DESI = "Константинопольский";
    record.CHEC = "Преображенский";
    record.DESD = "20.11.26";
    record.FIRM = "Общество с ограниченной ответственностью «Орвик-Электроника»";
    record.ADOC = "Решение № 1234/56-78 от 12.05.2024 о присвоении литеры О1";
    perechen::RecordingMessages messages;
    ASSERT_TRUE(perechen::RegisterSchematic(store, "long.sch", messages, record));

    const QString xlsx = exportDesign(dir, "long", resistors(5), {"--db", store});
    const double titleTop = kFrameBottom - 40;
    const auto measure = [&](const Page &page) {
        // the signature boxes, inside their lines
        EXPECT_EQ(strayInk(page, 60.6, 74.4, titleTop + 15.6, kFrameBottom - 0.6), 0);
        // the surnames end short of their boxes' edge: a text cut off there
        // inks it up to the line
        EXPECT_EQ(strayInk(page, 59.5, 59.65, titleTop + 15.6, titleTop + 24.4), 0) << "surnames cut off";
        EXPECT_EQ(strayInk(page, 205.6, 209, titleTop, kFrameBottom), 0) << "right of the frame";
        EXPECT_EQ(strayInk(page, kFrameLeft, 150, kFrameBottom + 0.6, 296), 0) << "under the frame";
    };
    measure(Page::render(dir.filePath("long.pdf"), 1, dir.filePath("long-1")));
    if (qEnvironmentVariableIsEmpty("PERECHEN_CHECK_LIBREOFFICE"))
        return;
    run(QStringLiteral("soffice"), {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                                    "--convert-to", "pdf", "--outdir", dir.filePath("office"), xlsx});
    SCOPED_TRACE("LibreOffice");
    measure(Page::render(dir.filePath("office/long.pdf"), 1, dir.filePath("office-long-1")));
}
