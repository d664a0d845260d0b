#include "fuzzentries.h"

#include "host/hostserver.h"
#include "host/hostservice.h"
#include "design/pcad/pcadschematic.h"
#include "host/protocol.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace perechen::host;
using namespace perechen::design;

namespace perechen::fuzz {

namespace {

[[noreturn]] void broken(const char *what)
{
    fuzz::broken("protocol", what);
}

// A small design of two components with a gate, held in memory.
const char kDesign[] = "ACCEL_ASCII \"fuzz.sch\"\n"
                       "(netlist \"n\"\n"
                       "  (compInst \"R1\"\n"
                       "    (compRef \"RES\")\n"
                       "    (attr \"Title\" \"R\")\n"
                       "    (attr \"Value\" \"10k\")\n"
                       "  )\n"
                       "  (compInst \" C1 \" (compRef \"CAP\") (attr \"Value\" \"1n\"))\n"
                       ")\n"
                       "(schematicDesign \"s\"\n"
                       "  (sheet \"1\"\n"
                       "    (symbol (refDesRef \"R1\") (attr \"Value\" \"10k\" (pt 0 0)))\n"
                       "  )\n"
                       ")\n";

HostService freshService()
{
    std::string error;
    auto design = PcadSchematic::parse(kDesign, "fuzz.sch", &error);
    if (!design)
        broken("the built-in design is refused");
    return HostService(std::move(design));
}

// Requests that reach files (open another design, save) become a status
// request: fuzzing explores the protocol, not the file system.
bool reachesFiles(std::uint8_t op)
{
    return op == static_cast<std::uint8_t>(Op::Save) || op == static_cast<std::uint8_t>(Op::ControlOpen)
           || op == static_cast<std::uint8_t>(Op::ControlSave);
}

std::string defused(std::string bytes)
{
    std::size_t at = 0;
    while (bytes.size() - at >= 5) {
        const std::uint32_t size = MessageReader(std::string_view(bytes).substr(at, 4)).u32();
        if (size > 0 && reachesFiles(static_cast<std::uint8_t>(bytes[at + 4])))
            bytes[at + 4] = static_cast<char>(Op::ControlStatus);
        if (size > bytes.size() - at - 4)
            break;
        at += 4 + static_cast<std::size_t>(size);
    }
    return bytes;
}

void checkReply(const std::string &reply)
{
    MessageReader in(reply);
    in.i32();
    if (!in.ok())
        broken("a reply without its status");
}

// The service alone: every whole frame answered with a status first.
void throughService(const std::string &bytes)
{
    HostService service = freshService();
    std::string buffer = bytes;
    std::string request;
    bool oversized = false;
    while (takeFrame(buffer, request, &oversized))
        checkReply(service.handle(request));
}

// The socket server, fed through a socket pair the way a client feeds it.
void throughServer(const std::string &bytes)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    HostService service = freshService();
    HostServer::Limits limits;
    limits.stallMs = 1000;
    HostServer server(service, "", limits);
    server.adoptClient(pair[0]);
    std::size_t sent = 0;
    std::string received;
    char chunk[65536];
    for (int round = 0; round < 10000 && server.clientCount() == 1; ++round) {
        if (sent < bytes.size()) {
            const ssize_t n = ::send(pair[1], bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        server.ready(pair[0], true, true);
        const ssize_t n = ::recv(pair[1], chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0)
            received.append(chunk, static_cast<std::size_t>(n));
        else if (sent == bytes.size() && n < 0 && errno == EAGAIN && server.watches().size() == 1
                 && server.watches()[0].read)
            break; // all sent, all answered, nothing left to do
    }
    // Whatever came back is whole frames, each led by its status.
    std::string reply;
    bool oversized = false;
    while (takeFrame(received, reply, &oversized))
        checkReply(reply);
    if (oversized)
        broken("an oversized reply frame");
    ::close(pair[1]);
}

} // namespace

int protocol(const std::uint8_t *data, std::size_t size)
{
    ::signal(SIGPIPE, SIG_IGN);
    const std::string bytes = defused(std::string(reinterpret_cast<const char *>(data), size));
    throughService(bytes);
    throughServer(bytes);
    return 0;
}

} // namespace perechen::fuzz
