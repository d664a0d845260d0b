#include "startup/supportfiles.h"
#include "../recordingmessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace perechen;

namespace {

enum Where { Nowhere, ProgramOnly, SystemToo };

struct Case {
    const char *what;
    Where dbx, ocx, oca, dep;
    bool answer;
    const char *message; // nullptr: none
};

void touch(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SupportFiles, MissingOnesAreCopiedOrReportedTogetherInListOrder)
{
    const Case cases[] = {
        {"all in the system folder", SystemToo, SystemToo, SystemToo, SystemToo, true, nullptr},
        {"all only beside the program", ProgramOnly, ProgramOnly, ProgramOnly, ProgramOnly, true, nullptr},
        {"two missing everywhere", ProgramOnly, SystemToo, Nowhere, Nowhere, false, "Do not find MSFLXGRD.OCA   MSFLXGRD.DEP"},
        {"first and last missing", Nowhere, ProgramOnly, SystemToo, Nowhere, false, "Do not find DBX32.dll   MSFLXGRD.DEP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("program"));
        const QString system = dir.filePath(QStringLiteral("windows/System32"));
        QDir().mkpath(program);
        const Where where[] = {c.dbx, c.ocx, c.oca, c.dep};
        for (int i = 0; i < 4; ++i) {
            const QString name = kSupportFiles[i];
            if (where[i] != Nowhere)
                touch(program + u'/' + name, name.toLatin1());
            if (where[i] == SystemToo)
                touch(system + u'/' + name, "already there");
        }

        RecordingMessages messages;
        EXPECT_EQ(EnsureSupportFiles(program, system, messages), c.answer);
        if (c.message) {
            ASSERT_EQ(messages.shown().size(), 1u);
            const Message &m = messages.shown()[0];
            EXPECT_EQ(m.text, QString::fromLatin1(c.message));
            EXPECT_EQ(m.icon, MessageIcon::None);
            EXPECT_EQ(m.buttons, MessageButtons::Ok);
            EXPECT_TRUE(m.title.isEmpty());
        } else {
            EXPECT_TRUE(messages.shown().empty());
        }
        // Whatever could be found stands in the system folder afterwards,
        // and a file already there is left as it was.
        for (int i = 0; i < 4; ++i) {
            const QString target = system + u'/' + kSupportFiles[i];
            EXPECT_EQ(QFile::exists(target), where[i] != Nowhere) << kSupportFiles[i].toStdString();
            if (where[i] == SystemToo) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), QByteArray("already there"));
            }
        }
    }
}

TEST(SupportFiles, AFileThatCannotBeCopiedStopsStartUpNamingIt)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    const QString system = dir.filePath(QStringLiteral("System32"));
    for (const QString &name : kSupportFiles)
        touch(program + u'/' + name, "x");
    // A folder in the way of the copy: it fails for every user, root included.
    QDir().mkpath(system + QStringLiteral("/MSFLXGRD.OCX/inside"));

    RecordingMessages messages;
    EXPECT_FALSE(EnsureSupportFiles(program, system, messages));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("MSFLXGRD.OCX")));
    EXPECT_FALSE(QFile::exists(system + QStringLiteral("/MSFLXGRD.OCA")));
}
