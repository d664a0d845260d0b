#include "commands.h"
#include "headlessexport.h"

#include "output/listexport.h"

#include <cstdio>
#include <cstring>
#include <optional>

using namespace perechen;

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "perechen export: %s\n", text.toLocal8Bit().constData());
}

int usageError(const QString &text)
{
    printError(text);
    std::fputs("usage: perechen export DESIGN.sch -o LIST.xlsx [--pdf LIST.pdf] [--no-divide] [--no-titles]\n"
               "                       [--no-frame] [--db PATH] [--strict]\n",
               stderr);
    return 2;
}

std::optional<ListExportRequest> parseArguments(int argc, char **argv, QString *error)
{
    ListExportRequest r;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const auto valueOf = [&](QString &into) {
            if (i + 1 >= argc) {
                *error = arg + " needs a file name";
                return false;
            }
            into = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        if (arg == u"-o" || arg == u"--output") {
            if (!valueOf(r.xlsx))
                return std::nullopt;
        } else if (arg == u"--pdf") {
            if (!valueOf(r.pdf))
                return std::nullopt;
        } else if (arg == u"--db") {
            if (!valueOf(r.database))
                return std::nullopt;
            r.databaseGiven = true;
        } else if (arg == u"--no-divide") {
            r.options.separation = false;
        } else if (arg == u"--no-titles") {
            r.options.titles = false;
        } else if (arg == u"--no-frame") {
            r.options.frame = false;
        } else if (arg == u"--strict") {
            r.strict = true;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            *error = "unknown option " + arg;
            return std::nullopt;
        } else if (r.design.isEmpty()) {
            r.design = arg;
        } else {
            *error = "more than one design given: " + arg;
            return std::nullopt;
        }
    }
    if (r.design.isEmpty())
        *error = QStringLiteral("no design given");
    else if (r.xlsx.isEmpty())
        *error = QStringLiteral("no output given (-o LIST.xlsx)");
    if (!error->isEmpty())
        return std::nullopt;
    return r;
}

} // namespace

int runExport(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("Usage: perechen export DESIGN -o LIST.xlsx [--pdf LIST.pdf] [--no-divide] [--no-titles]\n"
                   "                       [--no-frame] [--db PATH] [--strict]\n"
                   "Writes the list of elements of DESIGN without a window, display or sch-host.\n"
                   "  -o, --output LIST.xlsx  the workbook to write\n"
                   "  --pdf LIST.pdf          also the A4 pages\n"
                   "  --no-divide             no empty row between designator groups\n"
                   "  --no-titles             no title row over each group\n"
                   "  --no-frame              no drawing frame, title blocks or page set-up\n"
                   "  --db PATH               the title-block store (default: the program's own); one\n"
                   "                          that cannot be read stops the export, while the default\n"
                   "                          one only gives a warning and a list without its data\n"
                   "  --strict                write nothing when 'perechen check' would report findings;\n"
                   "                          they are printed on standard error\n"
                   "Exit status: 0 on success, 1 when the design or the store given is missing or\n"
                   "refused, an output cannot be written or --strict found something, 2 on a wrong\n"
                   "command line.\n",
                   stdout);
        return 0;
    }
    QString error;
    std::optional<ListExportRequest> request = parseArguments(argc, argv, &error);
    if (!request)
        return usageError(error);

    Findings findings; // with --strict, any finding stops the export
    request->findings = request->strict ? &findings : nullptr;
    const QString failure =
        RunHeadlessExport(argv[0], *request, [](const QString &warning) { printError("warning: " + warning); });
    if (!failure.isEmpty()) {
        for (const Finding &f : findings)
            printError(FindingLine(f));
        printError(failure);
        return 1;
    }
    return 0;
}
