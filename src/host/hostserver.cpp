#include "host/hostserver.h"

#include "host/protocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace perechen::host {

namespace {

// No request comes near this (the largest carries a path or a 255-byte
// value); a client that announces more is not speaking the protocol.
constexpr std::uint32_t kMaxRequest = 1024 * 1024;
// What one client may send or take per round before the others get their turn.
constexpr std::size_t kChunk = 64 * 1024;
// How long accepting pauses when the host has no descriptor to spare.
constexpr auto kAcceptPause = std::chrono::milliseconds(250);

volatile std::sig_atomic_t gStop = 0;

void onStopSignal(int)
{
    gStop = 1;
}

int positiveEnv(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    const long ms = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
    return ms > 0 && ms <= 24L * 3600 * 1000 ? static_cast<int>(ms) : fallback;
}

// Who answers on a socket file: nobody (a socket left by a killed host),
// someone, or it could not be told.
enum class Answer { Nobody, Someone, Unknown };

Answer probe(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Answer::Unknown;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    const int err = errno;
    ::close(fd);
    if (rc == 0 || err == EAGAIN || err == EINPROGRESS)
        return Answer::Someone;
    return err == ECONNREFUSED ? Answer::Nobody : Answer::Unknown;
}

} // namespace

HostServer::Limits HostServer::Limits::fromEnvironment()
{
    Limits l;
    l.stallMs = dbxTimeoutMs();
    l.idleMs = positiveEnv("PERECHEN_SCH_HOST_IDLE_MS", l.idleMs);
    return l;
}

HostServer::HostServer(HostService &service, std::string socketPath, Limits limits)
    : mService(service)
    , mSocketPath(std::move(socketPath))
    , mLimits(limits)
{
}

HostServer::~HostServer()
{
    for (const auto &client : mClients)
        ::close(client.first);
    if (mListenFd >= 0) {
        ::close(mListenFd);
        ::unlink(mSocketPath.c_str());
    }
    if (mLockFd >= 0)
        ::close(mLockFd);
}

bool HostServer::listen(std::string *error)
{
    sockaddr_un addr{};
    if (mSocketPath.size() >= sizeof addr.sun_path) {
        *error = "the socket path " + mSocketPath + " is too long";
        return false;
    }
    if (!prepareSocketFolder(mSocketPath, error))
        return false;
    // The lock, not the socket file, says whether a host runs: a socket file
    // left by a host that was killed must not keep the next one out.
    const std::string lockPath = mSocketPath + ".lock";
    mLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mLockFd < 0) {
        *error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
        *error = "another sch-host is already serving on " + mSocketPath;
        ::close(mLockFd);
        mLockFd = -1;
        return false;
    }
    // Whatever stands at the path goes only when it is a socket of this
    // user's that nobody answers: the one a killed host left.
    if (struct stat st {}; ::lstat(mSocketPath.c_str(), &st) == 0) {
        std::string why;
        if (!S_ISSOCK(st.st_mode))
            why = "it is not a socket";
        else if (st.st_uid != ::getuid())
            why = "the socket there belongs to another user";
        else if (const Answer a = probe(mSocketPath); a == Answer::Someone)
            why = "another program answers on it";
        else if (a == Answer::Unknown)
            why = "it cannot be told whether the socket there is in use";
        if (!why.empty()) {
            *error = mSocketPath + " already exists and " + why + ": refusing to replace it";
            return false;
        }
        ::unlink(mSocketPath.c_str());
    }
    mListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, mSocketPath.c_str(), mSocketPath.size() + 1);
    // The socket is born private: no moment in which others could connect.
    const mode_t oldMask = ::umask(0177);
    const bool bound = mListenFd >= 0 && ::bind(mListenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::umask(oldMask);
    if (!bound || ::chmod(mSocketPath.c_str(), 0600) != 0 || ::listen(mListenFd, 16) != 0) {
        *error = "cannot serve on " + mSocketPath + ": " + std::strerror(errno);
        if (mListenFd >= 0)
            ::close(mListenFd);
        mListenFd = -1;
        return false;
    }
    return true;
}

void HostServer::adoptClient(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    mClients[fd].since = Clock::now();
}

void HostServer::accept()
{
    for (int i = 0; i < 16; ++i) {
        if (mClients.size() >= mLimits.maxClients) {
            // Room only for a newcomer that is there: a round that has just
            // let one in asks again, and must not put out a client for none.
            if (pollfd p{mListenFd, POLLIN, 0}; ::poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0)
                return;
            // The client that has been idle longest goes; when every client
            // is busy, the newcomer waits. Idle is judged on what a client
            // has sent, also in this round, not yet taken in.
            bool roomMade = false;
            while (!roomMade) {
                auto idlest = mClients.end();
                for (auto it = mClients.begin(); it != mClients.end(); ++it) {
                    if (!it->second.sending() && it->second.in.empty()
                        && (idlest == mClients.end() || it->second.since < idlest->second.since))
                        idlest = it;
                }
                if (idlest == mClients.end()) {
                    mAcceptPausedUntil = Clock::now() + kAcceptPause;
                    return;
                }
                const int fd = idlest->first;
                if (!receive(fd, idlest->second))
                    roomMade = true; // it had gone
                else if (idlest->second.in.empty()) {
                    dropClient(fd);
                    roomMade = true;
                }
            }
        }
        const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            mClients[fd].since = Clock::now();
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Out of descriptors or memory: the pending connection stays pending
        // and would wake the loop at once again, so wait a little.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            mAcceptPausedUntil = Clock::now() + kAcceptPause;
        return;
    }
}

