#include "platform/programlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace perechen;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProgramLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mHadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        mOldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", mDir.filePath(QStringLiteral("home/data")).toLocal8Bit());
    }
    void TearDown() override
    {
        if (mHadXdg)
            qputenv("XDG_DATA_HOME", mOldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString path(const char *relative) const { return mDir.filePath(QString::fromUtf8(relative)); }

    QTemporaryDir mDir;
    bool mHadXdg = false;
    QByteArray mOldXdg;
};

} // namespace

TEST_F(ProgramLayoutTest, TheLayoutAroundTheProgramDecidesWhereItsFilesAre)
{
    const struct {
        const char *name;
        std::vector<const char *> files; // relative to the test folder
        const char *program;             // the program's folder
        bool installed;
        const char *programFolder;
        const char *store; // relative; "~" stands for the user's data folder
    } cases[] = {
        {"build tree", {"build/bin/DATABASE.mdb"}, "build/bin", false, "build/bin", "build/bin/DATABASE.mdb"},
        {"portable copy", {"copy/DATABASE.mdb"}, "copy", false, "copy", "copy/DATABASE.mdb"},
        {"installed", {"usr/share/perechen/DATABASE.mdb"}, "usr/bin", true, "usr/lib/perechen", "~/DATABASE.mdb"},
        {"installed under another prefix",
         {"opt/p/share/perechen/DATABASE.mdb"}, "opt/p/bin", true, "opt/p/lib/perechen", "~/DATABASE.mdb"},
        // A store beside the program wins even in a tree that looks installed.
        {"store beside an installed program",
         {"usr/bin/DATABASE.mdb", "usr/share/perechen/DATABASE.mdb"}, "usr/bin", false, "usr/bin", "usr/bin/DATABASE.mdb"},
        // Neither: the program folder is the program's own, without a store.
        {"bin without a template", {}, "bare/bin", false, "bare/bin", "bare/bin/DATABASE.mdb"},
        {"template beside a folder not named bin",
         {"x/share/perechen/DATABASE.mdb"}, "x/programs", false, "x/programs", "x/programs/DATABASE.mdb"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *f : c.files)
            writeFile(path(f), "store");
        QDir().mkpath(path(c.program));
        const ProgramLayout layout = FindProgramLayout(path(c.program));
        EXPECT_EQ(layout.installed, c.installed);
        EXPECT_EQ(layout.programFolder, QDir::cleanPath(path(c.programFolder)));
        const QString store = QString::fromUtf8(c.store);
        EXPECT_EQ(layout.storePath, store.startsWith(u'~') ? UserDataFolder() + store.mid(1) : path(c.store));
        EXPECT_EQ(layout.storePath.startsWith(UserDataFolder()), c.installed);
    }
}

TEST_F(ProgramLayoutTest, TheUserDataFolderFollowsAnAbsoluteXdgDataHomeOnly)
{
    EXPECT_EQ(UserDataFolder(), path("home/data/perechen"));
    for (const char *ignored : {"", "relative/data"}) {
        SCOPED_TRACE(ignored);
        qputenv("XDG_DATA_HOME", ignored);
        EXPECT_EQ(UserDataFolder(), QDir::homePath() + QStringLiteral("/.local/share/perechen"));
    }
}

TEST_F(ProgramLayoutTest, TheUserStoreIsMadeFromTheTemplateOnceAndIsTheUsers)
{
    const QByteArray empty("SQLite format 3\0 the empty store", 33);
    writeFile(path("usr/share/perechen/DATABASE.mdb"), empty);
    QDir().mkpath(path("usr/bin"));
    // An installed template is read-only; the user's copy must not be.
    ASSERT_TRUE(QFile::setPermissions(path("usr/share/perechen/DATABASE.mdb"), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const ProgramLayout layout = FindProgramLayout(path("usr/bin"));
    ASSERT_TRUE(layout.installed);

    EXPECT_EQ(EnsureUserStore(layout), QString());
    EXPECT_EQ(readFile(layout.storePath), empty);
    EXPECT_TRUE(QFileInfo(layout.storePath).permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(QDir(UserDataFolder()).entryList(QDir::Files), QStringList{QStringLiteral("DATABASE.mdb")});

    // A store already there is the user's data: never replaced.
    writeFile(layout.storePath, "the user's titles");
    EXPECT_EQ(EnsureUserStore(layout), QString());
    EXPECT_EQ(readFile(layout.storePath), QByteArray("the user's titles"));
}

TEST_F(ProgramLayoutTest, AMissingTemplateIsReportedAndLeavesNothingBehind)
{
    writeFile(path("usr/share/perechen/DATABASE.mdb"), "store");
    QDir().mkpath(path("usr/bin"));
    const ProgramLayout layout = FindProgramLayout(path("usr/bin"));
    ASSERT_TRUE(QFile::remove(layout.storeTemplate));

    const QString failure = EnsureUserStore(layout);
    EXPECT_TRUE(failure.contains(layout.storeTemplate)) << failure.toStdString();
    EXPECT_TRUE(QDir(UserDataFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ProgramLayoutTest, APortableLayoutIsNeverGivenAStore)
{
    QDir().mkpath(path("bare/bin"));
    const ProgramLayout layout = FindProgramLayout(path("bare/bin"));
    EXPECT_EQ(EnsureUserStore(layout), QString());
    EXPECT_FALSE(QFile::exists(layout.storePath));
    EXPECT_FALSE(QFile::exists(UserDataFolder()));
}
