#include "commands.h"

#include <cstdio>
#include <cstring>

namespace {

const char kOpenHelp[] =
    "Usage: perechen open [DESIGN]\n"
    "Has the schematic editor stand-in sch-host hold DESIGN, then shows the main window on it.\n"
    "\n"
    "When no sch-host answers on the socket, one is started in the background serving DESIGN;\n"
    "it ends after \"Выход\" of the last main window using it has been answered. When sch-host\n"
    "holds another design, the user is asked before it switches, and asked what to do with\n"
    "its unsaved changes. Without DESIGN a file dialog offers the design files.\n"
    "\n"
    "Exit status: 0 when the window has ended, 1 when nothing was opened (a refused or\n"
    "missing design, a declined switch, a cancelled dialog, a failed start-up), 2 on a wrong\n"
    "command line.\n";

} // namespace

int runOpen(int argc, char **argv)
{
    const char *design = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kOpenHelp, stdout);
            return 0;
        }
        if ((argv[i][0] == '-' && argv[i][1] != '\0') || design != nullptr) {
            std::fprintf(stderr, "perechen open: unexpected argument '%s'\n", argv[i]);
            std::fputs(kOpenHelp, stderr);
            return 2;
        }
        design = argv[i];
    }
    return runWindow(argc, argv, true, design);
}
