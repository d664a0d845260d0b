#include "commands.h"

#include "output/listoutput.h"
#include "schematic/dbxlibrary.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsxexport.h"
#include "store/docstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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
               "                       [--no-frame] [--db PATH]\n",
               stderr);
    return 2;
}

// No one is there to answer a box: every message is a reason to stop, and
// each is kept to be printed.
class CollectedMessages final : public MessageSeam {
public:
    MessageAnswer show(const Message &message) override
    {
        mShown.push_back(message.text);
        return MessageAnswer::Cancel;
    }
    const QStringList &shown() const { return mShown; }

private:
    QStringList mShown;
};

struct ExportArguments {
    QString design;
    QString xlsx;
    QString pdf;
    QString database;
    ListOutputOptions options;
};

std::optional<ExportArguments> parseArguments(int argc, char **argv, QString *error)
{
    ExportArguments a;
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
            if (!valueOf(a.xlsx))
                return std::nullopt;
        } else if (arg == u"--pdf") {
            if (!valueOf(a.pdf))
                return std::nullopt;
        } else if (arg == u"--db") {
            if (!valueOf(a.database))
                return std::nullopt;
        } else if (arg == u"--no-divide") {
            a.options.separation = false;
        } else if (arg == u"--no-titles") {
            a.options.titles = false;
        } else if (arg == u"--no-frame") {
            a.options.frame = false;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            *error = "unknown option " + arg;
            return std::nullopt;
        } else if (a.design.isEmpty()) {
            a.design = arg;
        } else {
            *error = "more than one design given: " + arg;
            return std::nullopt;
        }
    }
    if (a.design.isEmpty())
        *error = QStringLiteral("no design given");
    else if (a.xlsx.isEmpty())
        *error = QStringLiteral("no output given (-o LIST.xlsx)");
    if (!error->isEmpty())
        return std::nullopt;
    return a;
}

// A file written beside its target under a temporary name and renamed over
// it only when every file of the export has been written.
class PendingFile {
public:
    explicit PendingFile(const QString &target) : mTarget(QFileInfo(target).absoluteFilePath()) {}
    ~PendingFile()
    {
        if (!mTemporary.isEmpty())
            QFile::remove(mTemporary);
    }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    const QString &target() const { return mTarget; }

    // A fresh name in the target's folder; false with *error when the
    // folder takes no file.
    bool reserve(QString *error)
    {
        const QFileInfo info(mTarget);
        QTemporaryFile file(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
        file.setAutoRemove(false);
        if (!file.open()) {
            *error = "cannot write " + mTarget + ": " + file.errorString();
            return false;
        }
        mTemporary = file.fileName();
        return true;
    }
    const QString &temporary() const { return mTemporary; }

    bool commit(QString *error)
    {
        // rename(2) replaces the target in one step: readers see the old file or the new one.
        if (std::rename(QFile::encodeName(mTemporary).constData(), QFile::encodeName(mTarget).constData()) != 0) {
            *error = "cannot write " + mTarget + ": " + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        mTemporary.clear();
        return true;
    }

private:
    QString mTarget;
    QString mTemporary;
};

} // namespace

int runExport(int argc, char **argv)
{
    QString error;
    const std::optional<ExportArguments> args = parseArguments(argc, argv, &error);
    if (!args)
        return usageError(error);

    // Pages are painted with fonts, which need a GUI application; there is
    // never a window, so no display is needed either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    const QFileInfo design(args->design);
    if (!design.isFile() || !design.isReadable()) {
        printError("cannot read the design " + args->design + (design.exists() ? "" : ": no such file"));
        return 1;
    }
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString database = args->database;
    if (database.isEmpty()) {
        database = DocStorePath(programFolder);
    } else if (!QFileInfo(database).isFile()) {
        printError("cannot read the title-block store " + database + ": no such file");
        return 1;
    }

    const DbxLibrary dbx(QDir(programFolder).filePath(QStringLiteral("DBX32.dll")));
    if (!dbx.isLoaded()) {
        printError("cannot load the DBX connector: " + dbx.error());
        return 1;
    }
    if (QString reason; !dbx.serveDesignFile(design.absoluteFilePath(), &reason)) {
        printError("the design " + args->design + " is refused: " + reason);
        return 1;
    }

    std::vector<std::unique_ptr<PendingFile>> files;
    files.push_back(std::make_unique<PendingFile>(args->xlsx));
    if (!args->pdf.isEmpty())
        files.push_back(std::make_unique<PendingFile>(args->pdf));
    for (const auto &file : files) {
        if (!file->reserve(&error)) {
            printError(error);
            return 1;
        }
    }

    HeadlessLauncher launcher;
    CollectedMessages messages;
    TitleBlockRecord record;
    const std::shared_ptr<SpreadsheetApplication> result =
        RunListOutput(design.fileName(), args->options, {dbx, launcher, messages, database}, record);
    if (!messages.shown().isEmpty() || !result || !result->activeWorkbook()) {
        for (const QString &text : messages.shown())
            printError(text);
        if (messages.shown().isEmpty())
            printError(QStringLiteral("the list could not be made"));
        return 1;
    }

    const Workbook &workbook = *result->activeWorkbook();
    try {
        writeXlsx(workbook, files[0]->temporary());
        if (files.size() > 1)
            writePdf(workbook.activeSheet(), files[1]->temporary());
    } catch (const ExportError &e) {
        printError(QString::fromUtf8(e.what()));
        return 1;
    }
    for (const auto &file : files) {
        if (!file->commit(&error)) {
            printError(error);
            return 1;
        }
    }
    return 0;
}
