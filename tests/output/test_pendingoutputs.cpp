#include "output/pendingoutputs.h"

#include "../testfiles.h"
#include "printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace perechen;
using namespace perechen::testing;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

// Whatever spelling or link leads to a file the run reads, or to the other
// output, is found; a file that merely looks alike is not.
TEST(OutputCollision, FindsEveryWayToNameATakenFile)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    writeAll(d.filePath("board.sch"), "design");
    writeAll(d.filePath("DATABASE.mdb"), "store");
    writeAll(d.filePath("other.sch"), "design");
    ASSERT_TRUE(QFile::link(d.filePath("board.sch"), d.filePath("link.sch")));
    ASSERT_TRUE(QFile::link("board.sch", d.filePath("relative.sch")));
    ASSERT_EQ(::link(QFile::encodeName(d.filePath("board.sch")).constData(),
                     QFile::encodeName(d.filePath("hard.sch")).constData()),
              0);
    ASSERT_TRUE(d.mkdir("sub"));
    ASSERT_TRUE(QFile::link(dir.path(), d.filePath("sub/up")));
    const std::vector<NamedFile> taken = {{"the design", d.filePath("board.sch")},
                                          {"the title-block store", d.filePath("DATABASE.mdb")},
                                          {"also the workbook", d.filePath("list.xlsx")}};

    const struct {
        QString output;
        QString says; // empty: free to write
    } cases[] = {
        {d.filePath("board.sch"), "it is the design " + d.filePath("board.sch")},
        {d.filePath("link.sch"), "it is the design"},
        {d.filePath("relative.sch"), "it is the design"},
        {d.filePath("hard.sch"), "it is the design"},
        {d.filePath("sub/../board.sch"), "it is the design"},
        {d.filePath("sub/up/board.sch"), "it is the design"},
        {d.filePath("DATABASE.mdb"), "it is the title-block store " + d.filePath("DATABASE.mdb")},
        {d.filePath("list.xlsx"), "it is also the workbook " + d.filePath("list.xlsx")},
        {d.filePath("sub/up/list.xlsx"), "it is also the workbook"},
        {d.filePath("other.sch"), ""},
        {d.filePath("list.pdf"), ""},
        {d.filePath("sub/list.xlsx"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        const QString why = OutputCollision(c.output, taken);
        if (c.says.isEmpty())
            EXPECT_EQ(why, QString());
        else
            EXPECT_TRUE(why.startsWith(c.says)) << why.toStdString();
    }
    EXPECT_EQ(readAll(d.filePath("board.sch")), "design");
}

// Two outputs are put in place together or not at all: when the second
// cannot be, the first target is as it was (old contents, or absent), and no
// temporary or kept-aside file is left behind.
TEST(PendingOutputs, CommitIsAllOrNothing)
{
    struct Case {
        const char *what;
        bool firstExists;
        std::function<void(const QDir &)> spoil; // done after both are written, before the commit
        bool succeeds;
    };
    const Case cases[] = {
        {"both replaced", true, [](const QDir &) {}, true},
        {"both new", false, [](const QDir &) {}, true},
        {"second target became a folder, first replaced",
         true,
         [](const QDir &d) {
             d.mkpath("b.pdf/inside");
         },
         false},
        {"second target became a folder, first new",
         false,
         [](const QDir &d) {
             d.mkpath("b.pdf/inside");
         },
         false},
        {"second temporary gone",
         true,
         [](const QDir &d) {
             for (const QString &name : d.entryList({".b.pdf.*"}, QDir::Files | QDir::Hidden))
                 QFile::remove(d.filePath(name));
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QDir d(dir.path());
        if (c.firstExists)
            writeAll(d.filePath("a.xlsx"), "old a");
        const QStringList before = entries(dir.path());
        {
            PendingOutputs files;
            ASSERT_EQ(files.add(d.filePath("a.xlsx")), QString());
            ASSERT_EQ(files.add(d.filePath("b.pdf")), QString());
            writeAll(files.temporary(0), "new a");
            writeAll(files.temporary(1), "new b");
            c.spoil(d);
            const QString error = files.commit();
            if (c.succeeds) {
                EXPECT_EQ(error, QString());
            } else {
                EXPECT_TRUE(error.startsWith("cannot write " + d.filePath("b.pdf") + ": ")) << error.toStdString();
            }
        }
        if (c.succeeds) {
            EXPECT_EQ(entries(dir.path()), (QStringList{"a.xlsx", "b.pdf"}));
            EXPECT_EQ(readAll(d.filePath("a.xlsx")), "new a");
            EXPECT_EQ(readAll(d.filePath("b.pdf")), "new b");
            continue;
        }
        QStringList expected = before;
        if (QFileInfo(d.filePath("b.pdf")).isDir())
            expected = QStringList(before) << "b.pdf";
        expected.sort();
        EXPECT_EQ(entries(dir.path()), expected);
        if (c.firstExists) {
            EXPECT_EQ(readAll(d.filePath("a.xlsx")), "old a");
        }
    }
}

// A target that is a symbolic link is replaced as a name, like any file: the
// file it pointed to is never written, and a failed commit brings the link back.
TEST(PendingOutputs, LinkedTargetIsReplacedAsANameAndRestored)
{
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed commit" : "commit");
        QTemporaryDir dir;
        const QDir d(dir.path());
        writeAll(d.filePath("elsewhere.xlsx"), "theirs");
        ASSERT_TRUE(QFile::link("elsewhere.xlsx", d.filePath("a.xlsx")));
        {
            PendingOutputs files;
            ASSERT_EQ(files.add(d.filePath("a.xlsx")), QString());
            ASSERT_EQ(files.add(d.filePath("b.pdf")), QString());
            writeAll(files.temporary(0), "new a");
            writeAll(files.temporary(1), "new b");
            if (fail)
                d.mkpath("b.pdf/inside");
            EXPECT_EQ(files.commit().isEmpty(), !fail);
        }
        EXPECT_EQ(readAll(d.filePath("elsewhere.xlsx")), "theirs");
        EXPECT_EQ(QFileInfo(d.filePath("a.xlsx")).isSymLink(), fail);
        EXPECT_EQ(readAll(d.filePath("a.xlsx")), fail ? "theirs" : "new a");
        EXPECT_EQ(entries(dir.path()), (QStringList{"a.xlsx", "b.pdf", "elsewhere.xlsx"}));
    }
}
