#include "commands.h"
#include "headlessexport.h"

#include "output/listexport.h"

#include <cstdio>

using namespace perechen;

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "perechen export: %s\n", text.toLocal8Bit().constData());
}

QString local(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

} // namespace

int runExport(const cli::Invocation &in)
{
    ListExportRequest request;
    request.design = local(in.arguments.at(0));
    request.xlsx = local(in.value("--output"));
    request.pdf = local(in.value("--pdf"));
    if (in.has("--db")) {
        request.database = local(in.value("--db"));
        request.databaseGiven = true;
    }
    request.options.separation = !in.has("--no-divide");
    request.options.titles = !in.has("--no-titles");
    request.options.frame = !in.has("--no-frame");
    request.strict = in.has("--strict");
    request.options.dashRanges = in.has("--dash-ranges");
    request.options.changeSheet = in.has("--change-sheet");
    if (request.xlsx.isEmpty())
        return in.usageError("no output given (-o LIST.xlsx)");
    if (in.has("--variant")) {
        if (in.value("--variant").empty())
            return in.usageError("--variant needs a variant name");
        request.variant = QString::fromLocal8Bit(in.value("--variant").c_str());
    }
    if (const QString wrong = ResolveDesign(request); !wrong.isEmpty())
        return in.usageError(wrong.toLocal8Bit().toStdString());

    Findings findings; // with --strict, any finding stops the export
    request.findings = request.strict ? &findings : nullptr;
    const QString failure =
        RunHeadlessExport(in.argv[0], request, [](const QString &warning) { printError("warning: " + warning); });
    if (!failure.isEmpty()) {
        for (const Finding &f : findings)
            printError(FindingLine(f));
        printError(failure);
        return 1;
    }
    return 0;
}
