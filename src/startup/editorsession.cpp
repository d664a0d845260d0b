/*
 * Lets main windows share one sch-host editor over a socket, using two flock()ed files beside it.
 * `.start`, held exclusively, lets only one window at a time join, open or leave. `.clients`, held
 * shared by every running window, lets the last window find itself by taking it exclusively.
 * `exchange` sends one framed request per connection, and `control`, `heldDesign` and `hostPid`
 * build on it. `open` decides between starting a host, reusing the running one or switching its
 * design. `leave` stops the editor only when the pid in `.clients` is the one now answering on the
 * socket.
 */
#include "startup/editorsession.h"

#include "host/protocol.h"
#include "startup/shutdown.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace perechen {

using namespace host;

namespace {

// Passed as the timeout to the connect, send and receive of every exchange.
constexpr int kReplyTimeoutMs = 10000;
// Loading a large design takes a while; a host that neither answers nor
// ends within this is given up on.
constexpr int kStartTimeoutMs = 60000;

// Opens a new connection for each request and closes it after one reply frame. Returns nullopt
// when the connection, the send or the receive fails. When `peer` is given, it receives the pid of
// the socket's other end from SO_PEERCRED, or 0 when that cannot be read.
std::optional<std::string> exchange(const std::string &socket, const std::string &request, qint64 *peer = nullptr)
{
    const int fd = connectTo(socket, kReplyTimeoutMs);
    if (fd < 0)
        return std::nullopt;
    if (peer) {
        ucred cred{};
        socklen_t size = sizeof cred;
        *peer = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 ? cred.pid : 0;
    }
    std::string reply;
    const bool ok = sendFrame(fd, request, kReplyTimeoutMs) == FrameResult::Ok
                    && receiveFrame(fd, reply, kReplyTimeoutMs) == FrameResult::Ok;
    ::close(fd);
    return ok ? std::optional<std::string>(std::move(reply)) : std::nullopt;
}

QString quoted(const QString &path) { return u'"' + path + u'"'; }

// canonicalFilePath() is empty for a path that does not exist, so such a design still compares by
// its absolute path.
QString samePathKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// A process that has ended but was not reaped yet still answers kill(pid, 0).
bool processRunning(qint64 pid)
{
    // EPERM from kill still means the process exists; only ESRCH proves it gone.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
        return false;
    // When /proc cannot be read the process is taken as running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows ") " after the command name, so "12 (sch-host) Z 1" has 'Z' at
    // close + 2 and counts as ended. The last ')' is searched because the name itself may hold
    // one.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.size() < close + 3 || line.at(close + 2) != 'Z';
}

} // namespace

EditorSession::EditorSession(QString hostProgram, QString socketPath)
    : mHostProgram(std::move(hostProgram))
    , mSocketPath(std::move(socketPath))
{
}

// Closing these descriptors also drops any flock still held through them.
EditorSession::~EditorSession()
{
    for (const int fd : {mStartFd, mClientsFd})
        if (fd >= 0)
            ::close(fd);
}

