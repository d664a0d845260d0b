#pragma once

// Entry points of the perechen subcommands; argv[0] is the subcommand's name.
int runCompose(int argc, char **argv);
int runExport(int argc, char **argv);
int runCheck(int argc, char **argv);
int runWindow(int argc, char **argv);
