#include "../testfiles.h"
#include "schematic/dbxlibrary.h"

#include "design/design.h"
#include "design/pcad/pcadschematic.h"
#include "host/protocol.h"
#include "design/textcodec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <tuple>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace perechen;

namespace {

const QString kDemo = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch");

using perechen::testing::copyFiles;
using perechen::testing::filesIn;
using perechen::testing::readAll;
using perechen::testing::writeAll;

QByteArray cp(const char *utf8)
{
    return QByteArray::fromStdString(design::cp1251FromUtf8Lossy(utf8));
}

// Replaces the first `from` that follows `anchor`.
QByteArray replacedAfter(QByteArray text, const QByteArray &anchor, const QByteArray &from, const QByteArray &to)
{
    const qsizetype a = text.indexOf(anchor);
    const qsizetype at = a < 0 ? -1 : text.indexOf(from, a);
    EXPECT_GE(at, 0) << anchor.toStdString() << " / " << from.toStdString();
    return at < 0 ? text : text.replace(at, from.size(), to);
}

struct Walked {
    std::string refDes;
    std::string type;
    std::vector<std::pair<std::string, std::string>> attributes;
    // The names of the attributes whose value is only a stand-in.
    std::vector<std::string> notHeld;
    // The names of the attributes the design only shows (derived).
    std::vector<std::string> derived;
    bool operator==(const Walked &) const = default;
};

// What the parser reads from a file: the independent view of a design that
// a walk through the connector must reproduce.
std::vector<Walked> parsed(const QString &path, const std::string &variant = {})
{
    std::string error;
    auto design = design::loadDesign(path.toStdString(), &error, variant);
    EXPECT_TRUE(design) << error;
    std::vector<Walked> out;
    for (std::size_t c = 0; design && c < design->componentCount(); ++c) {
        Walked w{design->refDes(c), design->type(c), {}, {}, {}};
        for (std::size_t a = 0; a < design->attributeCount(c); ++a) {
            // The record holds what fits its field.
            w.attributes.emplace_back(design->attributeName(c, a),
                                      design->attributeValue(c, a).substr(0, sizeof AttributeRecord::value - 1));
            if (!design->attributeValueHeld(c, a))
                w.notHeld.push_back(design->attributeName(c, a));
            if (design->attributeDerived(c, a))
                w.derived.push_back(design->attributeName(c, a));
        }
        out.push_back(std::move(w));
    }
    return out;
}

// The connector, loaded once as the program loads it.
DbxLibrary &dbx()
{
    static DbxLibrary library(QStringLiteral(DBX_CONNECTOR));
    return library;
}

std::vector<Walked> walk(int32_t *conv, int32_t *endStatus = nullptr)
{
    DbxLibrary &d = dbx();
    std::vector<Walked> out;
    ComponentRecord comp;
    AttributeRecord attr;
    int32_t rc = d.TGetFirstComponent(conv, &comp);
    for (; rc == 0; rc = d.TGetNextComponent(conv, &comp)) {
        Walked w{comp.refDes, comp.compType, {}, {}, {}};
        int32_t ra = d.TGetFirstCompAttribute(conv, comp.refDes, &attr);
        for (; ra == 0; ra = d.TGetNextCompAttribute(conv, &attr)) {
            w.attributes.emplace_back(attr.name, attr.value);
            const int32_t flags = attr.numbers[DBX_ATTRIBUTE_FLAGS_INDEX];
            if (flags & DBX_ATTRIBUTE_VALUE_NOT_HELD)
                w.notHeld.push_back(attr.name);
            if (flags & DBX_ATTRIBUTE_DERIVED)
                w.derived.push_back(attr.name);
            EXPECT_EQ(flags & ~(DBX_ATTRIBUTE_VALUE_NOT_HELD | DBX_ATTRIBUTE_DERIVED), 0) << w.refDes << " " << attr.name;
        }
        EXPECT_EQ(ra, DBX_NO_MORE_ITEMS) << w.refDes;
        out.push_back(std::move(w));
    }
    if (endStatus != nullptr)
        *endStatus = rc;
    return out;
}

// Finds the named attribute of a component by walking to it, leaving the
// record as last read.
bool readAttribute(int32_t *conv, const char *refDes, const char *name, AttributeRecord &attr)
{
    for (int32_t rc = dbx().TGetFirstCompAttribute(conv, refDes, &attr); rc == 0;
         rc = dbx().TGetNextCompAttribute(conv, &attr)) {
        if (std::strcmp(attr.name, name) == 0)
            return true;
    }
    return false;
}

// As the program writes a field: left-aligned, blank-padded, a NUL after
// the text only when asked.
template <std::size_t N>
void putField(char (&field)[N], const QByteArray &text, bool nul)
{
    std::memset(field, ' ', N);
    std::memcpy(field, text.constData(), std::min<std::size_t>(text.size(), N));
    if (nul && static_cast<std::size_t>(text.size()) < N)
        field[text.size()] = '\0';
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dbx().isLoaded()) << dbx().error().toStdString();
        ASSERT_TRUE(mDir.isValid());
        mSocket = mDir.filePath(QStringLiteral("sch-host.sock"));
        qputenv("PERECHEN_SCH_HOST_SOCKET", mSocket.toLocal8Bit());
        qputenv("PERECHEN_DBX_TIMEOUT_MS", "2000");
        mDesign = mDir.filePath(QStringLiteral("demo.sch"));
        ASSERT_TRUE(QFile::copy(kDemo, mDesign));
        QFile::setPermissions(mDesign, QFile::ReadOwner | QFile::WriteOwner);
    }

    void TearDown() override
    {
        if (mHost.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(mHost.processId()), SIGCONT);
            mHost.kill();
            mHost.waitForFinished(5000);
        }
    }

    // Starts `sch-host serve` and waits until it serves.
    void serve(const QString &design)
    {
        mHost.setProgram(QStringLiteral(SCH_HOST_PROGRAM));
        mHost.setArguments({QStringLiteral("serve"), design, QStringLiteral("--no-window")});
        mHost.start();
        ASSERT_TRUE(mHost.waitForStarted(5000));
        while (!mHost.canReadLine() && mHost.state() == QProcess::Running)
            mHost.waitForReadyRead(5000);
        ASSERT_TRUE(mHost.readLine().startsWith("sch-host: serving")) << mHost.readAllStandardError().toStdString();
    }

    // Runs an sch-host command; returns its exit code and keeps its output.
    int command(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(SCH_HOST_PROGRAM), args);
        p.waitForFinished(15000);
        mOutput = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    int32_t open()
    {
        int32_t conv = 0;
        const int32_t rc = dbx().TOpenDesign(0, 16000, "sch", &conv);
        EXPECT_EQ(rc, 0);
        return conv;
    }

    QTemporaryDir mDir;
    QString mSocket;
    QString mDesign;
    QProcess mHost;
    QString mOutput;
};

TEST_F(HostTest, WalksTheDemoAsTheFileHoldsIt)
{
    serve(mDesign);
    int32_t conv = open();
    DesignInfoRecord info;
    ASSERT_EQ(dbx().TGetDesignInfo(&conv, &info), 0);
    EXPECT_EQ(QString::fromLatin1(info.designName), mDesign);
    int32_t end = 0;
    const auto walked = walk(&conv, &end);
    EXPECT_EQ(end, DBX_NO_MORE_COMPONENTS);
    EXPECT_EQ(walked, parsed(kDemo));
    EXPECT_GE(walked.size(), 45u);
    EXPECT_EQ(dbx().TCloseDesign(&conv, ""), 0);
    EXPECT_EQ(dbx().TCloseDesign(&conv, ""), DBX_INVALID_CONV_HANDLE);
}

