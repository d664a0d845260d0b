#include "commandline.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace perechen::cli {

namespace {

constexpr std::size_t kWidth = 96;
constexpr std::size_t kSummaryColumn = 18;

bool isHelp(std::string_view arg)
{
    return arg == "--help" || arg == "-h";
}

bool isVersion(std::string_view arg)
{
    return arg == "--version" || arg == "-V";
}

bool looksLikeOption(std::string_view arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// `text` with every line after the first indented by `indent` columns.
std::string indented(std::string_view text, std::size_t indent)
{
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n')
            out.append(indent, ' ');
    }
    return out;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string optionWord(const Option &o, bool preferShort)
{
    std::string word(preferShort && !o.alias.empty() ? o.alias : o.name);
    if (!o.value.empty())
        word += ' ' + std::string(o.value);
    return word;
}

// The words after the program's name, each option in brackets unless required.
std::vector<std::string> synopsisWords(const Command &command, bool optionsInFull)
{
    std::vector<std::string> words{std::string(command.name)};
    for (const Argument &a : command.arguments)
        words.push_back(a.optional ? '[' + std::string(a.name) + ']' : std::string(a.name));
    bool optional = false;
    for (const Option &o : command.options) {
        if (o.required)
            words.push_back(optionWord(o, true));
        else if (optionsInFull)
            words.push_back('[' + optionWord(o, false) + ']');
        else
            optional = true;
    }
    if (optional)
        words.emplace_back("[OPTION]...");
    if (!command.input.empty())
        words.emplace_back(command.input);
    return words;
}

// "Usage: perechen export DESIGN ...", wrapped under the command's name.
std::string usageLines(std::string_view prefix, const Program &program, const Command &command)
{
    std::string out = std::string(prefix) + std::string(program.name);
    const std::size_t indent = out.size() + 1 + command.name.size() + 1;
    std::size_t lineStart = 0;
    bool first = true;
    for (const std::string &word : synopsisWords(command, true)) {
        if (!first && out.size() - lineStart + 1 + word.size() > kWidth) {
            out += '\n';
            lineStart = out.size();
            out.append(indent - 1, ' ');
        }
        out += ' ' + word;
        first = false;
    }
    return out + '\n';
}

std::string exitLines(const ExitStatuses &exits)
{
    return "  0  " + indented(exits.success, 5) + "\n  1  " + indented(exits.failure, 5) + "\n  2  "
           + indented(exits.usage, 5) + '\n';
}

const Command *findCommand(const Program &program, std::string_view name)
{
    for (const Command &c : program.commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

void put(const std::string &text, std::FILE *to)
{
    std::fputs(text.c_str(), to);
}

} // namespace

bool Invocation::has(std::string_view option) const
{
    return std::any_of(options.begin(), options.end(), [&](const auto &o) { return o.first == option; });
}

std::string Invocation::value(std::string_view option) const
{
    std::string found;
    for (const auto &[name, value] : options)
        if (name == option)
            found = value; // the last one given counts
    return found;
}

int Invocation::usageError(std::string_view text) const
{
    std::string where(program.name);
    if (command != nullptr)
        where += ' ' + std::string(command->name);
    std::fprintf(stderr, "%s: %.*s\n", where.c_str(), int(text.size()), text.data());
    if (command != nullptr)
        put(usageLines("usage: ", program, *command), stderr);
    else
        put(programHelp(program), stderr);
    return 2;
}

std::string synopsis(const Program &program, const Command &command)
{
    std::string out(program.name);
    for (const std::string &word : synopsisWords(command, true))
        out += ' ' + word;
    return out;
}

std::string programHelp(const Program &program)
{
    std::string out = "Usage: " + std::string(program.name)
                      + (program.withoutCommand != nullptr ? " [COMMAND] [OPTION]...\n" : " COMMAND [ARGUMENT]...\n");
    out += std::string(program.description) + "\n\nCommands:\n";
    for (const Command &c : program.commands) {
        // Every option when they fit on the line, else "[OPTION]...".
        std::string line;
        for (const bool full : {true, false}) {
            line = "  ";
            for (const std::string &word : synopsisWords(c, full))
                line += word + ' ';
            line.pop_back();
            if (line.size() <= kWidth)
                break;
        }
        if (line.size() + 2 > kSummaryColumn)
            line += '\n' + std::string(kSummaryColumn, ' ');
        else
            line.append(kSummaryColumn - line.size(), ' ');
        out += line + indented(c.summary, kSummaryColumn) + '\n';
    }
    if (!program.notes.empty())
        out += '\n' + std::string(program.notes) + '\n';
    out += "\nOptions:\n"
           "  -h, --help      show this help and exit\n"
           "  -V, --version   show the version and exit\n";
    out += "\nExit status:\n" + exitLines(program.exits);
    return out;
}

std::string commandHelp(const Program &program, const Command &command)
{
    std::string out = usageLines("Usage: ", program, command) + std::string(command.description) + '\n';
    if (!command.options.empty()) {
        std::size_t width = 0;
        const auto left = [](const Option &o) {
            return o.alias.empty() ? optionWord(o, false) : std::string(o.alias) + ", " + optionWord(o, false);
        };
        for (const Option &o : command.options)
            width = std::max(width, left(o).size());
        out += "\nOptions:\n";
        for (const Option &o : command.options) {
            std::string l = left(o);
            l.append(width - l.size(), ' ');
            out += "  " + l + "  " + indented(o.help, width + 4) + '\n';
        }
    }
    out += "\nExit status:\n" + exitLines(command.exits);
    return out;
}

std::optional<Invocation> parse(const Program &program, const Command &command, int argc, char **argv,
                                bool *help, std::string *error)
{
    *help = false;
    Invocation in{program, &command, {}, {}, argc, argv};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (isHelp(arg)) {
            *help = true;
            return std::nullopt;
        }
        if (looksLikeOption(arg)) {
            const auto o = std::find_if(command.options.begin(), command.options.end(),
                                        [&](const Option &o) { return o.name == arg || o.alias == arg; });
            if (o == command.options.end()) {
                *error = "unknown option " + std::string(arg);
                return std::nullopt;
            }
            if (o->value.empty()) {
                in.options.emplace_back(o->name, std::string());
                continue;
            }
            if (i + 1 >= argc) {
                *error = std::string(arg) + " needs " + std::string(o->value);
                return std::nullopt;
            }
            in.options.emplace_back(o->name, argv[++i]);
        } else if (in.arguments.size() < command.arguments.size()) {
            in.arguments.emplace_back(arg);
        } else {
            *error = "unexpected argument '" + std::string(arg) + "'";
            return std::nullopt;
        }
    }
    for (std::size_t a = in.arguments.size(); a < command.arguments.size(); ++a) {
        if (!command.arguments[a].optional) {
            *error = "no " + lower(command.arguments[a].name) + " given";
            return std::nullopt;
        }
    }
    for (const Option &o : command.options) {
        if (o.required && !in.has(o.name)) {
            *error = "no " + std::string(o.name.substr(2)) + " given (" + optionWord(o, true) + ")";
            return std::nullopt;
        }
    }
    return in;
}

int run(const Program &program, int argc, char **argv)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (isHelp(first)) {
        put(programHelp(program), stdout);
        return 0;
    }
    if (isVersion(first)) {
        std::printf("%.*s %.*s\n", int(program.name.size()), program.name.data(), int(program.version.size()),
                    program.version.data());
        return 0;
    }
    const Invocation bare{program, nullptr, {}, {}, argc, argv};
    if (first.empty() || looksLikeOption(first)) {
        if (program.withoutCommand != nullptr)
            return program.withoutCommand(bare);
        return bare.usageError(first.empty() ? "no command given" : "unknown option " + std::string(first));
    }
    const Command *command = findCommand(program, first);
    if (command == nullptr)
        return bare.usageError("unknown command '" + std::string(first) + "'");
    bool help = false;
    std::string error;
    std::optional<Invocation> in = parse(program, *command, argc - 1, argv + 1, &help, &error);
    if (help) {
        put(commandHelp(program, *command), stdout);
        return 0;
    }
    if (!in)
        return Invocation{program, command, {}, {}, argc, argv}.usageError(error);
    in->argc = argc;
    in->argv = argv;
    return command->run(*in);
}

} // namespace perechen::cli