void HostServer::dropClient(int fd)
{
    ::close(fd);
    mClients.erase(fd);
    if (onClientGone)
        onClientGone(fd);
}

bool HostServer::wholeRequest(const Client &c) const
{
    if (c.in.size() < 4)
        return false;
    const std::uint32_t size = MessageReader(std::string_view(c.in).substr(0, 4)).u32();
    return c.in.size() - 4 >= size;
}

bool HostServer::receive(int fd, Client &c)
{
    char chunk[kChunk];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0) {
            dropClient(fd); // closed by the client, or broken
            return false;
        }
        if (c.in.empty())
            c.since = Clock::now();
        c.in.append(chunk, static_cast<std::size_t>(n));
        if (c.in.size() >= 4 && MessageReader(std::string_view(c.in).substr(0, 4)).u32() > kMaxRequest) {
            dropClient(fd);
            return false;
        }
        return true;
    }
}

bool HostServer::send(int fd, Client &c)
{
    while (c.sending()) {
        const std::size_t n = std::min(kChunk, c.out.size() - c.sent);
        // MSG_NOSIGNAL: a peer that went away is a dropped client, not a SIGPIPE.
        const ssize_t done = ::send(fd, c.out.data() + c.sent, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (done <= 0) {
            dropClient(fd);
            return false;
        }
        c.sent += static_cast<std::size_t>(done);
        c.since = Clock::now();
        break; // one chunk per round: the others' turn
    }
    if (!c.sending()) {
        c.out.clear();
        c.sent = 0;
    }
    return true;
}

bool HostServer::answerOne(int fd, Client &c)
{
    if (c.sending() || !wholeRequest(c))
        return true;
    const std::uint32_t size = MessageReader(std::string_view(c.in).substr(0, 4)).u32();
    const std::string reply = mService.handle(std::string_view(c.in).substr(4, size));
    c.in.erase(0, 4 + static_cast<std::size_t>(size));
    c.out = MessageWriter().u32(static_cast<std::uint32_t>(reply.size())).take();
    c.out += reply;
    c.sent = 0;
    c.since = Clock::now();
    return send(fd, c);
}

std::vector<HostServer::Watch> HostServer::watches() const
{
    std::vector<Watch> out;
    out.reserve(mClients.size() + 1);
    if (mListenFd >= 0 && Clock::now() >= mAcceptPausedUntil)
        out.push_back({mListenFd, true, false});
    for (const auto &[fd, c] : mClients) {
        // While a reply is under way or a whole request waits, the client's
        // further requests stay in its socket: the reply queue holds one.
        const bool waiting = wholeRequest(c);
        // A socket that can take bytes is ready at once: the way to come
        // back for a request already received.
        out.push_back({fd, !c.sending() && !waiting, c.sending() || waiting});
    }
    return out;
}

HostServer::Clock::time_point HostServer::dueAt(const Client &c) const
{
    if (c.sending() || !c.in.empty())
        return c.since + std::chrono::milliseconds(mLimits.stallMs);
    return c.since + std::chrono::milliseconds(mLimits.idleMs);
}

int HostServer::msUntilDeadline() const
{
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    if (mAcceptPausedUntil > now)
        next = mAcceptPausedUntil;
    for (const auto &client : mClients)
        next = std::min(next, dueAt(client.second));
    if (next == Clock::time_point::max())
        return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

void HostServer::ready(int fd, bool readable, bool writable)
{
    if (fd == mListenFd) {
        if (readable)
            accept();
        return;
    }
    const auto it = mClients.find(fd);
    if (it == mClients.end())
        return;
    Client &c = it->second;
    if (c.sending()) {
        if ((writable || readable) && !send(fd, c))
            return;
    } else if (readable && !wholeRequest(c) && !receive(fd, c)) {
        return;
    }
    answerOne(fd, c);
}

void HostServer::expire()
{
    const auto now = Clock::now();
    std::vector<int> due;
    for (const auto &[fd, c] : mClients) {
        if (dueAt(c) <= now)
            due.push_back(fd);
    }
    for (const int fd : due)
        dropClient(fd);
}

void HostServer::run()
{
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<pollfd> fds;
    while (!gStop && !mService.quitRequested()) {
        fds.clear();
        for (const Watch &w : watches())
            fds.push_back({w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
        if (::poll(fds.data(), fds.size(), msUntilDeadline()) < 0 && errno != EINTR)
            break;
        for (const pollfd &p : fds) {
            if (p.revents != 0)
                ready(p.fd, (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0, (p.revents & POLLOUT) != 0);
        }
        expire();
    }
}

} // namespace perechen::host
