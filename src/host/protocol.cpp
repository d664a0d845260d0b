/*
 * Carries length-prefixed frames over Unix-domain stream sockets, with deadlines, and makes sure
 * such a socket is private to the user. A server calls prepareSocketFolder before it binds. A
 * client calls connectTo, which checks the socket file and its folder and then the peer's
 * credentials. Both sides then exchange frames: a blocking side with sendFrame and receiveFrame,
 * while a side that buffers incoming bytes itself cuts frames off its buffer with takeFrame. The
 * environment supplies the socket path and the timeout, which dbxTimeoutMs and socketPath read on
 * every call.
 */
#include "host/protocol.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace perechen::host {

MessageWriter &MessageWriter::u8(std::uint8_t v)
{
    mBytes += static_cast<char>(v);
    return *this;
}

std::uint8_t MessageReader::u8()
{
    // A read past the end clears ok() through need() and yields 0 instead of touching memory.
    return need(1) ? static_cast<std::uint8_t>(mBytes[mPos++]) : 0;
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket until the deadline; false on timeout or error.
FrameResult waitFor(int fd, short events, Clock::time_point deadline)
{
    // The time left is recomputed on each pass, so a retry after EINTR does not stretch the
    // deadline. A poll timeout (n == 0) loops back and ends here as TimedOut, as does anything
    // under one millisecond.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return FrameResult::TimedOut;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FrameResult::Failed;
        if (n > 0)
            return FrameResult::Ok;
    }
}

// Each wait polls first and then reads without blocking. An EAGAIN after a wakeup just goes back
// to poll.
FrameResult receiveExactly(int fd, char *into, std::size_t size, int timeoutMs)
{
    std::size_t done = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < size) {
        if (const FrameResult w = waitFor(fd, POLLIN, deadline); w != FrameResult::Ok)
            return w;
        const ssize_t n = ::recv(fd, into + done, size - done, MSG_DONTWAIT);
        // An orderly close, even partway through, gives Closed; the bytes already read stay in
        // `into`.
        if (n == 0)
            return FrameResult::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            // A reset by the peer is reported like an orderly close, not as a failure.
            return errno == ECONNRESET ? FrameResult::Closed : FrameResult::Failed;
        }
        done += static_cast<std::size_t>(n);
        // The timeout is for silence, not for the whole of a large reply.
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    return FrameResult::Ok;
}

} // namespace

FrameResult sendFrame(int fd, std::string_view body, int timeoutMs)
{
    // The header and the body go into one buffer so that one loop sends both. For example, a
    // 5-byte body gets the header 05 00 00 00.
    std::string frame = MessageWriter().u32(static_cast<std::uint32_t>(body.size())).take();
    frame += body;
    std::size_t done = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < frame.size()) {
        // MSG_NOSIGNAL: a peer that went away is a status, not a SIGPIPE.
        const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A send is tried first; the code waits for POLLOUT only when the socket buffer is
            // full.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (const FrameResult w = waitFor(fd, POLLOUT, deadline); w != FrameResult::Ok)
                    return w;
                continue;
            }
            return errno == EPIPE || errno == ECONNRESET ? FrameResult::Closed : FrameResult::Failed;
        }
        done += static_cast<std::size_t>(n);
        // As when receiving, each bit of progress restarts the deadline for silence.
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    return FrameResult::Ok;
}

FrameResult receiveFrame(int fd, std::string &body, int timeoutMs)
{
    char head[4];
    if (const FrameResult r = receiveExactly(fd, head, 4, timeoutMs); r != FrameResult::Ok)
        return r;
    const std::uint32_t size = MessageReader(std::string_view(head, 4)).u32();
    // The size is checked before any allocation. On refusal the body stays unread in the stream,
    // so a later read would start inside it.
    if (size > kMaxFrame)
        return FrameResult::Failed;
    // A zero-length frame gives an empty body, and receiveExactly returns Ok at once.
    body.resize(size);
    return receiveExactly(fd, body.data(), size, timeoutMs);
}

