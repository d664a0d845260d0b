#include "commands.h"

int runOpen(const perechen::cli::Invocation &in)
{
    return runWindow(in.argc, in.argv, true, in.arguments.empty() ? nullptr : in.arguments[0].c_str());
}
