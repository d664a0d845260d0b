// perechen export and check on a KiCad 10 project with design variants, run
// as programs: the variant asked for is the list written, an unknown one is
// a wrong command line, and KiCad's netlist stands for its project.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../testfiles.h"

namespace {

const QString kProject = QStringLiteral(PERECHEN_SOURCE_DIR "/tests/design/data/kicad10");

using Outcome = perechen::testing::PerechenRun;

Outcome perechen(const QStringList &arguments)
{
    return perechen::testing::runPerechen(arguments);
}

// Every text of the workbook's parts, read back independently of its writer.
QString workbookText(const QString &xlsx)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                            "print(''.join(z.read(n).decode('utf-8') for n in z.namelist() if n.endswith('.xml')))"),
             xlsx});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class KicadVariants : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        for (const QString &name : QDir(kProject).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(kProject).filePath(name), path(name)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), path("store.mdb")));
        QFile::setPermissions(path("store.mdb"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // What KiCad's "Generate BOM" dialog hands its command as %I.
        QFile netlist(path("multi.xml"));
        ASSERT_TRUE(netlist.open(QIODevice::WriteOnly));
        ASSERT_GT(netlist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export version=\"E\"/>\n"), 0);
    }
    QString path(const char *name) const { return mDir.filePath(QString::fromUtf8(name)); }
    QString path(const QString &name) const { return mDir.filePath(name); }
    QTemporaryDir mDir;
};

TEST_F(KicadVariants, ExportWritesTheListOfTheVariantAskedFor)
{
    struct Case {
        const char *design;
        const char *variant;
        QStringList present, absent;
    };
    const Case cases[] = {
        {"multi.kicad_pro", nullptr, {"C1", "VD1"}, {"VD2", "R99"}},
        {"multi.xml", "Lite", {"R1"}, {"C1", "R3", "VD1"}},
        {"multi.kicad_pro", "Full", {"VD2", "R2", "C1"}, {}},
    };
    for (const Case &c : cases) {
        QStringList arguments = {QStringLiteral("export"), path(c.design), QStringLiteral("-o"), path("list.xlsx"),
                                 QStringLiteral("--db"), path("store.mdb")};
        if (c.variant != nullptr)
            arguments << QStringLiteral("--variant") << QString::fromUtf8(c.variant);
        const Outcome run = perechen(arguments);
        ASSERT_EQ(run.status, 0) << c.design << ": " << run.errors.toStdString();
        const QString text = workbookText(path("list.xlsx"));
        for (const QString &refDes : c.present)
            EXPECT_TRUE(text.contains(">" + refDes + "<")) << c.design << " " << refDes.toStdString();
        for (const QString &refDes : c.absent)
            EXPECT_FALSE(text.contains(">" + refDes + "<")) << c.design << " " << refDes.toStdString();
    }
}

TEST_F(KicadVariants, UnknownVariantIsAWrongCommandLineListingTheKnownOnes)
{
    for (const char *command : {"export", "check"}) {
        QStringList arguments = {QString::fromUtf8(command), path("multi.kicad_pro"), QStringLiteral("--variant"),
                                 QStringLiteral("Pro"), QStringLiteral("--db"), path("store.mdb")};
        if (QByteArray(command) == "export")
            arguments << QStringLiteral("-o") << path("list.xlsx");
        const Outcome run = perechen(arguments);
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_TRUE(run.errors.contains(QStringLiteral("Lite, Full"))) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(path("list.xlsx")));
    }
    const Outcome sheet = perechen({QStringLiteral("check"), path("main.kicad_sch"), QStringLiteral("--db"),
                                    path("store.mdb")});
    EXPECT_EQ(sheet.status, 1);
    EXPECT_TRUE(sheet.errors.contains(QStringLiteral("open ") + path("multi.kicad_pro"))) << sheet.errors.toStdString();
}

} // namespace
