#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The command lines of perechen and sch-host: each program is one table of
// commands, and the parsing, the help texts, the usage errors and (through
// the help texts) the manual pages and the README's list all come from it.
namespace perechen::cli {

struct Option {
    std::string_view name;  // "--output"
    std::string_view alias; // "-o", or empty
    std::string_view value; // what follows the option ("LIST.xlsx"); empty for a flag
    std::string_view help;  // lines after the first are indented under it
    bool required = false;
};

struct Argument {
    std::string_view name; // "DESIGN", as the synopsis shows it
    bool optional = false;
};

// What 0, 1 and 2 mean for one command.
struct ExitStatuses {
    std::string_view success;
    std::string_view failure;
    std::string_view usage = "a wrong command line";
};

struct Invocation;
using Runner = int (*)(const Invocation &);

struct Command {
    std::string_view name;
    std::string_view summary; // the program's overview line(s)
    std::vector<Argument> arguments;
    std::vector<Option> options;
    std::string_view description; // the command's help between synopsis and options
    ExitStatuses exits;
    Runner run = nullptr;
    std::string_view input = {}; // shown after the synopsis, as "< LINES"
};

struct Program {
    std::string_view name;
    std::string_view version;
    std::string_view description;
    // Runs without a command, or when the first argument is an option other
    // than help and version (the window takes Qt's own options); null: a
    // command is required.
    Runner withoutCommand = nullptr;
    ExitStatuses exits; // of withoutCommand
    std::vector<Command> commands;
    std::string_view notes = {}; // the overview's closing paragraph
};

struct Invocation {
    const Program &program;
    const Command *command; // null for withoutCommand
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string_view, std::string>> options; // by Option::name; "" for a flag
    int argc;
    char **argv; // the program's whole command line, as QApplication takes it

    bool has(std::string_view option) const;
    std::string value(std::string_view option) const;
    // Prints "PROGRAM COMMAND: text" and the synopsis on standard error; 2.
    int usageError(std::string_view text) const;
};

std::string synopsis(const Program &program, const Command &command);
std::string programHelp(const Program &program);
std::string commandHelp(const Program &program, const Command &command);

// Parses argv[1..] against `command`: nullopt and *error on a wrong command
// line, *help set when --help or -h stands where an option may.
std::optional<Invocation> parse(const Program &program, const Command &command, int argc, char **argv,
                                bool *help, std::string *error);

// The whole program: help, version, the commands and their usage errors.
int run(const Program &program, int argc, char **argv);

} // namespace perechen::cli
