// The command tables of perechen and sch-host against the programs built
// from them: what every command declares shows in its help, a wrong command
// line gives the usage error with exit 2, and the README lists the commands
// as the tables have them.

#include "commands.h"
#include "schhostcommands.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using perechen::cli::Command;
using perechen::cli::Option;
using perechen::cli::Program;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Outcome runProgram(const Program &program, const QStringList &arguments)
{
    QProcess p;
    // A sch-host command that got past its usage check must find no host.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PERECHEN_SCH_HOST_SOCKET"), QStringLiteral("/nonexistent/sch-host.sock"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PERECHEN_BIN_DIR "/") + QString::fromUtf8(program.name.data(), qsizetype(program.name.size())),
            arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

QString q(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

struct Entry {
    const Program *program;
    const Command *command;
};

std::vector<Entry> everyCommand()
{
    std::vector<Entry> entries;
    for (const Program *program : {&perechenProgram(), &schHostProgram()})
        for (const Command &command : program->commands)
            entries.push_back({program, &command});
    return entries;
}

class CommandTable : public ::testing::TestWithParam<Entry> {};

TEST_P(CommandTable, HelpShowsEverythingDeclared)
{
    const auto [program, command] = GetParam();
    const Outcome r = runProgram(*program, {q(command->name), QStringLiteral("--help")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(firstLine(r.out).rfind("Usage: " + std::string(program->name) + ' ' + std::string(command->name), 0), 0u)
        << r.out;
    for (const auto &argument : command->arguments)
        EXPECT_NE(r.out.find(argument.name), std::string::npos) << argument.name;
    for (const Option &option : command->options) {
        EXPECT_NE(r.out.find(option.name), std::string::npos) << option.name;
        if (!option.alias.empty()) {
            EXPECT_NE(r.out.find(std::string(option.alias) + ", " + std::string(option.name)), std::string::npos)
                << option.alias;
        }
        EXPECT_NE(r.out.find(option.help.substr(0, option.help.find('\n'))), std::string::npos) << option.help;
    }
    EXPECT_NE(r.out.find(command->exits.success.substr(0, command->exits.success.find('\n'))), std::string::npos);

    // The program's overview names the command with its summary.
    const Outcome overview = runProgram(*program, {QStringLiteral("--help")});
    EXPECT_EQ(overview.status, 0);
    EXPECT_NE(overview.out.find("\n  " + std::string(command->name) + ' '), std::string::npos);
    EXPECT_NE(overview.out.find(command->summary.substr(0, command->summary.find('\n'))), std::string::npos);
}

// Each way to get a command line wrong that the table allows: the reason and
// the command's synopsis on standard error, nothing on standard output, 2.
TEST_P(CommandTable, WrongCommandLinesGiveTheUsageError)
{
    const auto [program, command] = GetParam();
    const std::string usage = "usage: " + std::string(program->name) + ' ' + std::string(command->name);
    struct Wrong {
        QStringList arguments;
        std::string says;
    };
    QStringList complete; // every required argument and option
    for (const auto &argument : command->arguments)
        if (!argument.optional)
            complete << QStringLiteral("x");
    for (const Option &option : command->options)
        if (option.required)
            complete << q(option.alias.empty() ? option.name : option.alias) << QStringLiteral("out");
    std::vector<Wrong> wrong{{complete + QStringList{"--no-such-option"}, "unknown option --no-such-option"},
                             {complete + QStringList(int(command->arguments.size()) + 1, "extra"),
                              "unexpected argument 'extra'"}};
    for (const Option &option : command->options)
        if (!option.value.empty())
            wrong.push_back({complete + QStringList{q(option.name)}, std::string(option.name) + " needs"});
    if (!complete.isEmpty())
        wrong.push_back({{}, "no "});
    for (const Wrong &w : wrong) {
        SCOPED_TRACE(w.arguments.join(u' ').toStdString());
        const Outcome r = runProgram(*program, QStringList{q(command->name)} + w.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(std::string(program->name) + ' ' + std::string(command->name) + ": " + w.says),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, ::testing::ValuesIn(everyCommand()),
                         [](const ::testing::TestParamInfo<Entry> &info) {
                             std::string name = std::string(info.param.program->name) + '_'
                                                + std::string(info.param.command->name);
                             for (char &c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

TEST(CommandTable, UnknownCommandsAndVersions)
{
    for (const Program *program : {&perechenProgram(), &schHostProgram()}) {
        SCOPED_TRACE(program->name);
        const Outcome unknown = runProgram(*program, {QStringLiteral("frobnicate")});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos) << unknown.err;
        EXPECT_NE(unknown.err.find("Commands:"), std::string::npos) << unknown.err;

        const Outcome version = runProgram(*program, {QStringLiteral("--version")});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(program->name) + ' ' + std::string(program->version) + '\n');
    }
    // sch-host does nothing without a command; perechen shows its window.
    const Outcome bare = runProgram(schHostProgram(), {});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("no command given"), std::string::npos) << bare.err;
}

// Parsing itself, in the process: values, repeats, help where an option may
// stand but not as an option's value.
TEST(CommandTable, ParsesAgainstTheTable)
{
    const Program &program = perechenProgram();
    const Command *exportCommand = nullptr;
    for (const Command &c : program.commands)
        if (c.name == "export")
            exportCommand = &c;
    ASSERT_NE(exportCommand, nullptr);
    struct Case {
        std::vector<const char *> argv;
        bool help;
        const char *error; // null: parsed
        const char *output;
    };
    const Case cases[] = {
        {{"export", "d.sch", "-o", "a.xlsx"}, false, nullptr, "a.xlsx"},
        {{"export", "-o", "a.xlsx", "d.sch", "--output", "b.xlsx"}, false, nullptr, "b.xlsx"},
        {{"export", "d.sch", "-o", "--help"}, false, nullptr, "--help"},
        {{"export", "d.sch", "--help", "-o"}, true, nullptr, nullptr},
        {{"export", "-h"}, true, nullptr, nullptr},
        {{"export", "d.sch"}, false, "no output given (-o LIST)", nullptr},
        {{"export", "-o", "a.xlsx"}, false, "no design given", nullptr},
        {{"export", "d.sch", "-o"}, false, "-o needs LIST", nullptr},
        {{"export", "d.sch", "e.sch", "-o", "a"}, false, "unexpected argument 'e.sch'", nullptr},
        {{"export", "d.sch", "-x"}, false, "unknown option -x", nullptr},
    };
    for (const Case &c : cases) {
        std::vector<char *> argv;
        for (const char *a : c.argv)
            argv.push_back(const_cast<char *>(a));
        std::string trace;
        for (const char *a : c.argv)
            trace += std::string(a) + ' ';
        SCOPED_TRACE(trace);
        bool help = true;
        std::string error;
        const auto in = perechen::cli::parse(program, *exportCommand, int(argv.size()), argv.data(), &help, &error);
        EXPECT_EQ(help, c.help);
        EXPECT_EQ(error, c.error != nullptr ? c.error : "");
        ASSERT_EQ(in.has_value(), c.output != nullptr);
        if (in) {
            EXPECT_EQ(in->value("--output"), c.output);
        }
    }
}

// The README's table of commands and exit statuses is the tables' own.
TEST(CommandTable, ReadmeListsTheCommandsAsDeclared)
{
    // One line each, and a bar in a cell escaped, as GitHub's tables want it
    // even inside code.
    const auto cell = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (c == '|')
                out += '\\';
            out += c == '\n' ? ' ' : c;
        }
        return out;
    };
    std::string expected = "| Command | 0 | 1 | 2 |\n|---|---|---|---|\n";
    for (const Program *program : {&perechenProgram(), &schHostProgram()}) {
        if (program->withoutCommand != nullptr)
            expected += "| `" + std::string(program->name) + "` | " + cell(program->exits.success) + " | "
                        + cell(program->exits.failure) + " | " + cell(program->exits.usage) + " |\n";
        for (const Command &c : program->commands)
            expected += "| `" + cell(perechen::cli::synopsis(*program, c)) + "` | " + cell(c.exits.success) + " | "
                        + cell(c.exits.failure) + " | " + cell(c.exits.usage) + " |\n";
    }
    QFile readme(QStringLiteral(PERECHEN_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const std::string text = readme.readAll().toStdString();
    const std::string begin = "<!-- commands: made from the command tables -->\n";
    const std::string end = "<!-- end of commands -->\n";
    const std::size_t from = text.find(begin);
    const std::size_t to = text.find(end);
    ASSERT_NE(from, std::string::npos) << "README.md has no marked list of commands";
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(text.substr(from + begin.size(), to - from - begin.size()), expected)
        << "README.md's list of commands should read:\n"
        << expected;
}

} // namespace
