// sch-host: the schematic editor stand-in. `serve` holds one design and
// answers DBX conversations; the other commands steer a running host.

#include "design/design.h"
#include "host/hostserver.h"
#include "host/hostservice.h"
#include "host/protocol.h"
#include "design/textcodec.h"

#ifdef PERECHEN_HOST_WINDOW
#include "host/hostwindow.h"
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace perechen::host;
using namespace perechen::design;

namespace {

constexpr int kTimeoutMs = 10000;

// Also the text of the manual page, through help2man.
const char kHelp[] =
    "Usage: sch-host COMMAND [ARGUMENT]...\n"
    "The schematic editor stand-in of perechen: holds one design open and answers the DBX\n"
    "conversations of the program and its connector on a Unix-domain socket.\n"
    "\n"
    "Commands:\n"
    "  serve FILE [--no-window]     hold FILE and serve it until quit, SIGINT or SIGTERM; with a\n"
    "                               display, also a small window listing the components\n"
    "  open FILE [--discard]        have the running host hold FILE instead\n"
    "  select REFDES | none | --other-item\n"
    "                               set the selected item\n"
    "  busy on|off                  make every conversation's opening answer \"Server Busy\"\n"
    "  save                         save the design (only the edited spans change)\n"
    "  status                       show the design, its unsaved changes, selection and busy state\n"
    "  quit [--discard]             end the running host\n"
    "\n"
    "open and quit refuse while the design has unsaved changes unless given --discard.\n"
    "The socket is PERECHEN_SCH_HOST_SOCKET, else $XDG_RUNTIME_DIR/perechen/sch-host.sock,\n"
    "else /tmp/perechen-<uid>/sch-host.sock.\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the design is refused, no host answers or the host\n"
    "refuses the command, 2 on a wrong command line.\n";

int usage()
{
    std::cerr << kHelp;
    return 2;
}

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

int serve(int argc, char **argv, const std::vector<std::string> &args)
{
    std::string file;
    bool noWindow = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--no-window")
            noWindow = true;
        else if (file.empty())
            file = args[i];
        else
            return usage();
    }
    if (file.empty())
        return usage();
    std::string error;
    auto design = loadDesign(absolute(file), &error);
    if (!design) {
        std::cerr << "sch-host: " << error << "\n";
        return 1;
    }
    HostService service(std::move(design));
    HostServer server(service, socketPath());
    if (!server.listen(&error)) {
        std::cerr << "sch-host: " << error << "\n";
        return 1;
    }
    std::cout << "sch-host: serving " << service.design()->path() << " on " << server.socketPath() << std::endl;
    int rc = 0;
#ifdef PERECHEN_HOST_WINDOW
    if (windowWanted(noWindow))
        rc = runHostWindow(argc, argv, service, server);
    else
        server.run();
#else
    (void)argc;
    (void)argv;
    (void)windowWanted(noWindow);
    server.run();
#endif
    if (service.design() != nullptr && service.design()->modified())
        std::cerr << "sch-host: unsaved changes to " << service.design()->path() << " were discarded\n";
    return rc;
}

int command(const std::vector<std::string> &args)
{
    const std::string &name = args[0];
    const auto flag = [&](const char *f) { return args.size() == 2 && args[1] == f; };
    MessageWriter request;
    if (name == "open" && (args.size() == 2 || (args.size() == 3 && args[2] == "--discard"))) {
        request.op(Op::ControlOpen).str(absolute(args[1])).u8(args.size() == 3);
    } else if (name == "select" && args.size() == 2) {
        std::string refDes;
        const bool other = args[1] == "--other-item";
        if (!other && args[1] != "none" && !cp1251FromUtf8(args[1], refDes)) {
            std::cerr << "sch-host: " << args[1] << " cannot be written in Windows-1251\n";
            return 1;
        }
        request.op(Op::ControlSelect).u8(other).str(refDes);
    } else if (name == "busy" && (flag("on") || flag("off"))) {
        request.op(Op::ControlBusy).u8(args[1] == "on");
    } else if (name == "save" && args.size() == 1) {
        request.op(Op::ControlSave);
    } else if (name == "status" && args.size() == 1) {
        request.op(Op::ControlStatus);
    } else if (name == "quit" && (args.size() == 1 || flag("--discard"))) {
        request.op(Op::ControlQuit).u8(args.size() == 2);
    } else {
        return usage();
    }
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

} // namespace

int main(int argc, char **argv)
{
    // A save past the file-size limit (ulimit -f) must fail with its reason
    // and keep the edits pending, not end the host with them.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    // Every command's help is the one text.
    if (std::find(args.begin(), args.end(), "--help") != args.end() || args[0] == "-h") {
        std::cout << kHelp;
        return 0;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::cout << "sch-host " PERECHEN_VERSION "\n";
        return 0;
    }
    if (args[0] == "serve")
        return serve(argc, argv, args);
    return command(args);
}