TEST_F(HostTest, ChangesReachTheFileOnlyOnSaveAndTouchNothingElse)
{
    serve(mDesign);
    const QByteArray original = readAll(mDesign);
    int32_t conv = open();
    AttributeRecord attr;

    ASSERT_TRUE(readAttribute(&conv, "R3", "Value", attr));
    putField(attr.value, "4k7 1%", true);
    EXPECT_EQ(dbx().TModifyCompAttribute(&conv, "R3", &attr), 0);

    ASSERT_TRUE(readAttribute(&conv, "DD1", "Type", attr));
    putField(attr.value, cp("К561ЛА9"), false); // blank-padded, no NUL
    EXPECT_EQ(dbx().TModifyCompAttribute(&conv, "DD1", &attr), 0);

    // Deleting the attribute just read lets the walk go on after it.
    ASSERT_TRUE(readAttribute(&conv, "DA2", "ID", attr));
    EXPECT_EQ(dbx().TDeleteCompAttribute(&conv, "DA2", &attr), 0);
    EXPECT_EQ(dbx().TGetNextCompAttribute(&conv, &attr), DBX_NO_MORE_ITEMS);

    // Added as the program adds: the record of the last attribute read, with
    // the name and a value of blanks only.
    ASSERT_TRUE(readAttribute(&conv, "R12", "Value", attr));
    putField(attr.name, "Title", true);
    putField(attr.value, "", false);
    EXPECT_EQ(dbx().TAddCompAttribute(&conv, "R12", &attr), 0);
    EXPECT_EQ(dbx().TAddCompAttribute(&conv, "R12", &attr), DBX_DUPLICATE_ATTRIBUTE);
    EXPECT_EQ(dbx().TCloseDesign(&conv, ""), 0);

    EXPECT_EQ(readAll(mDesign), original);
    ASSERT_EQ(command({"status"}), 0);
    EXPECT_TRUE(mOutput.contains("unsaved changes: yes")) << mOutput.toStdString();

    conv = open();
    ASSERT_EQ(dbx().TSaveDesign(&conv), 0);
    dbx().TCloseDesign(&conv, "");

    QByteArray expected = replacedAfter(original, "(compInst \"R3\"", "\"4k7\"", "\"4k7 1%\"");
    expected.replace(cp("\"К561ЛА7\""), cp("\"К561ЛА9\"")); // the component and its four gates
    expected = replacedAfter(expected, "(compInst \"DA2\"", "    (attr \"ID\" \"3341\")\r\n", "");
    expected = replacedAfter(expected, "(compInst \"R12\"", "(attr \"Value\" \"330 5%\")\r\n",
                             "(attr \"Value\" \"330 5%\")\r\n    (attr \"Title\" \"\")\r\n");
    EXPECT_EQ(readAll(mDesign), expected);

    // Opened again, the host serves what the file now holds.
    ASSERT_EQ(command({"open", mDesign}), 0) << mOutput.toStdString();
    conv = open();
    const auto walked = walk(&conv);
    dbx().TCloseDesign(&conv, "");
    EXPECT_EQ(walked, parsed(mDesign));
    const auto r12 = std::find_if(walked.begin(), walked.end(), [](const Walked &w) { return w.refDes == "R12"; });
    ASSERT_NE(r12, walked.end());
    EXPECT_EQ(r12->attributes.back(), std::make_pair(std::string("Title"), std::string()));
}

TEST_F(HostTest, RoutinesAnswerTheirStatuses)
{
    serve(mDesign);
    int32_t conv = open();
    int32_t other = open(); // conversations may overlap
    EXPECT_NE(conv, other);
    ComponentRecord comp;
    AttributeRecord attr{};
    int32_t bogus = 424242;
    EXPECT_EQ(dbx().TGetNextComponent(&conv, &comp), DBX_GETFIRST_NOT_CALLED);
    EXPECT_EQ(dbx().TGetNextCompAttribute(&conv, &attr), DBX_GETCOMP_NOT_CALLED);
    EXPECT_EQ(dbx().TGetFirstCompAttribute(&conv, "R99", &attr), DBX_COMPONENT_NOT_FOUND);
    EXPECT_EQ(dbx().TGetFirstComponent(&bogus, &comp), DBX_INVALID_CONV_HANDLE);
    EXPECT_EQ(dbx().TGetFirstCompAttribute(&conv, "GND1", &attr), 0);
    EXPECT_EQ(dbx().TGetNextCompAttribute(&conv, &attr), DBX_NO_MORE_ITEMS);

    ASSERT_TRUE(readAttribute(&other, "C10", "Value", attr));
    putField(attr.name, "Note", true);
    EXPECT_EQ(dbx().TModifyCompAttribute(&other, "C10", &attr), DBX_ITEM_NOT_FOUND);
    putField(attr.name, "Value", true);
    putField(attr.value, "1n\x98", true);
    EXPECT_EQ(dbx().TModifyCompAttribute(&other, "C10", &attr), DBX_INVALID_ATTRIBUTE_VALUE);
    putField(attr.name, "", true);
    EXPECT_EQ(dbx().TAddCompAttribute(&other, "C10", &attr), DBX_INVALID_ATTRIBUTE_NAME);

    // The selected item, at its offset in the record.
    SelectedItemRecord item;
    EXPECT_EQ(dbx().TGetFirstSelectedItem(&conv, &item), DBX_NO_MORE_ITEMS);
    ASSERT_EQ(command({"select", "VT2"}), 0) << mOutput.toStdString();
    ASSERT_EQ(dbx().TGetFirstSelectedItem(&conv, &item), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(&item) + 8292, "VT2");
    ASSERT_EQ(command({"select", "--other-item"}), 0);
    ASSERT_EQ(dbx().TGetFirstSelectedItem(&conv, &item), 0);
    EXPECT_STREQ(item.refDes, "");
    EXPECT_NE(command({"select", "Q77"}), 0);
    EXPECT_TRUE(mOutput.contains("no component Q77")) << mOutput.toStdString();
    dbx().TCloseDesign(&conv, "");
    dbx().TCloseDesign(&other, "");
}

TEST_F(HostTest, BusyHostAnswersEveryOpeningWith32106)
{
    serve(mDesign);
    ASSERT_EQ(command({"busy", "on"}), 0);
    for (int i = 0; i < 3; ++i) {
        int32_t conv = 0;
        EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &conv), DBX_SERVER_BUSY);
    }
    ASSERT_EQ(command({"busy", "off"}), 0);
    int32_t conv = open();
    EXPECT_EQ(dbx().TCloseDesign(&conv, ""), 0);
}

TEST_F(HostTest, HostThatGoesAwayGivesStatusesNotAHang)
{
    int32_t conv = 0;
    EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &conv), DBX_CONNECTION_ERROR);

    serve(mDesign);
    qputenv("PERECHEN_DBX_TIMEOUT_MS", "300");
    conv = open();
    ComponentRecord comp;
    ::kill(static_cast<pid_t>(mHost.processId()), SIGSTOP); // alive but silent
    int32_t stalled = 0;
    EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &stalled), DBX_CONNECTION_ERROR);
    EXPECT_EQ(dbx().TGetFirstComponent(&conv, &comp), DBX_SERVER_TERMINATED);
    EXPECT_EQ(dbx().TGetFirstComponent(&conv, &comp), DBX_NO_CONNECTION);
    dbx().TCloseDesign(&conv, "");

    ::kill(static_cast<pid_t>(mHost.processId()), SIGCONT);
    conv = open();
    mHost.kill();
    mHost.waitForFinished(5000);
    DesignInfoRecord info;
    EXPECT_EQ(dbx().TGetDesignInfo(&conv, &info), DBX_SERVER_TERMINATED);
    EXPECT_EQ(dbx().TSaveDesign(&conv), DBX_NO_CONNECTION);
    EXPECT_EQ(dbx().TCloseDesign(&conv, ""), 0);
    EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &conv), DBX_CONNECTION_ERROR);
}

