#include "../testfiles.h"
#include "platform/runtimemodule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace perechen;

namespace {

const QString kProgId = QStringLiteral("MSFlexGridLib.MSFlexGrid");
const QString kInterface = QStringLiteral("perechen.FlexGrid/2");

using perechen::testing::readAll;
using perechen::testing::writeAll;

// A system folder holding copies of the three grid-control files the build made.
class ControlFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        for (const char *ext : {".OCX", ".OCA", ".DEP"}) {
            const QString name = QStringLiteral("MSFLXGRD") + QString::fromLatin1(ext);
            ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/") + name, mDir.filePath(name)))
                << name.toStdString();
        }
    }
    QString path(const char *ext) const { return mDir.filePath(QStringLiteral("MSFLXGRD") + QString::fromLatin1(ext)); }
    std::shared_ptr<RuntimeModule> load(QString &reason) const
    {
        return RuntimeModule::loadControl(mDir.path(), QStringLiteral("MSFLXGRD"), kProgId, kInterface, reason);
    }

    QTemporaryDir mDir;
};

} // namespace

TEST_F(ControlFiles, TheBuiltModuleMatchesItsDescriptionAndOffersItsFactory)
{
    QString reason;
    const auto module = load(reason);
    ASSERT_TRUE(module) << reason.toStdString();
    EXPECT_EQ(module->description().progId, kProgId);
    EXPECT_EQ(module->description().factory, QStringLiteral("CreateFlexGrid"));
    EXPECT_NE(module->factory(), nullptr);
}

TEST_F(ControlFiles, AnyDamageToTheThreeFilesIsRefusedWithTheFileNamed)
{
    const struct {
        const char *what;
        const char *file;
        std::function<QByteArray(QByteArray)> damage;
        const char *reasonPart;
    } cases[] = {
        {"module changed by one byte", ".OCX",
         [](QByteArray b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x5a); return b; }, "does not match"},
        {"module missing", ".OCX", nullptr, "MSFLXGRD.OCX"},
        {"description of another interface", ".OCA",
         [](QByteArray b) { return b.replace("perechen.FlexGrid/2", "perechen.FlexGrid/1"); }, "MSFLXGRD.OCA"},
        {"description without digest", ".OCA",
         [](QByteArray b) { return b.replace("SHA256=", "Digest="); }, "incomplete"},
        {"description missing", ".OCA", nullptr, "MSFLXGRD.OCA"},
        {"dependency that is not there", ".DEP",
         [](QByteArray b) { return b + "libPerechenNoSuchLibrary.so.9 1.0\n"; }, "not found"},
        {"Qt newer than this one", ".DEP",
         [](QByteArray) { return QByteArray("libQt6Core.so.6 6.999.0\n"); }, "needed"},
        {"malformed dependency line", ".DEP",
         [](QByteArray b) { return b + "libQt6Core.so.6\n"; }, "malformed"},
        {"dependency list missing", ".DEP", nullptr, "MSFLXGRD.DEP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray original = readAll(path(c.file));
        if (c.damage)
            writeAll(path(c.file), c.damage(original));
        else
            QFile::remove(path(c.file));
        QString reason;
        EXPECT_FALSE(load(reason));
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reasonPart))) << reason.toStdString();
        writeAll(path(c.file), original);
    }
}

TEST(ModuleTexts, DescriptionAndDependenciesParse)
{
    ModuleDescription d;
    QString reason;
    ASSERT_TRUE(ParseModuleDescription("; comment\n[A.B]\nModule=X.OCX\nInterface=i/1\nFactory=F\nSHA256="
                                           + QByteArray(64, 'A') + "\n",
                                       d, reason));
    EXPECT_EQ(d.progId, QStringLiteral("A.B"));
    EXPECT_EQ(d.sha256, QString(64, u'a'));
    EXPECT_FALSE(ParseModuleDescription("Module=X.OCX\n", d, reason));
    EXPECT_FALSE(ParseModuleDescription("[A]\n[B]\n", d, reason));

    std::vector<ModuleDependency> deps;
    ASSERT_TRUE(ParseModuleDependencies("# c\nlibA.so.1   2.3\n\nlibB.so 1\n", deps, reason));
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[1].library, QStringLiteral("libB.so"));
    EXPECT_FALSE(ParseModuleDependencies("libA.so x.y\n", deps, reason));
}

TEST(ModuleTexts, VersionsMustKeepTheMajorNumberAndNotGoBack)
{
    const struct {
        const char *have;
        const char *need;
        bool ok;
    } cases[] = {
        {"6.4.2", "6.4.2", true}, {"6.5.0", "6.4.2", true}, {"6.4.1", "6.4.2", false},
        {"7.0.0", "6.4.2", false}, {"6.4.2", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.have) + " vs " + c.need);
        EXPECT_EQ(VersionSatisfies(QString::fromLatin1(c.have), QString::fromLatin1(c.need)), c.ok);
    }
}
