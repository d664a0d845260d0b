#pragma once

#include "host/hostservice.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace perechen::host {

// Serves HostService on a Unix-domain socket private to the user. Never waits
// on one client: replies go out through a per-client queue as fast as the
// client takes them, each client gets one request answered per round, and a
// client that stalls is dropped. Runs its own poll loop headless, or is
// driven by a window's event loop through watches/ready/expire.
class HostServer {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // A request left unfinished, or a reply left unread, this long drops
        // the client: the connector's own timeout, PERECHEN_DBX_TIMEOUT_MS.
        int stallMs = 5000;
        // A client with nothing under way is dropped after this long
        // (PERECHEN_SCH_HOST_IDLE_MS, default five minutes).
        int idleMs = 300000;
        std::size_t maxClients = 128;
        static Limits fromEnvironment();
    };

    HostServer(HostService &service, std::string socketPath, Limits limits = Limits::fromEnvironment());
    ~HostServer();
    HostServer(const HostServer &) = delete;
    HostServer &operator=(const HostServer &) = delete;

    // Refuses when another sch-host serves the same socket, and when the
    // socket path holds anything but a stale socket of its own.
    bool listen(std::string *error);
    int listenFd() const { return mListenFd; }

    struct Watch {
        int fd;
        bool read;
        bool write;
    };
    // What to wait for next: the listening socket (unless accepting is
    // paused) and every client.
    std::vector<Watch> watches() const;
    // Milliseconds until the next client falls due or accepting resumes.
    int msUntilDeadline() const;
    // After a wait: fd is ready as told.
    void ready(int fd, bool readable, bool writable);
    // Drops the clients whose time is up and ends a pause in accepting.
    void expire();
    // Until quit is asked for or SIGINT/SIGTERM arrives.
    void run();

    // Serves a socket connected by other means (tests, fuzzing).
    void adoptClient(int fd);
    std::size_t clientCount() const { return mClients.size(); }

    const std::string &socketPath() const { return mSocketPath; }
    std::function<void(int fd)> onClientGone;

private:
    struct Client {
        std::string in; // received, not yet answered
        std::string out; // the reply under way
        std::size_t sent = 0;
        // Since when the client's present state lasts (request begun, reply
        // last taken, idle).
        Clock::time_point since;
        bool sending() const { return sent < out.size(); }
    };

    void accept();
    void dropClient(int fd);
    // False when the client was dropped.
    bool receive(int fd, Client &c);
    bool send(int fd, Client &c);
    bool answerOne(int fd, Client &c);
    bool wholeRequest(const Client &c) const;
    Clock::time_point dueAt(const Client &c) const;

    HostService &mService;
    std::string mSocketPath;
    Limits mLimits;
    int mListenFd = -1;
    int mLockFd = -1;
    Clock::time_point mAcceptPausedUntil{};
    std::map<int, Client> mClients;
};

} // namespace perechen::host