TEST_F(HostTest, BadFilesAreRefusedAndNothingIsWritten)
{
    const QByteArray demo = readAll(kDemo);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"binary.sch", QByteArrayLiteral("PCAD\0\x01\x07\x00 schematic"), "save the design as ASCII"},
        {"board.pcb", "ACCEL_ASCII \"b.pcb\"\r\n(pcbDesign \"b\"\r\n)\r\n", "PCB design, not a schematic"},
        {"notes.txt", "Схема\n", "is neither a P-CAD ASCII schematic (ACCEL_ASCII) nor a KiCad schematic"},
        {"cut.kicad_sch", "(kicad_sch (version 20231120)\n  (symbol (lib_id \"Device:R\")\n", "line 2: the list (symbol opened here is not closed"},
        {"cut.sch", demo.left(demo.indexOf("(compInst \"C5\"") + 30), "is not closed: the file is truncated"},
        {"odd.sch", QByteArray(demo).replace("\"4k7\"", "\"4k7\x98\""), "holds the byte 0x98"},
    };
    serve(mDesign);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = mDir.filePath(QString::fromLatin1(c.name));
        writeAll(path, c.bytes);
        // Refused by a running host, which keeps its design...
        EXPECT_EQ(command({"open", path}), 1);
        EXPECT_TRUE(mOutput.contains(QString::fromLatin1(c.message))) << mOutput.toStdString();
        EXPECT_EQ(command({"status"}), 0);
        EXPECT_TRUE(mOutput.contains(mDesign)) << mOutput.toStdString();
        // ...and by one that would start on it.
        QProcess second;
        second.start(QStringLiteral(SCH_HOST_PROGRAM), {"serve", path, "--no-window"});
        second.waitForFinished(10000);
        EXPECT_EQ(second.exitCode(), 1);
        EXPECT_TRUE(second.readAllStandardError().contains(c.message));
        EXPECT_EQ(readAll(path), c.bytes);
    }
    // A second host on the same socket refuses with a message of its own.
    EXPECT_EQ(command({"serve", mDesign, "--no-window"}), 1);
    EXPECT_TRUE(mOutput.contains("already serving")) << mOutput.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(mSocket.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HostTest, PlainCProgramWalksTheDemoThroughTheHostAndInProcess)
{
    const auto expectedListing = [&] {
        QByteArray out = "design\t" + mDesign.toLocal8Bit() + "\n";
        for (const Walked &w : parsed(kDemo)) {
            out += QByteArray::fromStdString(w.refDes + "\t" + w.type + "\n");
            for (const auto &[name, value] : w.attributes)
                out += QByteArray::fromStdString("\t" + name + "\t" + value + "\n");
        }
        return out + "end\t" + QByteArray::number(DBX_NO_MORE_COMPONENTS) + "\n";
    }();
    const auto run = [](const QProcessEnvironment &env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WALK_DESIGN_PROGRAM), {});
        p.waitForFinished(15000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    serve(mDesign);
    EXPECT_EQ(run(QProcessEnvironment::systemEnvironment()), expectedListing);
    mHost.kill();
    mHost.waitForFinished(5000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PERECHEN_DBX_DESIGN"), mDesign);
    EXPECT_EQ(run(env), expectedListing);
}

TEST_F(HostTest, DesignServedInProcessNeedsNoHost)
{
    QString reason;
    EXPECT_FALSE(dbx().serveDesignFile(mDir.filePath("missing.sch"), &reason));
    EXPECT_TRUE(reason.contains("cannot open")) << reason.toStdString();
    ASSERT_TRUE(dbx().serveDesignFile(mDesign, &reason)) << reason.toStdString();

    const QByteArray original = readAll(mDesign);
    int32_t conv = open();
    EXPECT_EQ(walk(&conv), parsed(kDemo));
    AttributeRecord attr;
    ASSERT_TRUE(readAttribute(&conv, "L1", "Value", attr));
    putField(attr.value, "22uH 10%", true);
    ASSERT_EQ(dbx().TModifyCompAttribute(&conv, "L1", &attr), 0);
    EXPECT_EQ(readAll(mDesign), original);
    ASSERT_EQ(dbx().TSaveDesign(&conv), 0);
    dbx().TCloseDesign(&conv, "");
    EXPECT_EQ(readAll(mDesign), replacedAfter(original, "(compInst \"L1\"", "\"10uH 10%\"", "\"22uH 10%\""));

    // A path longer than the record's field keeps the file name and drops
    // folders from the front.
    const QString deep = mDir.filePath(QString(40, 'a') + "/" + QString(40, 'b') + "/demo.sch");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(deep).path()));
    ASSERT_TRUE(QFile::copy(mDesign, deep));
    ASSERT_TRUE(dbx().serveDesignFile(deep, &reason)) << reason.toStdString();
    conv = open();
    DesignInfoRecord info;
    ASSERT_EQ(dbx().TGetDesignInfo(&conv, &info), 0);
    dbx().TCloseDesign(&conv, "");
    const QString shown = QString::fromLatin1(info.designName);
    EXPECT_TRUE(deep.endsWith(shown)) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith('/') && shown.endsWith("/demo.sch")) << shown.toStdString();

    ASSERT_TRUE(dbx().serveDesignFile(QString()));
    EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &conv), DBX_CONNECTION_ERROR);
}

// Reads from a raw client until the host closes it; the bytes it got.
// False when the host kept it open for 15 s.
bool readUntilDropped(int fd, std::size_t *received = nullptr)
{
    std::size_t total = 0;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 15000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    if (received != nullptr)
        *received = total;
    return true;
}

QByteArray frame(const std::string &body)
{
    return QByteArray::fromStdString(host::MessageWriter().u32(static_cast<uint32_t>(body.size())).take() + body);
}

bool sendRaw(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL)
           == static_cast<ssize_t>(bytes.size());
}

TEST_F(HostTest, ServeReplacesOnlyAStaleSocketOfItsOwn)
{
    const QByteArray design = readAll(mDesign);
    const QByteArray path = mSocket.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    const auto bound = [&](bool listening) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        if (listening) {
            EXPECT_EQ(::listen(fd, 1), 0);
        }
        return fd;
    };

    // The design itself at the socket path stays as it is.
    qputenv("PERECHEN_SCH_HOST_SOCKET", mDesign.toLocal8Bit());
    EXPECT_EQ(command({"serve", mDesign, "--no-window"}), 1);
    EXPECT_TRUE(mOutput.contains(mDesign + " already exists and it is not a socket: refusing to replace it"))
        << mOutput.toStdString();
    EXPECT_EQ(readAll(mDesign), design);
    qputenv("PERECHEN_SCH_HOST_SOCKET", path);

    // So does a socket that another program answers on.
    const int live = bound(true);
    EXPECT_EQ(command({"serve", mDesign, "--no-window"}), 1);
    EXPECT_TRUE(mOutput.contains("another program answers on it")) << mOutput.toStdString();
    ::close(live);
    struct stat st {};
    EXPECT_EQ(::lstat(path.constData(), &st), 0);

    // A socket nobody answers, as a killed host leaves it, is taken over.
    serve(mDesign);
    int32_t conv = open();
    EXPECT_EQ(walk(&conv), parsed(kDemo));
    dbx().TCloseDesign(&conv, "");
}

