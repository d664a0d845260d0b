#include "platform/windowsfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace perechen;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class EnvGuard {
public:
    explicit EnvGuard(const char *name) : mName(name), mHad(qEnvironmentVariableIsSet(name)), mOld(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char *mName;
    bool mHad;
    QByteArray mOld;
};

} // namespace

TEST(WindowsFolder, ComesFromTheEnvironmentTrimmedOrFallsBackToThePerUserFolder)
{
    EnvGuard guard("PERECHEN_WINDOWS_DIR");
    qputenv("PERECHEN_WINDOWS_DIR", "  /opt/win  ");
    EXPECT_EQ(WindowsFolder(), QStringLiteral("/opt/win"));
    EXPECT_EQ(SystemFolder(WindowsFolder()), QStringLiteral("/opt/win/System32"));

    for (const char *unset : {"", "   "}) {
        SCOPED_TRACE(unset);
        qputenv("PERECHEN_WINDOWS_DIR", unset);
        const QString folder = WindowsFolder();
        EXPECT_TRUE(folder.endsWith(QStringLiteral("/perechen/windows"))) << folder.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(folder));
    }
}

TEST(FileNameOfPath, TakesTheTextAfterTheLastSeparator)
{
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {R"(C:\Projects\board.sch)", "board.sch"},
        {"/home/user/designs/board.sch", "board.sch"},
        {R"(C:\mixed/folder\last.sch)", "last.sch"},
        {"board.sch", ""},
        {"", ""},
        {"/trailing/", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameOfPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.name));
    }
}

TEST(FileCopy, CreatesTheTargetFolderReplacesAnOldFileAndTellsFoldersFromFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("DBX32.dll"));
    writeFile(source, "new bytes");
    const QString target = dir.filePath(QStringLiteral("windows/System32/DBX32.dll"));

    EXPECT_FALSE(FileExists(target));
    ASSERT_TRUE(CopyFile(source, target));
    EXPECT_TRUE(FileExists(target));

    writeFile(target, "old and longer bytes");
    ASSERT_TRUE(CopyFile(source, target));
    QFile copied(target);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("new bytes"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));

    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("windows"))));
    EXPECT_FALSE(CopyFile(dir.filePath(QStringLiteral("missing")), target));
}
