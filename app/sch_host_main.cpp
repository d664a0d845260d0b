#include "schhostcommands.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A save past the file-size limit (ulimit -f) must fail with its reason
    // and keep the edits pending, not end the host with them.
    std::signal(SIGXFSZ, SIG_IGN);
    return perechen::cli::run(schHostProgram(), argc, argv);
}
