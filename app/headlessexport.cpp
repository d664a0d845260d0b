#include "headlessexport.h"

#include "commandline.h"

#include "design/design.h"
#include "platform/largepages.h"
#include "platform/programlayout.h"
#include "schematic/dbxlibrary.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

using namespace perechen;

namespace {

// Makes request.design the design the file given stands for and checks
// request.variant against the design variants it defines: what is wrong, or
// an empty text.
QString ResolveDesign(ListExportRequest &request)
{
    const std::string given = QFile::encodeName(request.design).toStdString();
    const std::string design = design::designFileFor(given);
    if (design != given)
        request.design = QFile::decodeName(QByteArray::fromStdString(design));
    if (request.variant.isEmpty())
        return {};
    std::vector<std::string> names;
    std::string error;
    // A project file that cannot be read refuses the design itself, later.
    if (!design::designVariants(design, names, &error))
        return {};
    QStringList known;
    for (const std::string &name : names) {
        if (QString::fromStdString(name) == request.variant)
            return {};
        known.append(QString::fromStdString(name));
    }
    if (known.isEmpty())
        return "unknown design variant " + request.variant + ": " + request.design + " defines no design variants";
    return "unknown design variant " + request.variant + "; the design variants of " + request.design
           + " are: " + known.join(QStringLiteral(", "));
}

} // namespace

int ReadDesignArguments(const cli::Invocation &in, ListExportRequest &request)
{
    const auto local = [](const std::string &text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); };
    request.design = local(in.arguments.at(0));
    if (in.has("--db")) {
        request.database = local(in.value("--db"));
        request.databaseGiven = true;
    }
    if (in.has("--document")) {
        const std::optional<OutputDocument> document = OutputDocumentFromCode(local(in.value("--document")));
        if (!document)
            return in.usageError("unknown document " + in.value("--document") + "; the documents are pe3, sp and vp");
        request.document = *document;
    }
    request.options.dashRanges = in.has("--dash-ranges");
    request.options.changeSheet = in.has("--change-sheet");
    if (in.has("--dnp")) {
        if (in.value("--dnp") != "omit")
            return in.usageError("--dnp takes omit");
        request.options.omitNotFitted = true;
    }
    request.options.gostFont = in.has("--gost-font");
    if (in.has("--variant")) {
        if (in.value("--variant").empty())
            return in.usageError("--variant needs a variant name");
        request.variant = local(in.value("--variant"));
    }
    if (const QString wrong = ResolveDesign(request); !wrong.isEmpty())
        return in.usageError(wrong.toLocal8Bit().toStdString());
    return 0;
}


QString RunHeadlessExport(const char *program, ListExportRequest &request, void (*warn)(const QString &text))
{
    // Pages and texts are measured and painted with fonts, which takes a GUI
    // application; there is never a window, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char *qtArgv[] = {const_cast<char *>(program), nullptr};
    const QGuiApplication app(qtArgc, qtArgv);
    PreferLargePagesForTheHeap();

    const ProgramLayout layout = FindProgramLayout(QCoreApplication::applicationDirPath());
    QStringList warnings;
    if (request.database.isEmpty())
        request.database = DefaultStore(layout, &warnings);
    const DbxLibrary dbx(QDir(layout.programFolder).filePath(QStringLiteral("DBX32.dll")));
    const QString failure = ExportList(dbx, request, &warnings);
    for (const QString &warning : warnings)
        warn(warning);
    return failure;
}