bool EditorSession::lock(int &fd, const char *suffix, int operation, QString *error) const
{
    // The file is opened on first use only and `fd` keeps it for later calls, so every later lock,
    // unlock or upgrade acts on the same open file.
    if (fd < 0) {
        std::string reason;
        if (!prepareSocketFolder(mSocketPath.toStdString(), &reason)) {
            *error = QString::fromStdString(reason);
            return false;
        }
        const QByteArray path = QFile::encodeName(mSocketPath) + suffix;
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            *error = QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR)
            continue;
        // A LOCK_NB attempt that finds the lock taken returns false and leaves `error` as it was;
        // `leave` relies on this to tell that other windows remain.
        if (errno != EWOULDBLOCK)
            *error = QStringLiteral("cannot lock %1%2: %3")
                         .arg(mSocketPath, QString::fromLatin1(suffix), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool EditorSession::join(QString *error)
{
    if (!lock(mStartFd, ".start", LOCK_EX, error))
        return false;
    // The start lock is dropped whatever this returns; the shared clients lock, when taken, stays
    // for the window's whole life.
    const bool joined = lock(mClientsFd, ".clients", LOCK_SH, error);
    ::flock(mStartFd, LOCK_UN);
    return joined;
}

qint64 EditorSession::recordedHost() const
{
    char text[32] = {};
    // Reads at most 31 bytes, so the buffer stays zero-terminated. An empty file gives n = 0 and
    // so pid 0, and "4711\n" gives 4711.
    const ssize_t n = ::pread(mClientsFd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtoll(text, nullptr, 10) : 0;
}

void EditorSession::recordHost(qint64 pid)
{
    // pid 0 only empties the file, which `recordedHost` then reads as 0.
    const std::string text = pid > 0 ? std::to_string(pid) + "\n" : std::string();
    // What is recorded only ever decides whether a window may stop an
    // editor; a failed write leaves it running, which loses nothing.
    if (::ftruncate(mClientsFd, 0) == 0 && !text.empty())
        (void)!::pwrite(mClientsFd, text.data(), text.size(), 0);
}

qint64 EditorSession::hostPid() const
{
    qint64 pid = 0;
    MessageWriter request;
    request.op(Op::Open);
    // The pid comes from the socket's peer credentials, not from the reply, so it names whatever
    // process is listening on the socket now.
    return exchange(mSocketPath.toStdString(), request.bytes(), &pid) ? pid : 0;
}

EditorSession::Reply EditorSession::control(const std::string &request) const
{
    Reply r;
    const std::optional<std::string> reply = exchange(mSocketPath.toStdString(), request);
    if (!reply)
        return r;
    MessageReader in(*reply);
    r.status = in.i32();
    r.text = QString::fromUtf8(in.str());
    // `answered` is true only when both fields parsed; a reply cut short counts as no answer.
    r.answered = in.ok();
    return r;
}

QString EditorSession::heldDesign() const
{
    MessageWriter request;
    request.op(Op::Info);
    const std::optional<std::string> reply = exchange(mSocketPath.toStdString(), request.bytes());
    if (!reply)
        return {};
    MessageReader in(*reply);
    const std::int32_t status = in.i32();
    const std::string_view path = in.str();
    return status == 0 && in.ok() ? QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))) : QString();
}

