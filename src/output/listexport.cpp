#include "output/listexport.h"

#include "output/listbody.h"
#include "output/pendingoutputs.h"
#include "schematic/dbxlibrary.h"
#include "store/docstore.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <unistd.h>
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

// libxlsxwriter prints its own error lines, which name the temporary file;
// the export's message names the target and the reason instead, so those
// lines are held back while the workbook is written.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        mSaved = ::dup(STDERR_FILENO);
        if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (mSaved >= 0) {
            ::dup2(mSaved, STDERR_FILENO);
            ::close(mSaved);
        }
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int mSaved = -1;
};

// A writer's message names the file it was handed; the user knows the target.
QString naming(const QString &message, const PendingOutputs &files, size_t index)
{
    return QString(message).replace(files.temporary(index), files.target(index));
}

} // namespace

QString ExportList(const DbxLibrary &dbx, const ListExportRequest &request, QStringList *warnings)
{
    const QFileInfo design(request.design);
    if (!design.isFile() || !design.isReadable()) {
        const QString why = !design.exists() ? QStringLiteral(": no such file")
            : design.isDir()                 ? QStringLiteral(": it is a folder")
            : !design.isFile()               ? QStringLiteral(": it is not a regular file")
                                             : QStringLiteral(": permission denied");
        return "cannot read the design " + request.design + why;
    }

    // Nothing is written over what the run reads, nor one output over the other.
    std::vector<NamedFile> taken = {{QStringLiteral("the design"), request.design},
                                    {QStringLiteral("the title-block store"), request.database}};
    for (const auto &[output, role] : {std::pair{request.xlsx, QStringLiteral("the workbook")},
                                       std::pair{request.pdf, QStringLiteral("the PDF")}}) {
        if (output.isEmpty())
            continue;
        if (const QString why = OutputCollision(output, taken); !why.isEmpty())
            return "cannot write " + output + ": " + why + "; nothing was written";
        taken.push_back({"also " + role, output});
    }

    // A store named on the command line must be read; the default one may be
    // broken without stopping the list, which then has no title-block data.
    QString database = request.database;
    {
        TitleBlockRecord probe;
        if (const QString problem = ReadTitleBlock(database, design.fileName(), probe); !problem.isEmpty()) {
            const QString text = "cannot read the title-block store " + database + ": " + problem;
            if (request.databaseGiven)
                return text;
            if (warnings)
                warnings->append(text + "; the list has no title-block data");
            // What keeps the title block from being checked is the store,
            // not a missing record of the design.
            if (request.findings)
                request.findings->push_back(
                    {QString(), FindingKind::NoTitleBlock,
                     QStringLiteral("Основная надпись не прочитана: база данных %1 не читается (%2)")
                         .arg(QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath()), problem)});
            database.clear();
        }
    }

    if (!dbx.isLoaded())
        return "cannot load the DBX connector: " + dbx.error();
    if (QString reason; !dbx.serveDesignFile(design.absoluteFilePath(), &reason, request.variant)) {
        if (request.findings)
            request.findings->push_back(RefusedDesignFinding(reason));
        return "the design " + request.design + " is refused: " + reason;
    }

    PendingOutputs files;
    for (const QString &target : {request.xlsx, request.pdf}) {
        if (target.isEmpty())
            continue;
        if (const QString error = files.add(target); !error.isEmpty())
            return error;
    }

    HeadlessLauncher launcher;
    CollectedMessages messages;
    TitleBlockRecord record;
    ListCounts counts;
    const std::shared_ptr<SpreadsheetApplication> result =
        RunDocumentOutput(request.document, design.fileName(), request.options, {dbx, launcher, messages, database},
                          record, request.findings, &counts);
    // Everything the list needs is read: the design is let go before the
    // files are written, so that their writers take the memory it held
    // instead of asking the system for more.
    dbx.serveDesignFile(QString());
    if (!messages.shown().isEmpty())
        return messages.shown().join(u'\n');
    if (!result || !result->activeWorkbook())
        return QStringLiteral("the list could not be made");

    if (request.strict && request.findings
        && std::any_of(request.findings->begin(), request.findings->end(),
                       [](const Finding &f) { return !IsNote(f.kind); }))
        return QStringLiteral("nothing written: the check found what the list would print wrong");

    if (request.xlsx.isEmpty() && request.pdf.isEmpty())
        return {};

    const Workbook &workbook = *result->activeWorkbook();
    size_t writing = 0;
    if (!request.xlsx.isEmpty()) {
        try {
            const QuietStandardError quiet;
            errno = 0;
            writeXlsx(workbook, files.temporary(writing));
        } catch (const ExportError &e) {
            // The workbook writer names the zip library's error; the system's
            // reason beneath it (a full disk, a file-size limit) is what helps.
            const int error = errno;
            QString text = naming(QString::fromUtf8(e.what()), files, writing);
            if (const QString reason = QString::fromLocal8Bit(std::strerror(error)); error != 0 && !text.contains(reason))
                text += " (" + reason + ")";
            return text;
        }
        ++writing;
    }
    if (!request.pdf.isEmpty()) {
        try {
            writePdf(workbook.activeSheet(), files.temporary(writing), DocumentTitle(request.document, record));
        } catch (const ExportError &e) {
            return naming(QString::fromUtf8(e.what()), files, writing);
        }
    }
    const QString failure = files.commit();
    // No part is left out in silence.
    if (const QString line = LeftOutWarning(counts.leftOutUnasked); failure.isEmpty() && warnings && !line.isEmpty())
        warnings->append(line);
    return failure;
}

} // namespace perechen
