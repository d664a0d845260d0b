#include "commands.h"

#include <cstdio>
#include <cstring>

namespace {

void printUsage()
{
    std::fputs("usage: perechen                 the main window\n"
               "       perechen compose         names from tab-separated attribute lines on standard input\n"
               "       perechen export DESIGN.sch -o LIST.xlsx [--pdf LIST.pdf] [--no-divide] [--no-titles]\n"
               "                                [--no-frame] [--db PATH] [--strict]\n"
               "       perechen check DESIGN.sch [--db PATH] [--json]\n",
               stderr);
}

} // namespace

int main(int argc, char **argv)
{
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
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        printUsage();
        return 0;
    }
#ifdef PERECHEN_HAVE_WINDOW
    if (command[0] != '-' && command[0] != '\0') {
        std::fprintf(stderr, "perechen: unknown command '%s'\n", command);
        printUsage();
        return 2;
    }
    return runWindow(argc, argv);
#else
    if (command[0] != '\0')
        std::fprintf(stderr, "perechen: unknown command '%s'\n", command);
    else
        std::fputs("perechen: the main window is not part of this build\n", stderr);
    printUsage();
    return 2;
#endif
}