bool EditorSession::startHost(const QString &design, MessageSeam &messages)
{
    // What the host says when it refuses the design is kept to be shown: a
    // program started from the desktop has no terminal.
    QTemporaryFile log;
    if (!log.open()) {
        messages.show({QStringLiteral("Не удалось запустить sch-host: ") + log.errorString(), MessageIcon::Critical});
        return false;
    }
    QProcess host;
    host.setProgram(mHostProgram);
    host.setArguments({QStringLiteral("serve"), design, QStringLiteral("--no-window")});
    host.setStandardInputFile(QProcess::nullDevice());
    host.setStandardOutputFile(QProcess::nullDevice());
    host.setStandardErrorFile(log.fileName());
    qint64 pid = 0;
    // Detached, so the host outlives this window; `pid` is the process just started.
    if (!host.startDetached(&pid)) {
        messages.show({QStringLiteral("Не удалось запустить ") + mHostProgram + u'\n' + host.errorString(),
                       MessageIcon::Critical});
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    for (;;) {
        // Polls every 50 ms until the host holds a design, ends, or 60 s pass. The pid recorded is
        // the socket peer's, which is what `leave` compares against later.
        if (const QString held = heldDesign(); !held.isEmpty()) {
            recordHost(hostPid());
            return true;
        }
        if (!processRunning(pid) || deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    // A host still loading after the deadline is sent SIGTERM, so no editor keeps running that no
    // window knows of.
    if (processRunning(pid))
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Whatever the host wrote to stderr before it ended or was stopped.
    const QString said = QString::fromUtf8(log.readAll()).trimmed();
    messages.show({QStringLiteral("Схема ") + quoted(design) + QStringLiteral(" не открыта")
                       + (said.isEmpty() ? QString() : u'\n' + said),
                   MessageIcon::Exclamation});
    return false;
}

EditorSession::Opened EditorSession::open(const QString &design, MessageSeam &messages)
{
    QString error;
    if (!lock(mStartFd, ".start", LOCK_EX, &error) || !lock(mClientsFd, ".clients", LOCK_SH, &error)) {
        messages.show({error, MessageIcon::Critical});
        return Opened::Failed;
    }
    // No window ends and no other editor is started while this one decides;
    // the questions below may wait on the user for long, but only other
    // `open`s and endings wait with them.
    struct Unlock {
        // Only the start lock is released on return; the shared clients lock stays held.
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); }
    } unlock{mStartFd};

    const QString path = QFileInfo(design).absoluteFilePath();
    const QString held = heldDesign();
    if (held.isEmpty()) {
        // An empty design name with an answering editor means the editor holds no design; no
        // answer at all means no editor, so one is started.
        if (control(MessageWriter().op(Op::ControlStatus).bytes()).answered) {
            // An editor with no design at all: it takes this one without a question.
        } else {
            return startHost(path, messages) ? Opened::Serving : Opened::Failed;
        }
    } else if (samePathKey(held) == samePathKey(path)) {
        return Opened::Serving;
    } else {
        if (messages.show({QStringLiteral("В редакторе открыта схема ") + quoted(held) + QStringLiteral("\nОткрыть вместо нее ")
                               + quoted(path) + u'?',
                           MessageIcon::Question, MessageButtons::YesNo})
            != MessageAnswer::Yes)
            return Opened::Declined;
    }

    bool discard = false;
    const Reply status = control(MessageWriter().op(Op::ControlStatus).bytes());
    // The unsaved state is found only as this line in the status text; a status without it, or no
    // answer, goes straight to opening without asking.
    if (status.text.contains(QStringLiteral("\nunsaved changes: yes"))) {
        switch (messages.show({QStringLiteral("В схеме ") + quoted(held) + QStringLiteral(" есть несохраненные изменения.\n")
                                   + QStringLiteral("Сохранить их перед открытием ") + quoted(path) + u'?',
                               MessageIcon::Question, MessageButtons::YesNoCancel})) {
        case MessageAnswer::Yes: {
            const Reply saved = control(MessageWriter().op(Op::ControlSave).bytes());
            if (!saved.answered || saved.status != 0) {
                messages.show({QStringLiteral("Схема не сохранена!\nПричина: ")
                                   + (saved.answered ? saved.text : QStringLiteral("sch-host не отвечает")),
                               MessageIcon::Exclamation});
                return Opened::Failed;
            }
            break;
        }
        case MessageAnswer::No:
            discard = true;
            break;
        // Cancel, or a closed box, leaves the editor and its changes as they were.
        default:
            return Opened::Declined;
        }
    }
    // `discard` is true only after "No", so the editor drops its unsaved changes only when the
    // user said so.
    const Reply opened =
        control(MessageWriter().op(Op::ControlOpen).str(QFile::encodeName(path).toStdString()).u8(discard).bytes());
    if (!opened.answered || opened.status != 0) {
        messages.show({QStringLiteral("Схема ") + quoted(path) + QStringLiteral(" не открыта\n")
                           + (opened.answered ? opened.text : QStringLiteral("sch-host не отвечает")),
                       MessageIcon::Exclamation});
        return Opened::Failed;
    }
    return Opened::Serving;
}

void EditorSession::leave(std::optional<ExitChoice> answer)
{
    // A window that never joined holds no clients lock and takes part in no stopping.
    if (mClientsFd < 0)
        return;
    ::flock(mClientsFd, LOCK_UN);
    QString ignored;
    if (!lock(mStartFd, ".start", LOCK_EX, &ignored))
        return;
    // Another window still running keeps the editor.
    if (lock(mClientsFd, ".clients", LOCK_EX | LOCK_NB, &ignored)) {
        const qint64 recorded = recordedHost();
        // An editor not started by `open`, or replaced since, has a different or unrecorded pid
        // and is left running.
        if (recorded > 0 && recorded == hostPid()) {
            // The close box gives no answer and so discard is false: the editor then stops only if
            // it has nothing unsaved.
            const bool discard = answer == ExitChoice::Leave;
            const Reply quit = control(MessageWriter().op(Op::ControlQuit).u8(discard).bytes());
            // The record is cleared only when the editor accepted the quit; otherwise it stays, so
            // a later last window can try again.
            if (quit.answered && quit.status == 0)
                recordHost(0);
        }
        ::flock(mClientsFd, LOCK_UN);
    }
    ::flock(mStartFd, LOCK_UN);
}

} // namespace perechen
