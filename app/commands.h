#pragma once

// Entry points of the perechen subcommands; argv[0] is the subcommand's name.
int runCompose(int argc, char **argv);
int runExport(int argc, char **argv);
int runCheck(int argc, char **argv);
int runOpen(int argc, char **argv);
// The main window. With `open`, the editor is first made to hold `design`
// (or one the user picks when it is null), starting sch-host when none runs.
int runWindow(int argc, char **argv, bool open = false, const char *design = nullptr);
