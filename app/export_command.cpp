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
    // -o names the workbook, or by its extension the pages alone; --pdf adds
    // the pages beside a workbook.
    const QString output = local(in.value("--output"));
    if (output.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        if (in.has("--pdf"))
            return in.usageError("-o names the PDF already; --pdf adds one beside a workbook (-o LIST.xlsx)");
        request.pdf = output;
    } else {
        request.xlsx = output;
        request.pdf = local(in.value("--pdf"));
    }
    request.options.separation = !in.has("--no-divide");
    request.options.titles = !in.has("--no-titles");
    request.options.frame = !in.has("--no-frame");
    request.strict = in.has("--strict");
    if (in.has("--reserve-positions")) {
        bool whole = false;
        const int reserved = local(in.value("--reserve-positions")).toInt(&whole);
        if (!whole || reserved < 0 || reserved > 1000)
            return in.usageError("--reserve-positions needs a whole number from 0 to 1000");
        request.options.reservedPositions = reserved;
    }
    if (output.isEmpty())
        return in.usageError("no output given (-o LIST.xlsx or -o LIST.pdf)");
    if (const int status = ReadDesignArguments(in, request); status != 0)
        return status;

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
