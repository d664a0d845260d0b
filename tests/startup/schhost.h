#pragma once

// Test helpers shared by the tests that talk to a real sch-host: small
// designs written as P-CAD ASCII files, and an sch-host process that is
// always killed with its owner.

#include "common/messageseam.h"
#include "../recordingmessages.h"
#include "schematic/cp1251.h"
#include "schematic/dbxlibrary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <utility>
#include <vector>

namespace perechen::testing {

using Attrs = std::vector<std::pair<QString, QString>>;

struct TestComponent {
    QString refDes;
    Attrs attributes;
    QString compRef = QStringLiteral("PART");
};

inline QByteArray quotedText(const QString &text)
{
    QByteArray bytes = EncodeCp1251(text).bytes;
    bytes.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + bytes + '"';
}

// A design with one netlist holding the components, in Windows-1251.
inline QByteArray DesignText(const std::vector<TestComponent> &components)
{
    QByteArray text = "ACCEL_ASCII \"C:\\Projects\\test.sch\"\n\n(asciiHeader\n  (asciiVersion 3 0)\n"
                      "  (fileUnits Mil)\n)\n\n(netlist \"Netlist_1\"\n  (globalAttrs\n  )\n";
    for (const TestComponent &c : components) {
        text += "  (compInst " + quotedText(c.refDes) + "\n    (compRef " + quotedText(c.compRef) + ")\n";
        for (const auto &[name, value] : c.attributes)
            text += "    (attr " + quotedText(name) + " " + quotedText(value) + ")\n";
        text += "  )\n";
    }
    return text + ")\n";
}

inline bool WriteDesign(const QString &path, const std::vector<TestComponent> &components)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(DesignText(components)) >= 0;
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `sch-host serve` on a private socket; PERECHEN_SCH_HOST_SOCKET points the
// connector (and the sch-host commands) at it.
class SchHost {
public:
    explicit SchHost(const QString &socketPath) : mSocket(socketPath)
    {
        qputenv("PERECHEN_SCH_HOST_SOCKET", socketPath.toLocal8Bit());
        qputenv("PERECHEN_DBX_TIMEOUT_MS", "3000");
    }
    ~SchHost() { stop(); }
    SchHost(const SchHost &) = delete;
    SchHost &operator=(const SchHost &) = delete;

    static QString program() { return QStringLiteral(PERECHEN_BIN_DIR "/sch-host"); }

    // Starts serving `design`; false (with the host's words in error()) when it does not.
    bool serve(const QString &design)
    {
        stop();
        mProcess.setProgram(program());
        mProcess.setArguments({QStringLiteral("serve"), design, QStringLiteral("--no-window")});
        // Killed with the test even when the test itself dies (an abort skips destructors).
        mProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        mProcess.start();
        if (!mProcess.waitForStarted(5000))
            return false;
        while (!mProcess.canReadLine() && mProcess.state() == QProcess::Running)
            mProcess.waitForReadyRead(5000);
        return mProcess.readLine().startsWith("sch-host: serving");
    }

    // One sch-host command against this host; its exit code.
    int command(const QStringList &args, QString *output = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(), args);
        p.waitForFinished(15000);
        if (output)
            *output = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    void stop()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
    }

    QString error() { return QString::fromUtf8(mProcess.readAllStandardError()); }

private:
    QString mSocket;
    QProcess mProcess;
};

// A test folder, an sch-host on a socket in it, and the connector of the
// program folder.
class HostedDesignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        ASSERT_TRUE(mDbx.isLoaded()) << mDbx.error().toStdString();
    }

    // Writes the design and serves it; its path.
    QString serve(const std::vector<TestComponent> &components)
    {
        const QString path = mDir.filePath(QStringLiteral("design.sch"));
        EXPECT_TRUE(WriteDesign(path, components));
        EXPECT_TRUE(mHost.serve(path)) << mHost.error().toStdString();
        return path;
    }

    QTemporaryDir mDir;
    SchHost mHost{mDir.filePath(QStringLiteral("host.sock"))};
    DbxLibrary mDbx{QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll")};
    RecordingMessages mMessages;
};

} // namespace perechen::testing
