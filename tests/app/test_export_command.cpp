// perechen export run as a program: what -o writes by its extension.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../testfiles.h"

namespace {

const QString kDesign = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad/board.kicad_sch");

using Outcome = perechen::testing::PerechenRun;

Outcome perechen(const QStringList &arguments)
{
    return perechen::testing::runPerechen(arguments);
}

QByteArray head(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(5) : QByteArray();
}

TEST(ExportCommand, OutputIsAWorkbookOrByItsExtensionThePagesAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("store.mdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), store));
    QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    struct Case {
        QStringList outputs;                    // the arguments after -o
        std::vector<std::pair<QString, QByteArray>> written; // each file and how it begins
    };
    const Case cases[] = {
        {{QStringLiteral("list.pdf")}, {{QStringLiteral("list.pdf"), "%PDF-"}}},
        {{QStringLiteral("LIST.PDF")}, {{QStringLiteral("LIST.PDF"), "%PDF-"}}},
        {{QStringLiteral("list.xlsx")}, {{QStringLiteral("list.xlsx"), "PK\x03\x04\x14"}}},
        {{QStringLiteral("both.xlsx"), QStringLiteral("--pdf"), QStringLiteral("both.pdf")},
         {{QStringLiteral("both.xlsx"), "PK\x03\x04\x14"}, {QStringLiteral("both.pdf"), "%PDF-"}}},
    };
    for (const Case &c : cases) {
        QStringList arguments = {QStringLiteral("export"), kDesign, QStringLiteral("--db"), store, QStringLiteral("-o")};
        for (const QString &a : c.outputs)
            arguments << (a.startsWith(u'-') ? a : dir.filePath(a));
        const Outcome run = perechen(arguments);
        ASSERT_EQ(run.status, 0) << c.outputs.join(u' ').toStdString() << ": " << run.errors.toStdString();
        for (const auto &[name, begins] : c.written)
            EXPECT_EQ(head(dir.filePath(name)), begins) << name.toStdString();
        // Nothing but what was asked for: a PDF alone leaves no workbook.
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.PDF"),
                                                              QStringLiteral("*.xlsx")}, QDir::Files);
        EXPECT_EQ(qsizetype(files.size()), qsizetype(c.written.size())) << files.join(u' ').toStdString();
        for (const QString &f : files)
            QFile::remove(dir.filePath(f));
    }

    // A PDF named twice is a wrong command line, and nothing is written.
    const Outcome twice = perechen({QStringLiteral("export"), kDesign, QStringLiteral("--db"), store,
                                    QStringLiteral("-o"), dir.filePath(QStringLiteral("a.pdf")),
                                    QStringLiteral("--pdf"), dir.filePath(QStringLiteral("b.pdf"))});
    EXPECT_EQ(twice.status, 2);
    EXPECT_TRUE(twice.errors.contains(QStringLiteral("-o names the PDF already"))) << twice.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.pdf"))));
}

} // namespace
