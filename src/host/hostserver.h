#pragma once

#include "host/hostservice.h"

#include <functional>
#include <map>
#include <string>

namespace perechen::host {

// Serves HostService on a Unix-domain socket private to the user. Runs its
// own poll loop headless, or is driven by a window's event loop through
// listenFd/acceptClient/serviceClient.
class HostServer {
public:
    HostServer(HostService &service, std::string socketPath);
    ~HostServer();
    HostServer(const HostServer &) = delete;
    HostServer &operator=(const HostServer &) = delete;

    // Refuses when another sch-host serves the same socket.
    bool listen(std::string *error);
    int listenFd() const { return mListenFd; }
    // The new client's socket, or -1.
    int acceptClient();
    // Reads what the client sent and answers every whole request; false
    // when the client has gone (its socket is then closed).
    bool serviceClient(int fd);
    // Until quit is asked for or SIGINT/SIGTERM arrives.
    void run();

    const std::string &socketPath() const { return mSocketPath; }
    std::function<void(int fd)> onClientGone;

private:
    void dropClient(int fd);

    HostService &mService;
    std::string mSocketPath;
    int mListenFd = -1;
    int mLockFd = -1;
    std::map<int, std::string> mClients; // fd -> bytes received, not yet a whole frame
};

} // namespace perechen::host
