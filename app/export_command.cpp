#include "commands.h"

#include "output/listexport.h"
#include "schematic/dbxlibrary.h"
#include "store/docstore.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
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
    QString error;
    std::optional<ListExportRequest> request = parseArguments(argc, argv, &error);
    if (!request)
        return usageError(error);

    // Pages are painted with fonts, which takes a GUI application; there is
    // never a window, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    const QGuiApplication app(qtArgc, qtArgv);

    const QString programFolder = QCoreApplication::applicationDirPath();
    if (request->database.isEmpty()) {
        request->database = DocStorePath(programFolder);
    }
    // A write past the file-size limit must fail like one to a full disk,
    // not end the program with the outputs half made.
    std::signal(SIGXFSZ, SIG_IGN);
    const DbxLibrary dbx(QDir(programFolder).filePath(QStringLiteral("DBX32.dll")));
    Findings findings; // with --strict, any finding stops the export
    request->findings = request->strict ? &findings : nullptr;
    QStringList warnings;
    const QString failure = ExportList(dbx, *request, &warnings);
    for (const QString &warning : warnings)
        printError("warning: " + warning);
    if (!failure.isEmpty()) {
        for (const Finding &f : findings)
            printError(FindingLine(f));
        printError(failure);
        return 1;
    }
    return 0;
}
