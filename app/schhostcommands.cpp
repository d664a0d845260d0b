// sch-host: the schematic editor stand-in. `serve` holds one design and
// answers DBX conversations; the other commands steer a running host.

#include "schhostcommands.h"

#include "design/design.h"
#include "host/hostserver.h"
#include "host/hostservice.h"
#include "host/protocol.h"
#include "design/textcodec.h"
#include "host/hostwindow.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace perechen::host;
using namespace perechen::design;
using perechen::cli::Invocation;

namespace {

constexpr int kTimeoutMs = 10000;

std::string absolute(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

bool windowWanted(bool noWindow)
{
    if (noWindow)
        return false;
    const auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    const char *qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa != nullptr && std::strcmp(qpa, "offscreen") == 0)
        return false;
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int serveCommand(const Invocation &in)
{
    const std::string &file = in.arguments.at(0);
    std::string error;
    HostService service;
    if (!service.open(absolute(file), false, &error)) {
        std::cerr << "sch-host: " << error << "\n";
        return 1;
    }
    HostServer server(service, socketPath());
    if (!server.listen(&error)) {
        std::cerr << "sch-host: " << error << "\n";
        return 1;
    }
    std::cout << "sch-host: serving " << service.design()->path() << " on " << server.socketPath() << std::endl;
    int rc = 0;
    if (windowWanted(in.has("--no-window")))
        rc = runHostWindow(in.argc, in.argv, service, server);
    else
        server.run();
    if (service.design() != nullptr && service.design()->modified())
        std::cerr << "sch-host: unsaved changes to " << service.design()->path() << " were discarded\n";
    return rc;
}

// Sends one control request to the running host and prints its answer.
int control(const MessageWriter &request)
{
    const std::string path = socketPath();
    std::string refusal;
    const int fd = connectTo(path, kTimeoutMs, &refusal);
    if (fd < 0 && !refusal.empty()) {
        std::cerr << "sch-host: not connecting: " << refusal << "\n";
        return 1;
    }
    if (fd < 0) {
        std::cerr << "sch-host: no sch-host is serving on " << path << " (" << std::strerror(errno) << ")\n";
        return 1;
    }
    std::string reply;
    const bool sent = sendFrame(fd, request.bytes(), kTimeoutMs) == FrameResult::Ok
                      && receiveFrame(fd, reply, kTimeoutMs) == FrameResult::Ok;
    ::close(fd);
    if (!sent) {
        std::cerr << "sch-host: the host on " << path << " did not answer\n";
        return 1;
    }
    MessageReader in(reply);
    const std::int32_t status = in.i32();
    const std::string_view message = in.str();
    (status == 0 ? std::cout : std::cerr) << (status == 0 ? "" : "sch-host: ") << message << "\n";
    return status == 0 && in.ok() ? 0 : 1;
}

int openCommand(const Invocation &in)
{
    MessageWriter request;
    request.op(Op::ControlOpen).str(absolute(in.arguments.at(0))).u8(in.has("--discard"));
    return control(request);
}

int selectCommand(const Invocation &in)
{
    const bool other = in.has("--other-item");
    if (other == !in.arguments.empty())
        return in.usageError("give either REFDES, none or --other-item");
    std::string refDes;
    if (!other && in.arguments[0] != "none" && !cp1251FromUtf8(in.arguments[0], refDes)) {
        std::cerr << "sch-host: " << in.arguments[0] << " cannot be written in Windows-1251\n";
        return 1;
    }
    MessageWriter request;
    request.op(Op::ControlSelect).u8(other).str(refDes);
    return control(request);
}

int busyCommand(const Invocation &in)
{
    const std::string &state = in.arguments.at(0);
    if (state != "on" && state != "off")
        return in.usageError("busy takes on or off, not '" + state + "'");
    MessageWriter request;
    request.op(Op::ControlBusy).u8(state == "on");
    return control(request);
}

int saveCommand(const Invocation &)
{
    MessageWriter request;
    request.op(Op::ControlSave);
    return control(request);
}

int statusCommand(const Invocation &)
{
    MessageWriter request;
    request.op(Op::ControlStatus);
    return control(request);
}

int quitCommand(const Invocation &in)
{
    MessageWriter request;
    request.op(Op::ControlQuit).u8(in.has("--discard"));
    return control(request);
}

constexpr perechen::cli::ExitStatuses kControlExits{"done", "no host answers, or the host refused the command"};

} // namespace

// Also the text of the manual page, through help2man, and of the README's
// list of commands.
const perechen::cli::Program &schHostProgram()
{
    static const perechen::cli::Program program{
        "sch-host",
        PERECHEN_VERSION,
        "The schematic editor stand-in of perechen: holds one design open and answers the DBX\n"
        "conversations of the program and its connector on a Unix-domain socket.",
        nullptr,
        {"success", "the design is refused, no host answers or the host refuses the command"},
        {
            {"serve",
             "hold FILE and serve it until quit, SIGINT or SIGTERM; with a\n"
             "display, also a small window listing the components",
             {{"FILE"}},
             {{"--no-window", "", "", "no window, even with a display"}},
             "Holds FILE and serves it until quit, SIGINT or SIGTERM. With a display (DISPLAY or\n"
             "WAYLAND_DISPLAY set, QT_QPA_PLATFORM not offscreen) it also shows a small window\n"
             "listing the components.",
             {"the host has ended", "the design is refused, or the socket cannot be served"},
             serveCommand},
            {"open",
             "have the running host hold FILE instead",
             {{"FILE"}},
             {{"--discard", "", "", "drop the unsaved changes of the design held now"}},
             "Has the running host hold FILE instead of its design; refused while that design has\n"
             "unsaved changes, unless given --discard.",
             kControlExits,
             openCommand},
            {"select",
             "set the selected item: REFDES, none, or --other-item",
             {{"REFDES", true}},
             {{"--other-item", "", "", "an item that is not a component"}},
             "Sets the editor's selected item: the component REFDES, nothing (none), or an item that\n"
             "is not a component (--other-item).",
             kControlExits,
             selectCommand},
            {"busy",
             "make every conversation's opening answer \"Server Busy\" (on) or not (off)",
             {{"on|off"}},
             {},
             "With on, every conversation's opening is answered with 32106 \"Server Busy\"; off ends it.",
             kControlExits,
             busyCommand},
            {"save", "save the design (only the edited spans change)", {}, {},
             "Saves the design the host holds; only the edited spans of the file change.", kControlExits, saveCommand},
            {"status", "show the design, its unsaved changes, selection and busy state", {}, {},
             "Shows the design the host holds, whether it has unsaved changes, the selected item and\n"
             "the busy state.",
             kControlExits, statusCommand},
            {"quit", "end the running host", {},
             {{"--discard", "", "", "end it even though the design has unsaved changes"}},
             "Ends the running host; refused while the design has unsaved changes, unless given\n"
             "--discard.",
             kControlExits, quitCommand},
        },
        "FILE is a P-CAD ASCII schematic, a KiCad project (.kicad_pro) with all its top-level\n"
        "sheets, or the root schematic (.kicad_sch) of a KiCad project of one top-level sheet.\n"
        "open and quit refuse while the design has unsaved changes unless given --discard.\n"
        "The files are followed: saved by another program and nothing pending, the design is read\n"
        "again; with edits pending, save merges them into the files as they are now, or refuses\n"
        "naming each attribute changed on both sides and writes nothing.\n"
        "The socket is PERECHEN_SCH_HOST_SOCKET, else $XDG_RUNTIME_DIR/perechen/sch-host.sock,\n"
        "else /tmp/perechen-<uid>/sch-host.sock.\n"
        "'sch-host COMMAND --help' describes a command.",
    };
    return program;
}
