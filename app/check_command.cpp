#include "commands.h"
#include "headlessexport.h"

#include "output/listexport.h"

#include <cstdio>

using namespace perechen;

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "perechen check: %s\n", text.toLocal8Bit().constData());
}

} // namespace

// The findings of the list the design would give with the options dialog's
// defaults.
int runCheck(const cli::Invocation &in)
{
    ListExportRequest request;
    request.design = QString::fromLocal8Bit(in.arguments.at(0).c_str());
    if (in.has("--db")) {
        request.database = QString::fromLocal8Bit(in.value("--db").c_str());
        request.databaseGiven = true;
    }
    const bool json = in.has("--json");
    if (in.has("--variant")) {
        if (in.value("--variant").empty())
            return in.usageError("--variant needs a variant name");
        request.variant = QString::fromLocal8Bit(in.value("--variant").c_str());
    }
    if (const QString wrong = ResolveDesign(request); !wrong.isEmpty())
        return in.usageError(wrong.toLocal8Bit().toStdString());
    request.options.dashRanges = in.has("--dash-ranges");
    request.options.changeSheet = in.has("--change-sheet");

    Findings findings;
    request.findings = &findings;
    const QString failure =
        RunHeadlessExport(in.argv[0], request, [](const QString &warning) { printError("warning: " + warning); });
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
