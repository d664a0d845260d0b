#include "host/hostserver.h"

#include "host/protocol.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace perechen::host {

namespace {

// A client that stops reading its reply is dropped after this long.
constexpr int kSendTimeoutMs = 5000;

volatile std::sig_atomic_t gStop = 0;

void onStopSignal(int)
{
    gStop = 1;
}

} // namespace

HostServer::HostServer(HostService &service, std::string socketPath)
    : mService(service)
    , mSocketPath(std::move(socketPath))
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
    mLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    ::unlink(mSocketPath.c_str());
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

int HostServer::acceptClient()
{
    const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0)
        mClients.emplace(fd, std::string());
    return fd;
}

void HostServer::dropClient(int fd)
{
    ::close(fd);
    mClients.erase(fd);
    if (onClientGone)
        onClientGone(fd);
}

bool HostServer::serviceClient(int fd)
{
    const auto it = mClients.find(fd);
    if (it == mClients.end())
        return false;
    std::string &buffer = it->second;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        dropClient(fd); // closed by the client, or broken
        return false;
    }
    std::string request;
    bool oversized = false;
    while (takeFrame(buffer, request, &oversized)) {
        if (sendFrame(fd, mService.handle(request), kSendTimeoutMs) != FrameResult::Ok) {
            dropClient(fd);
            return false;
        }
    }
    if (oversized) {
        dropClient(fd);
        return false;
    }
    return true;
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
        fds.push_back({mListenFd, POLLIN, 0});
        for (const auto &client : mClients)
            fds.push_back({client.first, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                serviceClient(fds[i].fd);
        }
        if (fds[0].revents & POLLIN)
            acceptClient();
    }
}

} // namespace perechen::host