TEST_F(HostTest, ConnectorRefusesASocketOthersCouldHavePlanted)
{
    serve(mDesign);
    const QByteArray folder = mDir.path().toLocal8Bit();
    const QByteArray socket = mSocket.toLocal8Bit();
    const struct {
        const char *what;
        const QByteArray &path;
        mode_t mode;
        mode_t restore;
        const char *message;
    } cases[] = {
        {"folder writable by others", folder, 0777, 0700, "the socket folder " },
        {"folder writable by the group", folder, 0770, 0700, "can be written by others (mode 0770)"},
        {"socket writable by others", socket, 0666, 0600, "the socket "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(c.path.constData(), c.mode), 0);
        int32_t conv = 0;
        EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &conv), DBX_CONNECTION_ERROR);
        EXPECT_EQ(command({"status"}), 1);
        EXPECT_TRUE(mOutput.contains("not connecting: ")) << mOutput.toStdString();
        EXPECT_TRUE(mOutput.contains(c.message)) << mOutput.toStdString();
        EXPECT_TRUE(mOutput.contains("can be written by others")) << mOutput.toStdString();
        ASSERT_EQ(::chmod(c.path.constData(), c.restore), 0);
    }
    int32_t conv = open();
    dbx().TCloseDesign(&conv, "");

    if (::geteuid() != 0)
        return; // changing owners, and answering as another user, takes root
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(socket.constData(), nobody, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &conv), DBX_CONNECTION_ERROR);
    EXPECT_EQ(command({"status"}), 1);
    EXPECT_TRUE(mOutput.contains("belongs to user 65534, not to this user")) << mOutput.toStdString();
    mHost.kill();
    mHost.waitForFinished(5000);

    // A socket file of ours with another user's process behind it: only the
    // peer's credentials tell.
    ::unlink(socket.constData());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socket.constData(), static_cast<std::size_t>(socket.size()) + 1);
        ::umask(0177);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::setresuid(nobody, nobody, nobody) != 0
            || ::listen(fd, 4) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    EXPECT_EQ(dbx().TOpenDesign(0, 16000, "sch", &conv), DBX_CONNECTION_ERROR);
    EXPECT_EQ(command({"status"}), 1);
    EXPECT_TRUE(mOutput.contains("runs as user 65534, not as this user")) << mOutput.toStdString();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(HostTest, OneClientThatStopsReadingStallsNobody)
{
    // A reply of megabytes: far more than the socket holds.
    const QByteArray big(4 << 20, 'x');
    writeAll(mDesign, replacedAfter(readAll(kDemo), "(compInst \"R1\"", "\"10k 5%\"", "\"" + big + "\""));
    const std::size_t components = parsed(mDesign).size();
    serve(mDesign);
    const int greedy = host::connectTo(mSocket.toStdString(), 2000);
    ASSERT_GE(greedy, 0);
    QByteArray requests;
    for (int i = 0; i < 10; ++i)
        requests += frame(host::MessageWriter().op(host::Op::Snapshot).take());
    ASSERT_TRUE(sendRaw(greedy, requests));

    // Served at once while the greedy client's replies pile up unread, each
    // conversation within the connector's 2000 ms.
    for (int i = 0; i < 3; ++i) {
        int32_t conv = open();
        EXPECT_EQ(walk(&conv).size(), components);
        dbx().TCloseDesign(&conv, "");
    }
    // The greedy client is dropped, not served all it asked for; reading
    // would keep it alive, so only its hang-up is waited for.
    pollfd p{greedy, POLLRDHUP, 0};
    ASSERT_EQ(::poll(&p, 1, 15000), 1);
    std::size_t received = 0;
    ASSERT_TRUE(readUntilDropped(greedy, &received));
    EXPECT_LT(received, 10u * static_cast<std::size_t>(big.size()));
    ::close(greedy);
}

TEST_F(HostTest, UnfinishedRequestsAndIdleClientsAreDropped)
{
    serve(mDesign);
    const int unfinished = host::connectTo(mSocket.toStdString(), 2000);
    const int idle = host::connectTo(mSocket.toStdString(), 2000);
    ASSERT_GE(unfinished, 0);
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(sendRaw(unfinished, frame("\x02").left(3)));
    EXPECT_TRUE(readUntilDropped(unfinished));
    // Idle is not unfinished: five minutes before that one goes.
    ASSERT_TRUE(sendRaw(idle, frame(host::MessageWriter().op(host::Op::Info).take())));
    std::string reply;
    ASSERT_EQ(host::receiveFrame(idle, reply, 2000), host::FrameResult::Ok);
    EXPECT_EQ(host::MessageReader(reply).i32(), DBX_OK);
    ::close(unfinished);
    ::close(idle);
    mHost.kill();
    mHost.waitForFinished(5000);

    qputenv("PERECHEN_SCH_HOST_IDLE_MS", "300");
    serve(mDesign);
    qunsetenv("PERECHEN_SCH_HOST_IDLE_MS");
    const int quiet = host::connectTo(mSocket.toStdString(), 2000);
    ASSERT_GE(quiet, 0);
    EXPECT_TRUE(readUntilDropped(quiet));
    ::close(quiet);
    int32_t conv = open();
    EXPECT_EQ(walk(&conv), parsed(mDesign));
    dbx().TCloseDesign(&conv, "");
}

// The host holds 128 clients. Only a 129th makes the one idle longest go
// (the main window keeps its conversation open and idle), and a newcomer
// waits while every client is busy instead of being let in and put out.
TEST_F(HostTest, OnlyA129thClientMakesRoomAndNewcomersWaitWhileAllAreBusy)
{
    serve(mDesign);
    const std::string info = host::MessageWriter().op(host::Op::Info).take();
    const auto served = [&](int fd, int timeoutMs) {
        std::string reply;
        return sendRaw(fd, frame(info)) && host::receiveFrame(fd, reply, timeoutMs) == host::FrameResult::Ok
               && host::MessageReader(reply).i32() == DBX_OK;
    };
    std::vector<int> clients;
    for (int i = 0; i < 128; ++i) {
        clients.push_back(host::connectTo(mSocket.toStdString(), 2000));
        ASSERT_GE(clients.back(), 0) << i;
        ASSERT_TRUE(served(clients.back(), 2000)) << i;
    }
    // 128: all kept, the first one too.
    EXPECT_TRUE(served(clients[0], 2000));
    // The 129th: the one idle longest (now the second) makes room, no other.
    clients.push_back(host::connectTo(mSocket.toStdString(), 2000));
    ASSERT_GE(clients.back(), 0);
    EXPECT_TRUE(served(clients.back(), 2000));
    EXPECT_TRUE(readUntilDropped(clients[1]));
    ::close(clients[1]);
    clients.erase(clients.begin() + 1);
    EXPECT_TRUE(served(clients[0], 2000));
    EXPECT_TRUE(served(clients[2], 2000));

    // 127 busy (each in the middle of a request) and one gone: a newcomer
    // is served at once, well before the busy ones stall out.
    ::close(clients.back());
    clients.pop_back();
    for (const int fd : clients)
        ASSERT_TRUE(sendRaw(fd, frame(info).left(3)));
    const int newcomer = host::connectTo(mSocket.toStdString(), 2000);
    ASSERT_GE(newcomer, 0);
    EXPECT_TRUE(served(newcomer, 1000));
    // All 128 busy: the next one waits, and is served once the stalled ones
    // are dropped (the connector's 2000 ms).
    ASSERT_TRUE(sendRaw(newcomer, frame(info).left(3)));
    const int waiting = host::connectTo(mSocket.toStdString(), 2000);
    ASSERT_GE(waiting, 0);
    EXPECT_TRUE(served(waiting, 8000));
    for (const int fd : clients)
        ::close(fd);
    ::close(newcomer);
    ::close(waiting);
}

