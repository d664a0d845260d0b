#include "commands.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A write past the file-size limit (ulimit -f) must fail like one to a
    // full disk, with its reason, not end the program with a design half
    // saved, its edits lost, or the outputs half made.
    std::signal(SIGXFSZ, SIG_IGN);
    return perechen::cli::run(perechenProgram(), argc, argv);
}
