#pragma once

#include "commandline.h"

// The command table of perechen, and the commands it runs.
const perechen::cli::Program &perechenProgram();

int runCompose(const perechen::cli::Invocation &in);
int runExport(const perechen::cli::Invocation &in);
int runCheck(const perechen::cli::Invocation &in);
int runOpen(const perechen::cli::Invocation &in);
// The main window. With `open`, the editor is first made to hold `design`
// (or one the user picks when it is null), starting sch-host when none runs.
int runWindow(int argc, char **argv, bool open = false, const char *design = nullptr);
