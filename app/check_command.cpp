#include "commands.h"
#include "headlessexport.h"

#include "output/listexport.h"

#include <algorithm>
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
    if (const int status = ReadDesignArguments(in, request); status != 0)
        return status;
    const bool json = in.has("--json");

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
    // Notes are said, but fail no more than they fail `export --strict`.
    const bool faults = std::any_of(findings.begin(), findings.end(), [](const Finding &f) { return !IsNote(f.kind); });
    return !faults && failure.isEmpty() ? 0 : 1;
}