bool takeFrame(std::string &buffer, std::string &body, bool *oversized)
{
    if (buffer.size() < 4)
        return false;
    const std::uint32_t size = MessageReader(std::string_view(buffer).substr(0, 4)).u32();
    // Oversize is judged as soon as the 4 header bytes are there, before the body arrives. The
    // buffer is left as it was, and *oversized is written only in this case.
    if (size > kMaxFrame) {
        *oversized = true;
        return false;
    }
    // Subtracting from the buffer's size cannot wrap, since at least 4 bytes are known to be
    // present. For example, header 03 00 00 00 followed by 5 bytes gives a 3-byte body and leaves
    // 2 bytes in the buffer.
    if (buffer.size() - 4 < size)
        return false;
    body.assign(buffer, 4, size);
    buffer.erase(0, 4 + static_cast<std::size_t>(size));
    return true;
}

namespace {

std::string defaultFolder()
{
    // An empty XDG_RUNTIME_DIR counts as unset.
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        return std::string(runtime) + "/perechen";
    return "/tmp/perechen-" + std::to_string(::getuid());
}

} // namespace

int dbxTimeoutMs()
{
    const char *v = std::getenv("PERECHEN_DBX_TIMEOUT_MS");
    const long ms = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
    // A non-numeric value parses as 0, so it falls back to 5000, as do zero, negative values and
    // an hour or more.
    return ms > 0 && ms < 3600000 ? static_cast<int>(ms) : 5000;
}

std::string socketPath()
{
    if (const char *over = std::getenv("PERECHEN_SCH_HOST_SOCKET"); over != nullptr && *over != '\0')
        return over;
    return defaultFolder() + "/sch-host.sock";
}

namespace {

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // "sock" gives ".", "/sock" gives "/", and "/a/b/sock" gives "/a/b".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string modeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whoever can write into the folder can put their own socket there, and
// whoever owns the socket answers in our name.
bool checkOwnedAndClosed(const std::string &path, bool folder, std::string *why)
{
    // lstat judges a symbolic link itself rather than its target, so a link in place of the folder
    // or the socket fails the type check.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        *why = "cannot check " + path + ": " + std::strerror(errno);
        return false;
    }
    const char *what = folder ? "the socket folder " : "the socket ";
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISSOCK(st.st_mode)) {
        *why = what + path + (folder ? " is not a folder" : " is not a socket");
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *why = what + path + " belongs to user " + std::to_string(st.st_uid) + ", not to this user";
        return false;
    }
    // 022 is the group and other write bits.
    if ((st.st_mode & 022) != 0) {
        *why = what + path + " can be written by others (mode " + modeText(st.st_mode) + ")";
        return false;
    }
    return true;
}

} // namespace

bool prepareSocketFolder(const std::string &path, std::string *error)
{
    const std::string folder = folderOf(path);
    // Only the last level is made, and the umask can narrow 0700. An existing folder is accepted
    // here and judged by the ownership check that follows.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // A shared /tmp lets anyone make our default folder first; talking
    // through a socket in someone else's folder would not be private.
    std::string why;
    if (!checkOwnedAndClosed(folder, true, &why)) {
        *error = why + ": refusing to serve there";
        return false;
    }
    return true;
}

bool checkSocketPrivate(const std::string &path, std::string *why)
{
    // The folder is checked first; *why holds the first failure found.
    return checkOwnedAndClosed(folderOf(path), true, why) && checkOwnedAndClosed(path, false, why);
}

int connectTo(const std::string &path, int timeoutMs, std::string *refusal)
{
    sockaddr_un addr{};
    // sun_path must also hold the terminating NUL, hence the >= comparison.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::string why;
    // The check runs only when the path exists; a missing socket is left for connect to fail with
    // its own errno.
    if (::access(path.c_str(), F_OK) == 0 && !checkSocketPrivate(path, &why)) {
        if (refusal != nullptr)
            *refusal = why;
        errno = EACCES;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A Unix-domain connect does not wait on a live listener; the timeouts
    // matter for the frames that follow.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        const int saved = errno;
        ::close(fd);
        // errno is restored after close so that the caller sees why connect failed.
        errno = saved;
        return -1;
    }
#ifdef SO_PEERCRED
    // The socket file can be swapped between the check and the connect; the
    // peer's own credentials cannot.
    ucred peer{};
    socklen_t size = sizeof peer;
    // A failure to read the credentials is refused just like a foreign uid. Where SO_PEERCRED is
    // not defined, only the file checks above apply.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        if (refusal != nullptr)
            *refusal = "the process answering on " + path + " runs as user " + std::to_string(peer.uid)
                       + ", not as this user";
        ::close(fd);
        errno = EACCES;
        return -1;
    }
#endif
    // The caller owns the descriptor and must close it.
    return fd;
}

} // namespace perechen::host
