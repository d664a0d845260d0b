#include "output/listexport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "../testfiles.h"
#include "printers.h"
#include "testdesign.h"

#include <gtest/gtest.h>

namespace {

const QString kPerechen = QStringLiteral(PERECHEN_BIN_DIR "/perechen");
const QString kDemo = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch");

struct Outcome {
    int status = -1;
    QString errors;
};

Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
}

QString runPython(const QString &script, const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The demo design end to end: the workbook read back by openpyxl shows the
// framed list, and the PDF has as many pages as the title block counts.
TEST(PerechenExport, WritesTheDemoListAsWorkbookAndPages)
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath("demo.xlsx");
    const QString pdf = dir.filePath("demo.pdf");
    const Outcome r = run(kPerechen, {"export", kDemo, "-o", xlsx, "--pdf", pdf});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(entries(dir.path()), (QStringList{"demo.pdf", "demo.xlsx"}));

    const QString cells = runPython(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(ws['G1'].value, ws['D3'].value, ws['L3'].value, ws['L36'].value, ws['N32'].value, "
        "ws.print_area, sep='|')\n",
        {xlsx});
    const QStringList values = cells.split(u'|');
    ASSERT_EQ(values.size(), 6) << cells.toStdString();
    EXPECT_EQ(values[0], "Наименование");
    EXPECT_EQ(values[1], "BQ1");
    EXPECT_EQ(values[2], "1");
    EXPECT_EQ(values[3], "Формат А4");
    EXPECT_EQ(values[5], "['$A:$O']");

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = text.indexOf("Pages:");
    ASSERT_GE(at, 0);
    EXPECT_EQ(text.mid(at + 6).section(u'\n', 0, 0).trimmed(), values[4]);
    EXPECT_TRUE(text.contains("595 x 842 pts")) << text.toStdString();
}

// Lists of 1, 2, 3 and 8 drawing sheets: as many PDF pages as "Листов" says
// (the following sheets are taller than A4 at 100 per cent), and the workbook
// opens in page break preview with every text of several lines wrapped.
// With PERECHEN_CHECK_LIBREOFFICE set, LibreOffice prints each workbook too
// and must make as many pages; it is slow to start, so it is left to a check
// by hand.
TEST(PerechenExport, EverySheetIsOnePage)
{
    QTemporaryDir dir;
    const struct {
        int components;
        int sheets;
    } cases[] = {{5, 1}, {30, 2}, {60, 3}, {200, 8}};
    QStringList workbooks;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sheets);
        std::vector<perechen::testing::TestPart> parts;
        for (int i = 1; i <= c.components; ++i) {
            parts.push_back({"R" + QString::number(i), QStringLiteral("Резистор"), QStringLiteral("R_0805"),
                             QString::number(i) + "k"});
        }
        const QString base = dir.filePath(QStringLiteral("list%1").arg(c.sheets));
        QFile design(base + ".sch");
        ASSERT_TRUE(design.open(QIODevice::WriteOnly));
        design.write(perechen::testing::designText(parts));
        design.close();
        const Outcome r = run(kPerechen, {"export", base + ".sch", "-o", base + ".xlsx", "--pdf", base + ".pdf"});
        ASSERT_EQ(r.status, 0) << r.errors.toStdString();
        workbooks << base + ".xlsx";

        const QString read = runPython(
            "import sys, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
            "multi = [c for row in ws.iter_rows() for c in row if isinstance(c.value, str) and '\\n' in c.value]\n"
            "print(ws['N32'].value, ws.sheet_view.view, len(multi), all(c.alignment.wrap_text for c in multi),"
            " sep='|')\n",
            {base + ".xlsx"});
        EXPECT_EQ(read, QStringLiteral("%1|pageBreakPreview|%1|True").arg(c.sheets)); // one heading a sheet
        EXPECT_EQ(perechen::testing::pdfPages(base + ".pdf"), c.sheets);
    }

    if (qEnvironmentVariableIsEmpty("PERECHEN_CHECK_LIBREOFFICE"))
        return;
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 QStringList{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless", "--convert-to",
                             "pdf", "--outdir", dir.filePath("office")}
                     + workbooks);
    ASSERT_TRUE(office.waitForFinished(600000));
    for (const auto &c : cases) {
        const QString printed = dir.filePath(QStringLiteral("office/list%1.pdf").arg(c.sheets));
        EXPECT_EQ(perechen::testing::pdfPages(printed), c.sheets) << c.sheets;
    }
}

// A failing export says why, answers non-zero and leaves the folder as it
// was: no new file, no temporary, an existing target untouched.
TEST(PerechenExport, FailuresWriteNothing)
{
    QTemporaryDir dir;
    const QString notADesign = dir.filePath("notes.sch");
    QFile note(notADesign);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("just some notes\n");
    note.close();
    const QString old = dir.filePath("old.xlsx");
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("old");
    oldFile.close();
    QDir(dir.path()).mkdir("sub");

    struct Case {
        const char *what;
        QStringList arguments;
        const char *says;
        int status;
    };
    const Case cases[] = {
        {"missing design", {dir.filePath("none.sch"), "-o", old}, "no such file", 1},
        {"refused design", {notADesign, "-o", old, "--pdf", dir.filePath("x.pdf")}, "is refused", 1},
        {"output folder missing", {kDemo, "-o", dir.filePath("missing/x.xlsx")}, "cannot write", 1},
        {"output is a folder", {kDemo, "-o", dir.filePath("sub")}, "cannot write", 1},
        {"pdf folder missing", {kDemo, "-o", old, "--pdf", dir.filePath("missing/x.pdf")}, "cannot write", 1},
        {"store missing", {kDemo, "-o", old, "--db", dir.filePath("none.mdb")}, "title-block store", 1},
        {"no output", {kDemo}, "no output given", 2},
        {"unknown option", {kDemo, "-o", old, "--fast"}, "unknown option", 2},
    };
    const QStringList before = entries(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(kPerechen, QStringList{"export"} + c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(c.says))) << r.errors.toStdString();
        EXPECT_EQ(entries(dir.path()), before);
        ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(oldFile.readAll(), "old");
        oldFile.close();
    }
}
