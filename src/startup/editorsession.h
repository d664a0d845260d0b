#pragma once

#include "common/messageseam.h"
#include "startup/shutdown.h"

#include <QString>

#include <optional>

namespace perechen {

// The editor the main windows of one user share, on one socket. Every window
// holds a shared lock on a file beside the socket (".clients") for as long
// as it runs. Looking for the editor and starting one, and a window's
// ending, happen one at a time under a second lock (".start"). The clients
// file names the process of an editor started by `open`, so that the last
// window to end stops that editor and no other.
class EditorSession {
public:
    // hostProgram: the sch-host to start; socketPath: where editors listen.
    EditorSession(QString hostProgram, QString socketPath);
    ~EditorSession();
    EditorSession(const EditorSession &) = delete;
    EditorSession &operator=(const EditorSession &) = delete;

    // A window that uses whatever editor answers. False (and why) when the
    // lock cannot be had; the window may still run.
    bool join(QString *error);

    enum class Opened { Serving, Declined, Failed };
    // Makes the editor hold `design`: starts sch-host in the background when
    // none answers, and asks before an editor holding another design
    // switches, and what to do with its unsaved changes. Failures are shown.
    Opened open(const QString &design, MessageSeam &messages);

    // The design the editor on the socket holds, empty when none answers.
    QString heldDesign() const;

    // The window has ended: by "Выход" with its answer, or by the close box
    // (no answer). When no other window holds the lock and the editor is one
    // started by `open`, it is stopped: after "No" its unsaved changes go as
    // the user said, otherwise it stops only when it has none.
    void leave(std::optional<ExitChoice> answer);

private:
    struct Reply {
        bool answered = false;
        int status = -1;
        QString text;
    };
    Reply control(const std::string &request) const;
    // flock() on the file of that suffix beside the socket, opened once.
    bool lock(int &fd, const char *suffix, int operation, QString *error) const;
    bool startHost(const QString &design, MessageSeam &messages);
    qint64 recordedHost() const;
    void recordHost(qint64 pid);
    qint64 hostPid() const;

    QString mHostProgram;
    QString mSocketPath;
    int mStartFd = -1;
    int mClientsFd = -1;
};

} // namespace perechen