TEST_F(HostTest, SpecialFilesAreRefusedWithoutWaiting)
{
    const QString fifo = mDir.filePath(QStringLiteral("fifo.sch"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString folder = mDir.filePath(QStringLiteral("folder.sch"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const struct {
        QString path;
        const char *message;
    } cases[] = {
        {fifo, "is a FIFO (named pipe), not a design file: only regular files are opened"},
        {folder, "is a folder, not a design file"},
        {QStringLiteral("/dev/zero"), "is a character device, not a design file"},
    };
    serve(mDesign);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(command({"open", c.path}), 1);
        EXPECT_TRUE(mOutput.contains(c.path + " " + c.message)) << mOutput.toStdString();
        EXPECT_EQ(command({"status"}), 0);
        EXPECT_TRUE(mOutput.contains(mDesign)) << mOutput.toStdString();
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PERECHEN_SCH_HOST_SOCKET"), mDir.filePath(QStringLiteral("other.sock")));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(SCH_HOST_PROGRAM), {"serve", c.path, "--no-window"});
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 1);
        EXPECT_TRUE(second.readAll().contains(c.message));
        QString reason;
        EXPECT_FALSE(dbx().serveDesignFile(c.path, &reason));
        EXPECT_TRUE(reason.contains(c.message)) << reason.toStdString();
    }
}

TEST_F(HostTest, DesignatorsWithBlanksAroundAndLongValuesKeepTheirComponent)
{
    const QByteArray longValue(300, 'v');
    QByteArray bytes = readAll(kDemo).replace("(compInst \"R5\"", "(compInst \" R5 \"");
    bytes = replacedAfter(bytes, "(compInst \"R1\"", "\"10k 5%\"", "\"" + longValue + "\"");
    writeAll(mDesign, bytes);
    QString reason;
    ASSERT_TRUE(dbx().serveDesignFile(mDesign, &reason)) << reason.toStdString();
    int32_t conv = open();
    const std::vector<Walked> walked = walk(&conv);
    const auto r5 = std::find_if(walked.begin(), walked.end(), [](const Walked &w) { return w.refDes == " R5 "; });
    ASSERT_NE(r5, walked.end());
    EXPECT_FALSE(r5->attributes.empty()); // read under the trimmed designator
    AttributeRecord attr;
    ASSERT_TRUE(readAttribute(&conv, "R5", "Note", attr));
    putField(attr.value, "trimmed", true);
    EXPECT_EQ(dbx().TModifyCompAttribute(&conv, "R5", &attr), 0);

    // Shown shortened; replacing it would cut the rest from the file.
    ASSERT_TRUE(readAttribute(&conv, "R1", "Value", attr));
    EXPECT_EQ(QByteArray(attr.value), longValue.left(255));
    putField(attr.value, "10k", true);
    EXPECT_EQ(dbx().TModifyCompAttribute(&conv, "R1", &attr), DBX_INVALID_ATTRIBUTE_VALUE);
    ASSERT_EQ(dbx().TSaveDesign(&conv), 0);
    dbx().TCloseDesign(&conv, "");
    const QByteArray saved = readAll(mDesign);
    EXPECT_TRUE(saved.contains("\"" + longValue + "\""));
    EXPECT_TRUE(saved.contains("\"trimmed\""));
    ASSERT_TRUE(dbx().serveDesignFile(QString()));
}

// A KiCad hierarchy through sch-host: the walk shows every instance, and a
// saved change reaches only its own string in its own sheet file.
TEST_F(HostTest, KicadDesignIsWalkedEditedAndSavedThroughTheHost)
{
    const QString project = mDir.filePath(QStringLiteral("kicad"));
    copyFiles(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"), project);
    const QString root = project + QStringLiteral("/board.kicad_sch");
    const QString channel = project + QStringLiteral("/channel.kicad_sch");
    // A note Windows-1251 cannot hold, on the sheet both channels use.
    writeAll(channel, replacedAfter(readAll(channel), "(property \"Reference\" \"C1\"", "(property \"Note\" \"\"",
                                    "(property \"Note\" \"10 \xCE\xA9\""));
    serve(root);
    int32_t conv = open();
    const auto walked = walk(&conv);
    EXPECT_EQ(walked, parsed(root));
    for (const Walked &w : walked)
        EXPECT_EQ(w.notHeld, (w.refDes == "C1" || w.refDes == "C2" ? std::vector<std::string>{"Note"}
                                                                     : std::vector<std::string>{}))
            << w.refDes;
    std::vector<std::string> refs;
    for (const Walked &w : walked)
        refs.push_back(w.refDes);
    EXPECT_EQ(refs, (std::vector<std::string>{"R1", "DD1", "#PWR01", "R2", "C1", "#PWR02", "R3", "C2", "#PWR03", "VT1"}));
    EXPECT_EQ(walked[0].type, "Device:R");
    // R1 has every naming field but Type, which its footprint gives.
    EXPECT_EQ(walked[0].derived, std::vector<std::string>{"Type"});

    const QByteArray original = readAll(channel);
    AttributeRecord attr;
    ASSERT_TRUE(readAttribute(&conv, "C2", "Docum", attr));
    putField(attr.value, cp("К10-17б"), true);
    ASSERT_EQ(dbx().TModifyCompAttribute(&conv, "C2", &attr), 0);
    ASSERT_EQ(dbx().TSaveDesign(&conv), 0);
    dbx().TCloseDesign(&conv, "");
    // The field belongs to the shared sheet: C1, the other instance, shows it too.
    EXPECT_EQ(readAll(channel), replacedAfter(original, "(property \"Reference\" \"C1\"", "(property \"Docum\" \"\"",
                                              "(property \"Docum\" \"К10-17б\""));
    conv = open();
    ASSERT_TRUE(readAttribute(&conv, "C1", "Docum", attr));
    EXPECT_STREQ(attr.value, cp("К10-17б").constData());
    ASSERT_TRUE(readAttribute(&conv, "C1", "Note", attr));
    EXPECT_STREQ(attr.value, "10 <U+03A9>");
    EXPECT_EQ(dbx().TModifyCompAttribute(&conv, "C1", &attr), 0); // its own stand-in: nothing changes
    ASSERT_TRUE(readAttribute(&conv, "C1", "Note", attr));
    EXPECT_EQ(attr.numbers[DBX_ATTRIBUTE_FLAGS_INDEX], DBX_ATTRIBUTE_VALUE_NOT_HELD);
    dbx().TCloseDesign(&conv, "");

    // Served in the program's own process, the same walk.
    QString reason;
    ASSERT_TRUE(dbx().serveDesignFile(root, &reason)) << reason.toStdString();
    conv = open();
    EXPECT_EQ(walk(&conv), parsed(root));
    ASSERT_TRUE(readAttribute(&conv, "C2", "Note", attr));
    EXPECT_EQ(attr.numbers[DBX_ATTRIBUTE_FLAGS_INDEX], DBX_ATTRIBUTE_VALUE_NOT_HELD);
    dbx().TCloseDesign(&conv, "");
    ASSERT_TRUE(dbx().serveDesignFile(QString()));
}

// The editor's save timed to sch-host's own (an inotify watch on the
// folder): when sch-host makes its temporary file, it is stopped there, the
// editor saves the file (a new file renamed over it), and sch-host goes on.
// That is inside the window from sch-host's last look to its new file taking
// the name; the editor's save must come through it: in the file afterwards,
// merged with the edit made through the connector.
TEST_F(HostTest, EditorsSaveTimedToTheHostsTemporaryFileIsNeverLost)
{
    struct Case {
        const char *what;
        QString source;   // the example copied into a folder of its own
        QString design;   // what sch-host serves, in that folder
        QString saved;    // the file both save
        const char *refDes;
        const char *name;
        QByteArray value; // the edit through the connector
        QByteArray anchor, from, to; // the editor's change: `from` after `anchor`
        QByteArray oursAnchor, oursFrom, oursTo; // the edit in the file
    };
    const Case cases[] = {
        {"P-CAD", QStringLiteral(PERECHEN_SOURCE_DIR "/examples"), "demo.sch", "demo.sch", "R1", "Value", "12k 5%",
         "(compInst \"R3\"", "(attr \"Type\" \"0805\")", "(attr \"Type\" \"1206\")", "(compInst \"R1\"",
         "\"10k 5%\"", "\"12k 5%\""},
        {"KiCad", QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"), "board.kicad_sch", "channel.kicad_sch", "C2",
         "Docum", cp("К10-17б"), "(property \"Reference\" \"R2\"", "(property \"Value\" \"4k7\"",
         "(property \"Value\" \"4k3\"", "(property \"Reference\" \"C1\"", "(property \"Docum\" \"\"",
         "(property \"Docum\" \"К10-17б\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The watch wakes the editor within microseconds, long before
        // sch-host has flushed its file; on a machine busy enough to delay
        // it past sch-host's rename, the attempt is made again.
        bool inside = false;
        for (int attempt = 0; attempt < 10 && !inside; ++attempt) {
            const QString folder = mDir.filePath(QStringLiteral("%1%2").arg(c.what).arg(attempt));
            copyFiles(c.source, folder);
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                QFile::setPermissions(folder + "/" + name, QFile::ReadOwner | QFile::WriteOwner);
            const QString design = folder + "/" + c.design;
            const QString saved = folder + "/" + c.saved;
            serve(design);
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, folder.toLocal8Bit().constData(), IN_CREATE), 0);
            const pid_t host = static_cast<pid_t>(mHost.processId());
            const QByteArray base = c.saved.toLocal8Bit();
            const QByteArray theirs = replacedAfter(readAll(saved), c.anchor, c.from, c.to);
            struct stat before {};
            ASSERT_EQ(::stat(saved.toLocal8Bit().constData(), &before), 0);
            std::atomic<bool> landed = false;
            std::thread editor([&] {
                char events[4096];
                for (bool found = false; !found;) {
                    const ssize_t n = ::read(watch, events, sizeof events);
                    if (n <= 0)
                        return;
                    for (ssize_t at = 0; at < n;) {
                        const auto *e = reinterpret_cast<const inotify_event *>(events + at);
                        const QByteArray name(e->len > 0 ? e->name : "");
                        found |= name.startsWith("." + base + ".") && !name.endsWith(".editor");
                        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                    }
                }
                ::kill(host, SIGSTOP);
                // Stopped for sure before the editor saves.
                for (int i = 0; i < 1000; ++i) {
                    std::ifstream stat("/proc/" + std::to_string(host) + "/stat");
                    std::string pid, comm, state;
                    stat >> pid >> comm >> state;
                    if (state == "T" || state == "t")
                        break;
                    ::usleep(1000);
                }
                // Still the file sch-host read under the name: inside the window.
                struct stat now {};
                landed = ::stat(saved.toLocal8Bit().constData(), &now) == 0 && now.st_ino == before.st_ino;
                writeAll(saved + ".editor", theirs);
                ::rename((saved + ".editor").toLocal8Bit().constData(), saved.toLocal8Bit().constData());
                ::kill(host, SIGCONT);
            });
            int32_t conv = open();
            AttributeRecord attr;
            ASSERT_TRUE(readAttribute(&conv, c.refDes, c.name, attr));
            putField(attr.value, c.value, true);
            ASSERT_EQ(dbx().TModifyCompAttribute(&conv, c.refDes, &attr), 0);
            const int32_t status = dbx().TSaveDesign(&conv);
            dbx().TCloseDesign(&conv, "");
            editor.join();
            ::close(watch);
            inside = landed;
            if (inside) {
                EXPECT_EQ(status, 0);
                // The editor's change is there, and so is the edit.
                EXPECT_EQ(readAll(saved), replacedAfter(theirs, c.oursAnchor, c.oursFrom, c.oursTo));
                conv = open();
                ASSERT_TRUE(readAttribute(&conv, c.refDes, c.name, attr));
                EXPECT_STREQ(attr.value, c.value.constData());
                dbx().TCloseDesign(&conv, "");
            }
            mHost.kill();
            mHost.waitForFinished(5000);
        }
        EXPECT_TRUE(inside) << "the editor's save never landed inside sch-host's";
    }
}

// The schematic editor saving beside the host: a second process writes the
// design between the host's read and its save, the way editors do (a new
// file renamed over the old one) or in place.
class EditorSavesBesideTheHost : public HostTest, public ::testing::WithParamInterface<bool> {
protected:
    // Writes bytes to path through another process: `mv` of a file written
    // beside it (a new inode under the old name) or `cp` over it (the same inode).
    void editorSaves(const QString &path, const QByteArray &bytes)
    {
        const QString written = path + QStringLiteral(".editor");
        writeAll(written, bytes);
        const bool replace = GetParam();
        ASSERT_EQ(QProcess::execute(QString::fromLatin1(replace ? "mv" : "cp"), {written, path}), 0);
        // In place, the size often stays and the times may not move within
        // one clock step: only the bytes tell.
        if (!replace)
            QFile::remove(written);
    }

    void setValue(int32_t &conv, const char *refDes, const char *name, const QByteArray &value)
    {
        AttributeRecord attr;
        ASSERT_TRUE(readAttribute(&conv, refDes, name, attr)) << refDes << " " << name;
        putField(attr.value, value, true);
        ASSERT_EQ(dbx().TModifyCompAttribute(&conv, refDes, &attr), 0) << refDes << " " << name;
    }

    std::string saveFailure(int32_t &conv)
    {
        char text[4096];
        EXPECT_EQ(dbx().DbxSaveFailure(&conv, text, sizeof text), 0);
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(RenamedOverOrInPlace, EditorSavesBesideTheHost, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Renamed" : "InPlace"; });

TEST_P(EditorSavesBesideTheHost, PcadEditsMergeWithTheEditorsSaveOrFailNamingTheAttribute)
{
    serve(mDesign);
    const QByteArray original = readAll(mDesign);
    int32_t conv = open();
    setValue(conv, "R3", "Value", "4k7 1%");
    dbx().TCloseDesign(&conv, "");

    // The editor changes another component: both changes are kept.
    const QByteArray theirs = replacedAfter(original, "(compInst \"R12\"", "\"330 5%\"", "\"330 1%\"");
    editorSaves(mDesign, theirs);
    conv = open();
    ASSERT_EQ(dbx().TSaveDesign(&conv), 0) << saveFailure(conv);
    dbx().TCloseDesign(&conv, "");
    EXPECT_EQ(readAll(mDesign), replacedAfter(theirs, "(compInst \"R3\"", "\"4k7\"", "\"4k7 1%\""));
    ASSERT_EQ(command({"status"}), 0);
    EXPECT_TRUE(mOutput.contains("unsaved changes: no")) << mOutput.toStdString();

    // The editor changes what is edited here too: nothing is written, the
    // reason names file, designator and attribute, the edit stays pending.
    const QByteArray merged = readAll(mDesign);
    conv = open();
    setValue(conv, "R3", "Value", "5k1");
    setValue(conv, "R12", "Value", "330 10%");
    dbx().TCloseDesign(&conv, "");
    const QByteArray clash = replacedAfter(merged, "(compInst \"R3\"", "\"4k7 1%\"", "\"4k7 5%\"");
    editorSaves(mDesign, clash);
    conv = open();
    EXPECT_EQ(dbx().TSaveDesign(&conv), DBX_SERVER_ERROR);
    const std::string why = saveFailure(conv);
    dbx().TCloseDesign(&conv, "");
    EXPECT_NE(why.find(mDesign.toStdString() + ": R3, Value: изменено и здесь, и в редакторе схем"), std::string::npos)
        << why;
    EXPECT_EQ(why.find("R12"), std::string::npos) << why;
    EXPECT_EQ(readAll(mDesign), clash);
    ASSERT_EQ(command({"status"}), 0);
    EXPECT_TRUE(mOutput.contains("unsaved changes: yes")) << mOutput.toStdString();
    EXPECT_TRUE(mOutput.contains("R3, Value: изменено и здесь, и в редакторе схем")) << mOutput.toStdString();
    EXPECT_EQ(command({"save"}), 1);
    EXPECT_EQ(readAll(mDesign), clash);

    // Where the editor wrote the very text edited here, there is nothing to
    // tell apart: the save goes through with the other edit.
    const QByteArray same = replacedAfter(merged, "(compInst \"R3\"", "\"4k7 1%\"", "\"5k1\"");
    editorSaves(mDesign, same);
    ASSERT_EQ(command({"save"}), 0) << mOutput.toStdString();
    EXPECT_EQ(readAll(mDesign), replacedAfter(same, "(compInst \"R12\"", "\"330 1%\"", "\"330 10%\""));
    EXPECT_EQ(command({"quit"}), 0) << mOutput.toStdString();
}

TEST_P(EditorSavesBesideTheHost, NothingPendingTheNextConversationWalksWhatTheEditorSaved)
{
    serve(mDesign);
    const QByteArray theirs = replacedAfter(readAll(mDesign), "(compInst \"R12\"", "\"330 5%\"", "\"330 1%\"");
    int32_t conv = open();
    AttributeRecord attr;
    ASSERT_TRUE(readAttribute(&conv, "R12", "Value", attr));
    EXPECT_STREQ(attr.value, "330 5%");
    dbx().TCloseDesign(&conv, "");
    editorSaves(mDesign, theirs);
    conv = open();
    ASSERT_TRUE(readAttribute(&conv, "R12", "Value", attr));
    EXPECT_STREQ(attr.value, "330 1%");
    dbx().TCloseDesign(&conv, "");
    // A save with nothing pending writes nothing over the editor's file.
    ASSERT_EQ(command({"save"}), 0) << mOutput.toStdString();
    EXPECT_EQ(readAll(mDesign), theirs);
}

TEST_P(EditorSavesBesideTheHost, KicadEditsMergeWithAChangedValueAndAnAddedSymbol)
{
    const QString project = mDir.filePath(QStringLiteral("kicad"));
    copyFiles(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"), project);
    const QString root = project + QStringLiteral("/board.kicad_sch");
    const QString logic = project + QStringLiteral("/logic.kicad_sch");
    serve(root);
    const QByteArray original = readAll(logic);
    int32_t conv = open();
    setValue(conv, "VT1", "Docum", cp("ГОСТ 1"));
    dbx().TCloseDesign(&conv, "");

    // The editor changes VT1's value and places VT2, a copy of VT1.
    QByteArray theirs = replacedAfter(original, "(property \"Reference\" \"VT1\"", "\"BC847\"", "\"BC857\"");
    const qsizetype begin = theirs.indexOf("\t(symbol\n\t\t(lib_id \"Transistor_BJT:BC847\")");
    ASSERT_GE(begin, 0);
    const qsizetype end = theirs.indexOf("\n\t)\n", begin) + 4;
    QByteArray copy = theirs.mid(begin, end - begin);
    copy.replace("(uuid \"a00000", "(uuid \"b00000").replace("\"VT1\"", "\"VT2\"").replace("(at 70 ", "(at 90 ");
    theirs.insert(end, copy);
    editorSaves(logic, theirs);

    ASSERT_EQ(command({"save"}), 0) << mOutput.toStdString();
    EXPECT_EQ(readAll(logic),
              replacedAfter(theirs, "(property \"Reference\" \"VT1\"", "(property \"Docum\" \"\"",
                            "(property \"Docum\" \"ГОСТ 1\""));
    conv = open();
    AttributeRecord attr;
    ASSERT_TRUE(readAttribute(&conv, "VT2", "Value", attr));
    EXPECT_STREQ(attr.value, "BC857");
    ASSERT_TRUE(readAttribute(&conv, "VT1", "Docum", attr));
    EXPECT_STREQ(attr.value, cp("ГОСТ 1").constData());

    // Both sides change VT1's value: the save fails naming the sheet file.
    setValue(conv, "VT1", "Value", "BC847B");
    dbx().TCloseDesign(&conv, "");
    const QByteArray clash = replacedAfter(readAll(logic), "(property \"Reference\" \"VT1\"", "\"BC857\"", "\"BC817\"");
    editorSaves(logic, clash);
    EXPECT_EQ(command({"save"}), 1);
    EXPECT_TRUE(mOutput.contains(logic + ": VT1, Value: изменено и здесь, и в редакторе схем")) << mOutput.toStdString();
    EXPECT_EQ(readAll(logic), clash);
    EXPECT_EQ(command({"quit"}), 1);
    EXPECT_EQ(command({"quit", "--discard"}), 0) << mOutput.toStdString();
    EXPECT_EQ(readAll(logic), clash);
}

// Deleted, or renamed away: the save fails naming the file and never makes
// it anew; the edit stays pending.
TEST_P(EditorSavesBesideTheHost, FileGoneSinceReadIsNotMadeAnew)
{
    serve(mDesign);
    int32_t conv = open();
    setValue(conv, "R3", "Value", "4k7 1%");
    dbx().TCloseDesign(&conv, "");
    const QString elsewhere = mDir.filePath(QStringLiteral("moved.sch"));
    const bool renamed = GetParam();
    ASSERT_EQ(QProcess::execute(QString::fromLatin1(renamed ? "mv" : "rm"),
                                renamed ? QStringList{mDesign, elsewhere} : QStringList{mDesign}),
              0);
    conv = open();
    EXPECT_EQ(dbx().TSaveDesign(&conv), DBX_SERVER_ERROR);
    const std::string why = saveFailure(conv);
    dbx().TCloseDesign(&conv, "");
    EXPECT_NE(why.find(mDesign.toStdString() + " was deleted or renamed since read"), std::string::npos) << why;
    EXPECT_FALSE(QFileInfo::exists(mDesign));
    ASSERT_EQ(command({"status"}), 0);
    EXPECT_TRUE(mOutput.contains("unsaved changes: yes")) << mOutput.toStdString();
    EXPECT_EQ(command({"save"}), 1);
    EXPECT_FALSE(QFileInfo::exists(mDesign));
    if (renamed) {
        EXPECT_EQ(readAll(elsewhere), readAll(kDemo));
    }
}

// The texts DbxGetTitleBlock wrote: name, text, ..., ended by an empty name.
std::vector<std::string> titleTexts(const std::string &buffer)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < buffer.size() && buffer[at] != '\0') {
        const std::size_t end = buffer.find('\0', at);
        out.push_back(buffer.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

TEST_F(HostTest, TitleBlockComesFromTheHostWhateverTheLengthOfTheDesignsPath)
{
    QString project = mDir.path();
    for (const QChar c : {u'a', u'b', u'c'})
        project += u'/' + QString(100, c);
    copyFiles(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"), project);
    serve(project + QStringLiteral("/board.kicad_sch"));

    const std::vector<std::string> expected = {
        "title",    "Блок питания БП-12", "date",     "2026-03-05",         "rev",      "О1",
        "company",  "ООО «Перечень»",     "comment1", "АБВГ.436111.001 Э3", "comment2", "Иванов",
        "comment3", "Петров",             "comment4", "Сидоров"};
    std::size_t bytes = 1;
    for (const std::string &text : expected)
        bytes += text.size() + 1;

    int32_t conv = open();
    int32_t length = -1;
    // Too small a buffer: the length it takes, nothing written.
    std::string buffer(bytes - 1, 'x');
    EXPECT_EQ(dbx().DbxGetTitleBlock(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), &length), DBX_BAD_INPUT);
    EXPECT_EQ(length, static_cast<int32_t>(bytes));
    EXPECT_EQ(buffer, std::string(bytes - 1, 'x'));
    EXPECT_EQ(dbx().DbxGetTitleBlock(&conv, nullptr, 0, &length), DBX_BAD_INPUT);
    EXPECT_EQ(length, static_cast<int32_t>(bytes));

    buffer.assign(bytes, 'x');
    ASSERT_EQ(dbx().DbxGetTitleBlock(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), &length), 0);
    EXPECT_EQ(titleTexts(buffer), expected);
    EXPECT_EQ(buffer.back(), '\0');
    EXPECT_EQ(dbx().DbxGetTitleBlock(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), nullptr), DBX_BAD_INPUT);
    dbx().TCloseDesign(&conv, "");
    EXPECT_EQ(dbx().DbxGetTitleBlock(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), &length),
              DBX_INVALID_CONV_HANDLE);

    // A P-CAD design keeps no title block: the empty list alone.
    QString reason;
    ASSERT_TRUE(dbx().serveDesignFile(mDesign, &reason)) << reason.toStdString();
    conv = open();
    buffer.assign(4, 'x');
    ASSERT_EQ(dbx().DbxGetTitleBlock(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), &length), 0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], '\0');
    dbx().TCloseDesign(&conv, "");
    ASSERT_TRUE(dbx().serveDesignFile(QString()));
}

// A KiCad 10 project with design variants: their names through the
// connector, a walk of one as its project defines it, with what the window
// changed and has not saved, and nothing written for it.
TEST_F(HostTest, DesignVariantsAreListedAndWalkedWithTheEditsPendingInTheHost)
{
    const QString project = mDir.filePath(QStringLiteral("kicad10"));
    ASSERT_NO_FATAL_FAILURE(copyFiles(QStringLiteral(PERECHEN_SOURCE_DIR "/tests/design/data/kicad10"), project));
    const QString design = project + QStringLiteral("/multi.kicad_pro");
    const QMap<QString, QByteArray> before = filesIn(project);
    serve(design);

    int32_t conv = open();
    const std::string names("Lite\0Full\0\0", 11);
    int32_t length = -1;
    std::string buffer(names.size() - 1, 'x');
    EXPECT_EQ(dbx().DbxGetVariants(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), &length), DBX_BAD_INPUT);
    EXPECT_EQ(length, static_cast<int32_t>(names.size()));
    buffer.assign(names.size(), 'x');
    ASSERT_EQ(dbx().DbxGetVariants(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), &length), 0);
    EXPECT_EQ(buffer, names);

    // Changed here and not saved: a field Lite leaves as it is, one Lite
    // gives its own text, and a part Lite leaves out.
    for (const auto &[refDes, name, value] : {std::tuple{"R1", "Title", "Резистор прецизионный"},
                                             std::tuple{"R1", "Value", "47k"}, std::tuple{"C1", "Note", "подбор"}}) {
        AttributeRecord attr;
        ASSERT_TRUE(readAttribute(&conv, refDes, name, attr)) << refDes << " " << name;
        putField(attr.value, cp(value), true);
        ASSERT_EQ(dbx().TModifyCompAttribute(&conv, refDes, &attr), 0) << refDes << " " << name;
    }
    dbx().TCloseDesign(&conv, "");

    const auto attribute = [](const std::vector<Walked> &walked, const std::string &refDes, const std::string &name) {
        for (const Walked &w : walked) {
            for (const auto &[n, v] : w.attributes) {
                if (w.refDes == refDes && n == name)
                    return v;
            }
        }
        return std::string("(none)");
    };
    conv = open();
    const std::vector<Walked> base = walk(&conv);
    ASSERT_EQ(dbx().DbxUseVariant(&conv, "Lite"), 0);
    int32_t end = 0;
    const std::vector<Walked> lite = walk(&conv, &end);
    EXPECT_EQ(end, DBX_NO_MORE_COMPONENTS);
    // An unknown variant leaves the conversation on the one it walked.
    EXPECT_EQ(dbx().DbxUseVariant(&conv, "Pro"), DBX_ITEM_NOT_FOUND);
    EXPECT_EQ(walk(&conv), lite);
    ASSERT_EQ(dbx().DbxUseVariant(&conv, nullptr), 0);
    EXPECT_EQ(walk(&conv), base);
    dbx().TCloseDesign(&conv, "");

    EXPECT_EQ(attribute(base, "R1", "Value"), "47k");
    EXPECT_EQ(attribute(base, "C1", "Note"), cp("подбор").toStdString());
    std::vector<Walked> expected = parsed(design, "Lite");
    ASSERT_FALSE(expected.empty());
    for (Walked &w : expected) {
        for (auto &[n, v] : w.attributes) {
            if (w.refDes == "R1" && n == "Title")
                v = cp("Резистор прецизионный").toStdString();
        }
    }
    EXPECT_EQ(lite, expected);
    EXPECT_EQ(attribute(lite, "R1", "Value"), "22k");
    EXPECT_EQ(attribute(lite, "C1", "Note"), "(none)");

    EXPECT_EQ(filesIn(project), before);
    ASSERT_EQ(command({"status"}), 0);
    EXPECT_TRUE(mOutput.contains("unsaved changes: yes")) << mOutput.toStdString();

    // A P-CAD design has no variants, served by the host or in this process.
    QString reason;
    ASSERT_TRUE(dbx().serveDesignFile(mDesign, &reason)) << reason.toStdString();
    conv = open();
    ASSERT_EQ(dbx().DbxGetVariants(&conv, buffer.data(), static_cast<int32_t>(buffer.size()), &length), 0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(dbx().DbxUseVariant(&conv, "Lite"), DBX_ITEM_NOT_FOUND);
    EXPECT_EQ(walk(&conv), parsed(mDesign));
    dbx().TCloseDesign(&conv, "");
    ASSERT_TRUE(dbx().serveDesignFile(QString()));
}

// Under a file-size limit smaller than the design (ulimit -f), the write of
// a save fails: the host lives on, says why, keeps the edits pending and
// leaves neither a torn file nor its temporary one.
TEST_F(HostTest, SaveBeyondTheFileSizeLimitFailsAndKeepsTheEdits)
{
    const QByteArray original = readAll(mDesign);
    const rlim_t limit = static_cast<rlim_t>(original.size() / 2);
    mHost.setChildProcessModifier([limit] {
        const struct rlimit r {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    serve(mDesign);
    int32_t conv = open();
    AttributeRecord attr;
    ASSERT_TRUE(readAttribute(&conv, "R3", "Value", attr));
    putField(attr.value, "4k7 1%", true);
    ASSERT_EQ(dbx().TModifyCompAttribute(&conv, "R3", &attr), 0);
    EXPECT_NE(dbx().TSaveDesign(&conv), 0);
    dbx().TCloseDesign(&conv, "");

    EXPECT_EQ(command({"save"}), 1);
    EXPECT_TRUE(mOutput.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << mOutput.toStdString();
    ASSERT_EQ(mHost.state(), QProcess::Running);
    ASSERT_EQ(command({"status"}), 0);
    EXPECT_TRUE(mOutput.contains("unsaved changes: yes")) << mOutput.toStdString();
    EXPECT_EQ(readAll(mDesign), original);
    EXPECT_EQ(QDir(mDir.path()).entryList({QStringLiteral(".demo.sch*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST(DbxLibrary, ReportsAMissingFileOrRoutine)
{
    DbxLibrary missing(QStringLiteral("/nonexistent/DBX32.dll"));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_TRUE(missing.error().contains("/nonexistent/DBX32.dll"));
    EXPECT_EQ(missing.TOpenDesign, nullptr);

    // A real shared library that is not the connector.
    DbxLibrary wrong(QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6"));
    EXPECT_FALSE(wrong.isLoaded());
    EXPECT_TRUE(wrong.error().contains("TOpenDesign")) << wrong.error().toStdString();
}

} // namespace
