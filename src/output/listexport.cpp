#include "output/listexport.h"

#include "schematic/dbxlibrary.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsxexport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace perechen {
namespace {

// No one is there to answer a box: every message is a reason to stop, and
// each is kept for the error text.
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

// A file written beside its target under a temporary name; the temporary is
// removed unless it was committed.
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

    QString reserve()
    {
        const QFileInfo info(mTarget);
        if (info.isDir())
            return "cannot write " + mTarget + ": it is a folder";
        QTemporaryFile file(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
        file.setAutoRemove(false);
        if (!file.open())
            return "cannot write " + mTarget + ": " + file.errorString();
        mTemporary = file.fileName();
        return {};
    }
    const QString &temporary() const { return mTemporary; }

    QString commit()
    {
        // rename(2) replaces the target in one step: readers see the old file or the new one.
        if (std::rename(QFile::encodeName(mTemporary).constData(), QFile::encodeName(mTarget).constData()) != 0)
            return "cannot write " + mTarget + ": " + QString::fromLocal8Bit(std::strerror(errno));
        mTemporary.clear();
        return {};
    }

private:
    QString mTarget;
    QString mTemporary;
};

} // namespace

QString ExportList(const DbxLibrary &dbx, const ListExportRequest &request)
{
    const QFileInfo design(request.design);
    if (!design.isFile() || !design.isReadable())
        return "cannot read the design " + request.design + (design.exists() ? "" : ": no such file");
    if (!dbx.isLoaded())
        return "cannot load the DBX connector: " + dbx.error();
    if (QString reason; !dbx.serveDesignFile(design.absoluteFilePath(), &reason)) {
        if (request.findings)
            request.findings->push_back(RefusedDesignFinding(reason));
        return "the design " + request.design + " is refused: " + reason;
    }

    std::vector<std::unique_ptr<PendingFile>> files;
    if (!request.xlsx.isEmpty())
        files.push_back(std::make_unique<PendingFile>(request.xlsx));
    if (!request.pdf.isEmpty())
        files.push_back(std::make_unique<PendingFile>(request.pdf));
    for (const auto &file : files) {
        if (const QString error = file->reserve(); !error.isEmpty())
            return error;
    }

    HeadlessLauncher launcher;
    CollectedMessages messages;
    TitleBlockRecord record;
    const std::shared_ptr<SpreadsheetApplication> result =
        RunListOutput(design.fileName(), request.options, {dbx, launcher, messages, request.database}, record,
                      request.findings);
    if (!messages.shown().isEmpty())
        return messages.shown().join(u'\n');
    if (!result || !result->activeWorkbook())
        return QStringLiteral("the list could not be made");

    if (request.strict && request.findings && !request.findings->empty())
        return QStringLiteral("nothing written: the check found what the list would print wrong");
    if (files.empty())
        return {};

    const Workbook &workbook = *result->activeWorkbook();
    try {
        writeXlsx(workbook, files[0]->temporary());
        if (files.size() > 1)
            writePdf(workbook.activeSheet(), files[1]->temporary());
    } catch (const ExportError &e) {
        return QString::fromUtf8(e.what());
    }
    for (const auto &file : files) {
        if (const QString error = file->commit(); !error.isEmpty())
            return error;
    }
    return {};
}

} // namespace perechen
