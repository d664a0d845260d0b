#include "output/listexport.h"

#include "output/frame.h"

#include "../storelock.h"
#include "../testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "printers.h"
#include "testdesign.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace perechen::testing;

namespace {

// A cell of the first sheet named by its row as laid out before the margin
// strip split some rows: the finished sheet's address.
QString firstSheetCell(const char *column, int laidOutRow)
{
    return QString::fromLatin1(column) + QString::number(perechen::FirstSheetRow(laidOutRow));
}

const QString kPerechen = QStringLiteral(PERECHEN_BIN_DIR "/perechen");
const QString kDemo = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch");

struct Outcome {
    int status = -1;
    QString errors;
};

// `limit`, when given, is the file-size limit the program runs under.
Outcome run(const QString &program, const QStringList &arguments, rlim_t limit = RLIM_INFINITY)
{
    QProcess p;
    if (limit != RLIM_INFINITY) {
        p.setChildProcessModifier([limit] {
            const rlimit fileSize{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
        });
    }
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
        "print(ws['F1'].value, ws['D3'].value, ws['J3'].value, ws[sys.argv[2]].value, ws[sys.argv[3]].value, "
        "ws.print_area, sep='|')\n",
        {xlsx, firstSheetCell("K", 36), firstSheetCell("N", 32)});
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
            "print(ws[sys.argv[2]].value, ws.sheet_view.view, len(multi), all(c.alignment.wrap_text for c in multi),"
            " sep='|')\n",
            {base + ".xlsx", firstSheetCell("N", 32)});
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

namespace {

// Every entry of a folder with the bytes of its files, links as their target.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot)) {
        if (info.isSymLink())
            files[info.fileName()] = "-> " + info.symLinkTarget().toUtf8();
        else
            files[info.fileName()] = info.isFile() ? readAll(info.filePath()) : QByteArray("<folder>");
    }
    return files;
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    ASSERT_TRUE(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The store as the build makes it, with a row of title-block data for board.sch.
void storeWithRow(const QString &path)
{
    ASSERT_NO_FATAL_FAILURE(copyFile(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), path));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {path, "INSERT INTO DOCS (FILE, OBOZ) VALUES ('board.sch', 'АБВГ.123456.001 ПЭ3');"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
}

// A store made unusable in each of the ways a user meets.
struct StoreFault {
    const char *what;
    std::function<void(const QString &path)> make;
    const char *says;
};

const std::vector<StoreFault> &storeFaults()
{
    static const std::vector<StoreFault> faults = {
        {"text file", [](const QString &p) { writeAll(p, "FILE;OBOZ\nboard.sch;X\n"); }, "it is not a database"},
        {"0-byte file", [](const QString &p) { writeAll(p, ""); }, "it is an empty file (0 bytes)"},
        {"damaged database",
         [](const QString &p) {
             storeWithRow(p);
             // The DOCS table's page overwritten: the header and schema still read.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             const QByteArray header = f.read(100);
             const int pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
             ASSERT_TRUE(f.seek(pageSize));
             f.write(QByteArray(pageSize, '\xff'));
         },
         "the database is damaged"},
        {"database without DOCS",
         [](const QString &p) {
             QProcess sqlite;
             sqlite.start(QStringLiteral("sqlite3"), {p, "CREATE TABLE OTHER (FILE TEXT);"});
             ASSERT_TRUE(sqlite.waitForFinished(30000));
         },
         "it has no table DOCS"},
        {"folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }, "it is a folder"},
        {"missing", [](const QString &) {}, "no such file"},
    };
    return faults;
}

// The program's own last line: what it says, without lines of the libraries.
QString lastMessage(const QString &errors)
{
    const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("perechen export: "));
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

// An output that is, or resolves to, an input or the other output is refused
// before anything is written: the design, the store and every old file stay.
TEST(PerechenExport, OutputThatIsAnInputIsRefused)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    ASSERT_NO_FATAL_FAILURE(copyFile(kDemo, d.filePath("board.sch")));
    ASSERT_TRUE(QFile::link("board.sch", d.filePath("link.sch")));
    ASSERT_NO_FATAL_FAILURE(storeWithRow(d.filePath("store.mdb")));
    writeAll(d.filePath("old.xlsx"), "old");
    ASSERT_TRUE(d.mkdir("sub"));

    const struct {
        const char *what;
        QStringList arguments;
        QString says;
    } cases[] = {
        {"workbook over the design", {"board.sch", "-o", "board.sch"}, "cannot write board.sch: it is the design"},
        {"PDF over the design", {"board.sch", "-o", "new.xlsx", "--pdf", "board.sch"}, "it is the design"},
        {"workbook over a link to the design", {"board.sch", "-o", "link.sch"}, "it is the design"},
        {"design named by its link", {"link.sch", "-o", "new.xlsx", "--pdf", "board.sch"}, "it is the design"},
        {"workbook over the design by another path", {"board.sch", "-o", "sub/../board.sch"}, "it is the design"},
        {"workbook over the store", {"board.sch", "-o", "store.mdb", "--db", "store.mdb"},
         "it is the title-block store"},
        {"PDF over the store", {"board.sch", "-o", "new.xlsx", "--pdf", "./store.mdb", "--db", "store.mdb"},
         "it is the title-block store"},
        {"both outputs one new file", {"board.sch", "-o", "same", "--pdf", "same"}, "it is also the workbook"},
        {"both outputs one old file", {"board.sch", "-o", "old.xlsx", "--pdf", "sub/../old.xlsx"},
         "it is also the workbook"},
    };
    const std::map<QString, QByteArray> before = snapshot(dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(kPerechen, QStringList{"export"} + c.arguments);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(lastMessage(errors).contains(c.says)) << errors.toStdString();
        EXPECT_TRUE(lastMessage(errors).endsWith("nothing was written")) << errors.toStdString();
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A store named with --db that cannot be read stops the export with what is
// wrong with it, before any output is written.
TEST(PerechenExport, UnreadableStoreNamedOnTheCommandLineStopsTheExport)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    ASSERT_NO_FATAL_FAILURE(copyFile(kDemo, d.filePath("board.sch")));
    writeAll(d.filePath("old.xlsx"), "old");
    std::vector<StoreFault> faults = storeFaults();
    std::shared_ptr<ExclusiveLockHolder> lock;
    faults.push_back({"locked by another program",
                      [&](const QString &p) {
                          storeWithRow(p);
                          lock = std::make_shared<ExclusiveLockHolder>(p);
                          EXPECT_TRUE(lock->locked());
                      },
                      "it is locked by another program"});
    for (const StoreFault &fault : faults) {
        SCOPED_TRACE(fault.what);
        const QString store = d.filePath(QStringLiteral("store-%1.mdb").arg(&fault - faults.data()));
        ASSERT_NO_FATAL_FAILURE(fault.make(store));
        const std::map<QString, QByteArray> before = snapshot(dir.path());
        const Outcome r = run(kPerechen, {"export", d.filePath("board.sch"), "-o", d.filePath("old.xlsx"), "--pdf",
                                          d.filePath("new.pdf"), "--db", store});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(lastMessage(r.errors).startsWith("perechen export: cannot read the title-block store " + store
                                                     + ": " + QString::fromUtf8(fault.says)))
            << r.errors.toStdString();
        EXPECT_EQ(snapshot(dir.path()), before);
        lock.reset();
    }
}

// The default store beside the program, broken, costs the list only its
// title-block data: a warning says why, and the list is written.
TEST(PerechenExport, BrokenDefaultStoreWarnsAndTheListHasNoTitleBlockData)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    ASSERT_TRUE(d.mkdir("program"));
    const QString program = d.filePath("program/perechen");
    const QString store = d.filePath("program/DATABASE.mdb");
    ASSERT_NO_FATAL_FAILURE(copyFile(kPerechen, program));
    ASSERT_NO_FATAL_FAILURE(copyFile(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"), d.filePath("program/DBX32.dll")));
    ASSERT_NO_FATAL_FAILURE(copyFile(kDemo, d.filePath("board.sch")));

    std::vector<StoreFault> faults = {{"sound store", storeWithRow, ""}};
    faults.insert(faults.end(), storeFaults().begin(), storeFaults().end());
    for (const StoreFault &fault : faults) {
        SCOPED_TRACE(fault.what);
        QFile::remove(store);
        QDir(store).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(fault.make(store));
        const QString xlsx = d.filePath("list.xlsx");
        const Outcome r = run(program, {"export", d.filePath("board.sch"), "-o", xlsx});
        ASSERT_EQ(r.status, 0) << r.errors.toStdString();
        const QString says = QString::fromUtf8(fault.says);
        // The demo leaves three out (GND1, a ground symbol with an empty
        // title, among them), whatever the store: that line comes last.
        const QStringList warnings = r.errors.split(u'\n', Qt::SkipEmptyParts).filter("perechen export: warning: ");
        ASSERT_FALSE(warnings.isEmpty()) << r.errors.toStdString();
        EXPECT_EQ(warnings.last(), "perechen export: warning: 3 элемента не вошли в перечень: R12, C10, GND1 — "
                                   "подробнее: perechen check");
        if (says.isEmpty()) {
            EXPECT_EQ(warnings.size(), 1) << r.errors.toStdString();
        } else {
            ASSERT_EQ(warnings.size(), 2) << r.errors.toStdString();
            EXPECT_TRUE(warnings.first().startsWith("perechen export: warning: cannot read the title-block store "
                                                    + store + ": " + says))
                << r.errors.toStdString();
            EXPECT_TRUE(warnings.first().endsWith("the list has no title-block data")) << r.errors.toStdString();
        }
        const QString designation =
            runPython("import sys, openpyxl\nprint(openpyxl.load_workbook(sys.argv[1]).active[sys.argv[2]].value)\n",
                      {xlsx, firstSheetCell("I", 28)});
        EXPECT_EQ(designation, says.isEmpty() ? QStringLiteral("АБВГ.123456.001 ПЭ3") : QStringLiteral("None"));
    }
}

// A write that does not fit (here the file-size limit; a full disk fails the
// same way) fails the export, names the user's file and the reason, and
// leaves both old files as they were.
TEST(PerechenExport, OutputThatDoesNotFitFailsAndKeepsTheOldFiles)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString xlsx = d.filePath("list.xlsx");
    const QString pdf = d.filePath("list.pdf");
    const QString design = kDemo;
    const Outcome full = run(kPerechen, {"export", design, "-o", xlsx, "--pdf", pdf});
    ASSERT_EQ(full.status, 0) << full.errors.toStdString();
    const qint64 xlsxSize = QFileInfo(xlsx).size();
    const qint64 pdfSize = QFileInfo(pdf).size();
    ASSERT_LT(xlsxSize, pdfSize);
    writeAll(xlsx, "old workbook");
    writeAll(pdf, "old pages");

    const struct {
        const char *what;
        qint64 limit;
        QString target;
    } cases[] = {
        // The workbook writer puts each part of the workbook into a file of
        // its own before it packs them, and the list's sheet is larger than
        // the pages: a limit that stops the pages stops the workbook first.
        {"workbook does not fit", xlsxSize / 2, xlsx},
        {"workbook's parts do not fit", (xlsxSize + pdfSize) / 2, xlsx},
    };
    const std::map<QString, QByteArray> before = snapshot(dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(kPerechen, {"export", design, "-o", xlsx, "--pdf", pdf}, rlim_t(c.limit));
        EXPECT_EQ(r.status, 1) << r.errors.toStdString();
        const QString message = lastMessage(r.errors);
        EXPECT_TRUE(message.contains("\"" + c.target + "\" не записан")) << r.errors.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains("/.list.")) << "names a temporary file: " << r.errors.toStdString();
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// The KiCad example end to end: the hierarchy's instances, one entry for the
// two-unit chip, nothing of what is out of the bill of materials or a power
// symbol, and the project's files untouched.
TEST(PerechenExport, WritesTheListOfTheKicadExample)
{
    QTemporaryDir dir;
    const QDir example(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"));
    const QMap<QString, QByteArray> before = filesIn(example.path());
    ASSERT_EQ(before.keys(), (QStringList{"board.kicad_sch", "channel.kicad_sch", "debug.kicad_sch", "logic.kicad_sch"}));
    const QString xlsx = dir.filePath("board.xlsx");
    // A store without a record for the design.
    const QString store = dir.filePath("store.mdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    const Outcome r = run(kPerechen, {"export", example.filePath("board.kicad_sch"), "-o", xlsx, "--db", store});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    // The title block is the root's, placed as KiCad's GOST sheet templates print it.
    const QString titleBlock = runPython(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(*(ws[c].value or '' for c in sys.argv[2:]), sep='|')\n",
        {xlsx, firstSheetCell("I", 28), firstSheetCell("I", 35), firstSheetCell("I", 31), firstSheetCell("K", 33),
         firstSheetCell("E", 31), firstSheetCell("E", 32), firstSheetCell("E", 35), firstSheetCell("H", 31),
         firstSheetCell("K", 32)});
    EXPECT_EQ(titleBlock.split(u'|'), (QStringList{"АБВГ.436111.001 ПЭ3", "Перечень элементов", "Блок питания БП-12",
                                                   "ООО «Перечень»", "Иванов", "Петров", "Сидоров", "05.03.26",
                                                   ""}));
    const QString rows = runPython(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "for r in range(2, 36):\n"
        "    d = ws.cell(r, 4).value\n"
        "    if d: print(d, ws.cell(r, 6).value, ws.cell(r, 10).value, sep='|')\n",
        {xlsx});
    EXPECT_EQ(rows.split(u'\n'), (QStringList{
                                     "C1, C2|1206 100 нФ|2",
                                     "DD1|SOIC-14 74HC00|1",
                                     "R1|0805 10 кОм ± 1% ГОСТ Р 52733-2007|1",
                                     "R2, R3|0603 4,7 кОм|2",
                                     "VT1|BC847C BC847|1",
                                 }));
    EXPECT_EQ(filesIn(example.path()), before);
}

// A project as KiCad users draw it, symbols from KiCad's own libraries and no
// naming field written anywhere: every component reaches the list with a name
// (title from the designator, case or package from the footprint), and the
// files stay as they were.
TEST(PerechenExport, ListsAProjectWithoutNamingFields)
{
    QTemporaryDir dir;
    const QDir example(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad-controller"));
    const QMap<QString, QByteArray> before = filesIn(example.path());
    ASSERT_EQ(before.keys(), (QStringList{"channel.kicad_sch", "controller.kicad_pro", "controller.kicad_sch",
                                          "power.kicad_sch"}));
    for (const QByteArray &bytes : before) {
        for (const char *field : {"Title", "Type", "SType", "Addit", "Docum", "Note"})
            ASSERT_FALSE(bytes.contains(QByteArray("(property \"") + field + '"')) << field;
    }
    const QString store = dir.filePath("store.mdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    const QString project = example.filePath("controller.kicad_pro");

    const Outcome check = run(kPerechen, {"check", project, "--db", store});
    EXPECT_EQ(check.status, 0) << check.errors.toStdString();

    const QString xlsx = dir.filePath("controller.xlsx");
    const Outcome r = run(kPerechen, {"export", project, "-o", xlsx, "--db", store});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    // Every row that starts an entry: its designators, its name and quantity.
    const QString rows = runPython(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "for ws in wb.worksheets:\n"
        "    for r in range(1, ws.max_row + 1):\n"
        "        q = ws.cell(r, 10).value\n"
        "        if isinstance(q, (int, float)) or (isinstance(q, str) and q.isdigit()):\n"
        "            print(ws.cell(r, 4).value, ws.cell(r, 6).value, int(q), sep='|')\n",
        {xlsx});
    int listed = 0;
    QStringList names;
    for (const QString &line : rows.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(u'|');
        ASSERT_EQ(cells.size(), 3) << line.toStdString();
        EXPECT_FALSE(cells[1].isEmpty() || cells[1] == "None") << line.toStdString();
        listed += cells[2].toInt();
        names << cells[0] + " " + cells[1];
    }
    EXPECT_EQ(listed, 83) << rows.toStdString();
    // One of each way a name is made: a case size from a chip footprint, a
    // package from a Package_ library, a value typed with "µ", nothing from a
    // terminal block.
    for (const char *expected : {"R5 0805 120 Ом", "DD1 LQFP-48 STM32F103C8T6", "C11 100 мкФ", "XS1 RS-485"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(expected))) << expected << "\n" << names.join(u'\n').toStdString();

    EXPECT_EQ(filesIn(example.path()), before);
}

namespace {

// A KiCad 8 root sheet with a title block and the given symbols, each with its properties after
// Reference (name, text pairs; "lib_id" is the symbol's library and name,
// "Device:X" when not given); nothing else.
QByteArray kicadSheet(const std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> &symbols)
{
    QString text = QStringLiteral("(kicad_sch (version 20231120) (generator \"eeschema\")\n"
                                  "  (uuid \"00000000-0000-4000-8000-000000000001\")\n"
                                  "  (title_block (title \"Изделие\") (comment 1 \"АБВГ.000000.001 Э3\")\n"
                                  "    (comment 2 \"Иванов\") (comment 3 \"Петров\"))\n");
    int n = 0;
    for (const auto &[refDes, properties] : symbols) {
        ++n;
        QString libId = QStringLiteral("Device:X");
        for (const auto &[name, value] : properties) {
            if (name == u"lib_id")
                libId = value;
        }
        text += QStringLiteral("  (symbol (lib_id \"%4\") (at 10 %1 0) (unit 1) (in_bom yes) (on_board yes)\n"
                               "    (uuid \"10000000-0000-4000-8000-%2\")\n"
                               "    (property \"Reference\" \"%3\" (at 0 0 0))\n")
                    .arg(n * 10)
                    .arg(n, 12, 10, QChar(u'0'))
                    .arg(refDes, libId);
        for (const auto &[name, value] : properties) {
            if (name == u"lib_id")
                continue;
            QString escaped = value;
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            text += QStringLiteral("    (property \"%1\" \"%2\" (at 0 0 0) (effects (hide yes)))\n").arg(name, escaped);
        }
        text += QStringLiteral("    (instances (project \"p\" (path \"/00000000-0000-4000-8000-000000000001\" "
                               "(reference \"%1\") (unit 1))))\n  )\n")
                    .arg(refDes);
    }
    text += QStringLiteral(")\n");
    return text.toUtf8();
}

// Writes the sheet of kicadSheet to `path`; false when it cannot.
using KicadSymbols = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;
bool writeKicadSheet(const QString &path, const KicadSymbols &symbols)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(kicadSheet(symbols)) >= 0 && file.flush();
}

// A copy of the program's empty store in `dir`, writable.
QString emptyStore(const QTemporaryDir &dir)
{
    const QString store = dir.filePath("store.mdb");
    EXPECT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    return store;
}

// Every list row of the first sheet with a designator: designators, name,
// quantity and note; and the title rows.
QString listRows(const QString &xlsx)
{
    return runPython("import sys, openpyxl\n"
                     "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                     "for r in range(2, 30):\n"
                     "    d, n = ws.cell(r, 4).value, ws.cell(r, 6).value\n"
                     "    if d: print(d, n, ws.cell(r, 10).value, ws.cell(r, 12).value or '', sep='|')\n"
                     "    elif n: print('#', n, sep='|')\n",
                     {xlsx});
}

} // namespace

// Projects prepared for the LibreOffice ESKD templates or for kicadbom2spec
// list with no edit the names those tools print, under the group titles of
// their class words; the "*" of a part chosen on adjustment, and the parts
// their fields exclude left out.
TEST(PerechenExport, ListsTheFieldsOfOtherEskdTools)
{
    QTemporaryDir dir;
    using Props = std::vector<std::pair<QString, QString>>;
    const QString design = dir.filePath("other.kicad_sch");
    ASSERT_TRUE(writeKicadSheet(design, {
        {"R1", Props{{"Value", "330к"}, {"Footprint", "Resistor_SMD:R_0805_2012Metric"},
                     {"Тип", "Резистор {Резисторы}"}, {"Наименование", "МЛТ-0,125-${Значение}±5%-В"},
                     {"Документ", "ОЖО.467.180 ТУ"}}},
        {"R2", Props{{"Value", "330к"}, {"Footprint", "Resistor_SMD:R_0805_2012Metric"},
                     {"Тип", "Резистор {Резисторы}"}, {"Наименование", "МЛТ-0,125-${Значение}±5%-В"},
                     {"Документ", "ОЖО.467.180 ТУ"}, {"Подбирают при регулировании", ""}}},
        {"R3", Props{{"Value", "330к"}, {"Тип", "Резистор {Резисторы}"},
                     {"Наименование", "МЛТ-0,125-${Значение}±5%-В"}, {"Документ", "ОЖО.467.180 ТУ"}}},
        {"HL1", Props{{"Value", "RED"}, {"Тип", "Светодиод {Светодиоды}"}, {"Наименование", "АЛ307БМ"},
                      {"Документ", "аА0.336.076 ТУ"}, {"Примечание", "красный"}}},
        {"HL2", Props{{"Value", "GREEN"}, {"Тип", "Светодиод {Светодиоды}"}, {"Наименование", "АЛ307ГМ"},
                      {"Документ", "аА0.336.076 ТУ"}}},
        {"C1", Props{{"Value", "100n"}, {"Наименование", "Конденсатор керамический 100 нФ 0603"}}},
        {"C2", Props{{"Value", "4.7мк"}, {"Группа", "Конденсатор"}, {"Марка", "К10-17б"}, {"Класс точности", "±10%"},
                     {"Стандарт", "ОЖО.460.172 ТУ"}}},
        {"J1", Props{{"Value", "X"}, {"Тип", "Вилка"}, {"Исключить", ""}}},
        {"R4", Props{{"Value", "1k"}, {"Группа", "Резистор"}, {"Исключён из ПЭ", ""}}},
        {"N1", Props{{"Value", "?"}}},
    }));
    const QString store = emptyStore(dir);
    const QByteArray before = [&] {
        QFile f(design);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString xlsx = dir.filePath("other.xlsx");
    const Outcome r = run(kPerechen, {"export", design, "-o", xlsx, "--db", store});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    // One line for the part left out unasked; those their fields exclude are not in it.
    EXPECT_EQ(r.errors.split(u'\n', Qt::SkipEmptyParts).filter("perechen export"),
              QStringList{"perechen export: warning: 1 элемент не вошёл в перечень: N1 — подробнее: perechen check"});
    EXPECT_EQ(listRows(xlsx).split(u'\n'),
              (QStringList{"#|Конденсаторы",
                           "C1|керамический 100 нФ 0603|1|",
                           "C2|К10-17б-4,7 мкФ-±10% ОЖО.460.172 ТУ|1|",
                           "#|Светодиоды",
                           "HL1|АЛ307БМ аА0.336.076 ТУ|1|красный",
                           "HL2|АЛ307ГМ аА0.336.076 ТУ|1|",
                           "#|Резисторы",
                           "R1|МЛТ-0,125-330 кОм±5%-В ОЖО.467.180 ТУ|1|",
                           "R2*|МЛТ-0,125-330 кОм±5%-В ОЖО.467.180 ТУ|1|",
                           "R3|МЛТ-0,125-330 кОм±5%-В ОЖО.467.180 ТУ|1|"}));
    QFile after(design);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// KiCad's own letters name no class of ГОСТ 2.710's (D diodes, Q
// transistors, J connectors, Y crystals): the class word comes from what
// KiCad knows of the symbol, its library and name, and `check` notes each
// designator whose letters are not the standard's, without failing --strict.
TEST(PerechenExport, ClassWordsFromKicadsOwnLibraries)
{
    QTemporaryDir dir;
    using Props = std::vector<std::pair<QString, QString>>;
    const QString design = dir.filePath("demo.kicad_sch");
    ASSERT_TRUE(writeKicadSheet(design, {
        {"D1", Props{{"lib_id", "Device:D"}, {"Value", "1N4148"}}},
        {"D2", Props{{"lib_id", "Device:LED"}, {"Value", "RED"}}},
        {"J1", Props{{"lib_id", "Connector_Generic:Conn_01x04"}, {"Value", "PLS-4"}}},
        {"Q1", Props{{"lib_id", "Device:Q_NPN_BEC"}, {"Value", "BC847"}}},
        {"SW1", Props{{"lib_id", "Switch:SW_Push"}, {"Value", "PB-11"}}},
        {"U1", Props{{"lib_id", "MCU_ST_STM32F1:STM32F103C8Tx"}, {"Value", "STM32F103C8T6"}}},
        {"Y1", Props{{"lib_id", "Device:Crystal"}, {"Value", "8MHz"}}},
    }));
    const QString store = emptyStore(dir);
    const QString xlsx = dir.filePath("demo.xlsx");
    const Outcome r = run(kPerechen, {"export", design, "-o", xlsx, "--db", store, "--strict", "--no-frame"});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    const QString rows = runPython("import sys, openpyxl\n"
                                   "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                   "for r in range(3, 30):\n"
                                   "    d, n = ws.cell(r, 2).value, ws.cell(r, 3).value\n"
                                   "    if d: print(d, n, sep='|')\n"
                                   "    elif n: print('#', n, sep='|')\n",
                                   {xlsx});
    EXPECT_EQ(rows.split(u'\n'), (QStringList{"#|Диоды", "D1|1N4148", "#|Светодиоды", "D2|RED", "#|Соединители",
                                               "J1|PLS-4", "#|Транзисторы", "Q1|BC847", "#|Переключатель", "SW1|PB-11",
                                               "#|Микросхемы", "U1|STM32F103C8T6", "#|Резонаторы кварцевые",
                                               "Y1|8 МГц"}));

    QProcess check;
    check.start(kPerechen, {"check", design, "--db", store});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(check.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"D1: по ГОСТ 2.710 диод обозначают VD", "D2: по ГОСТ 2.710 светодиод обозначают HL (VD)",
                                  "J1: по ГОСТ 2.710 соединитель обозначают X (XP, XS)",
                                  "Q1: по ГОСТ 2.710 транзистор обозначают VT",
                                  "U1: по ГОСТ 2.710 микросхему обозначают D (DA, DD)",
                                  "Y1: по ГОСТ 2.710 кварцевый резонатор обозначают ZQ (BQ)"}));
}
