#include "headlessexport.h"

#include "platform/largepages.h"
#include "platform/programlayout.h"
#include "schematic/dbxlibrary.h"

#include <QDir>
#include <QGuiApplication>

using namespace perechen;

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
