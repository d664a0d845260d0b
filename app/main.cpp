#include "commands.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Also the text of the manual page, through help2man.
void printUsage(std::FILE *to)
{
    std::fputs("Usage: perechen [COMMAND] [OPTION]...\n"
               "Composes the list of elements (ПЭ3) of an electronic schematic as finished A4 drawing sheets.\n"
               "\n"
               "With no command, shows the main window \"Генератор перечней\" on the design that the\n"
               "schematic editor stand-in sch-host holds.\n"
               "\n"
               "Commands:\n"
               "  open [DESIGN]   have sch-host hold DESIGN (starting it in the background when none\n"
               "                  answers), then show the main window; without DESIGN a file dialog asks\n"
               "  export DESIGN -o LIST.xlsx [OPTION]...\n"
               "                  write the list (and with --pdf its pages) without a window,\n"
               "                  display or sch-host\n"
               "  check DESIGN [--db PATH] [--json]\n"
               "                  report what the list would print wrong, writing nothing\n"
               "  compose         composed names of tab-separated attribute lines read from standard input\n"
               "\n"
               "'perechen COMMAND --help' describes a command.\n"
               "\n"
               "Options:\n"
               "  -h, --help      show this help and exit\n"
               "  -V, --version   show the version and exit\n",
               to);
}

} // namespace

int main(int argc, char **argv)
{
    // A write past the file-size limit (ulimit -f) must fail like one to a
    // full disk, with its reason, not end the program with a design half
    // saved, its edits lost, or the outputs half made.
    std::signal(SIGXFSZ, SIG_IGN);
    const char *command = argc > 1 ? argv[1] : "";
#ifdef PERECHEN_HAVE_COMPOSE
    if (std::strcmp(command, "compose") == 0)
        return runCompose(argc - 1, argv + 1);
#endif
#ifdef PERECHEN_HAVE_EXPORT
    if (std::strcmp(command, "export") == 0)
        return runExport(argc - 1, argv + 1);
    if (std::strcmp(command, "check") == 0)
        return runCheck(argc - 1, argv + 1);
#endif
#ifdef PERECHEN_HAVE_WINDOW
    if (std::strcmp(command, "open") == 0)
        return runOpen(argc - 1, argv + 1);
#endif
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(command, "--version") == 0 || std::strcmp(command, "-V") == 0) {
        std::puts("perechen " PERECHEN_VERSION);
        return 0;
    }
#ifdef PERECHEN_HAVE_WINDOW
    if (command[0] != '-' && command[0] != '\0') {
        std::fprintf(stderr, "perechen: unknown command '%s'\n", command);
        printUsage(stderr);
        return 2;
    }
    return runWindow(argc, argv);
#else
    if (command[0] != '\0')
        std::fprintf(stderr, "perechen: unknown command '%s'\n", command);
    else
        std::fputs("perechen: the main window is not part of this build\n", stderr);
    printUsage(stderr);
    return 2;
#endif
}
