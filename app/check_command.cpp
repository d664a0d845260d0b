#include "commands.h"
#include "headlessexport.h"

#include "output/listexport.h"

#include <cstdio>
#include <cstring>

using namespace perechen;

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "perechen check: %s\n", text.toLocal8Bit().constData());
}

int usageError(const QString &text)
{
    printError(text);
    std::fputs("usage: perechen check DESIGN.sch [--db PATH] [--json] [--variant NAME]\n", stderr);
    return 2;
}

const char kCheckHelp[] =
    "Usage: perechen check DESIGN [--db PATH] [--json] [--variant NAME]\n"
    "Reports what the list of elements of DESIGN would print wrong, one finding a line, without\n"
    "writing anything and without a window, display or sch-host. The list is the one the\n"
    "options window's defaults give.\n"
    "  --db PATH  the title-block store (default: the program's own); one that cannot be read\n"
    "             stops the check, while the default one only gives a warning\n"
    "  --json     the findings as a JSON array on standard output\n"
    "  --variant NAME  the list of the KiCad design variant NAME; without it the base design\n"
    "Exit status: 0 without findings, 1 with findings or when the design could not be\n"
    "checked, 2 on a wrong command line.\n";

} // namespace

// The findings of the list the design would give with the options dialog's
// defaults. Exit 0 without findings, 1 with findings or when the design
// could not be checked, 2 on a wrong command line.
int runCheck(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kCheckHelp, stdout);
        return 0;
    }
    ListExportRequest request;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--json") {
            json = true;
        } else if (arg == u"--variant") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usageError(arg + " needs a variant name");
            request.variant = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == u"--db") {
            if (i + 1 >= argc)
                return usageError(arg + " needs a file name");
            request.database = QString::fromLocal8Bit(argv[++i]);
            request.databaseGiven = true;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return usageError("unknown option " + arg);
        } else if (request.design.isEmpty()) {
            request.design = arg;
        } else {
            return usageError("more than one design given: " + arg);
        }
    }
    if (request.design.isEmpty())
        return usageError(QStringLiteral("no design given"));
    if (const QString wrong = ResolveDesign(request); !wrong.isEmpty())
        return usageError(wrong);

    Findings findings;
    request.findings = &findings;
    const QString failure =
        RunHeadlessExport(argv[0], request, [](const QString &warning) { printError("warning: " + warning); });
    // A refused design is also a finding; any other failure means that the
    // findings, if any, are not all there is.
    if (!failure.isEmpty())
        printError(failure);
    if (findings.empty() && !failure.isEmpty())
        return 1;
    if (json) {
        std::fputs(FindingsJson(findings).constData(), stdout);
    } else {
        for (const Finding &f : findings)
            std::printf("%s\n", FindingLine(f).toLocal8Bit().constData());
    }
    return findings.empty() && failure.isEmpty() ? 0 : 1;
}
