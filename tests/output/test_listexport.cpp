#include "output/listexport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "printers.h"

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

// The KiCad example end to end: the hierarchy's instances, one entry for the
// two-unit chip, nothing of what is out of the bill of materials or a power
// symbol, and the project's files untouched.
TEST(PerechenExport, WritesTheListOfTheKicadExample)
{
    QTemporaryDir dir;
    const QDir example(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"));
    QStringList sheets = example.entryList({QStringLiteral("*.kicad_sch")}, QDir::Files, QDir::Name);
    ASSERT_EQ(sheets, (QStringList{"board.kicad_sch", "channel.kicad_sch", "debug.kicad_sch", "logic.kicad_sch"}));
    QList<QByteArray> before;
    for (const QString &s : sheets) {
        QFile f(example.filePath(s));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before << f.readAll();
    }
    const QString xlsx = dir.filePath("board.xlsx");
    const Outcome r = run(kPerechen, {"export", example.filePath("board.kicad_sch"), "-o", xlsx});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    const QString rows = runPython(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "for r in range(2, 30):\n"
        "    d = ws.cell(r, 4).value\n"
        "    if d: print(d, ' '.join(ws.cell(r, 7).value.split()), ws.cell(r, 12).value, sep='|')\n",
        {xlsx});
    EXPECT_EQ(rows.split(u'\n'), (QStringList{
                                     "C1, C2|1206 100 нФ|2",
                                     "DD1|SOIC-14 74HC00|1",
                                     "R1|0805 10 кОм ± 1% ГОСТ Р 52733-2007|1",
                                     "R2, R3|0603 4 кОм7|2",
                                     "VT1|BC847C BC847|1",
                                 }));
    for (int i = 0; i < sheets.size(); ++i) {
        QFile f(example.filePath(sheets[i]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before[i]) << sheets[i].toStdString();
    }
}
