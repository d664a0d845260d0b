#include "platform/programlayout.h"

#include "platform/windowsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace perechen {

namespace {

const QString kStoreName = QStringLiteral("DATABASE.mdb");

} // namespace

QString UserDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/perechen");
}

ProgramLayout FindProgramLayout(const QString &executableFolder)
{
    const QDir here(executableFolder);
    ProgramLayout layout;
    layout.programFolder = here.absolutePath();
    layout.storePath = here.absoluteFilePath(kStoreName);
    if (FileExists(layout.storePath) || here.dirName() != u"bin")
        return layout;
    const QString prefix = QDir::cleanPath(here.absoluteFilePath(QStringLiteral("..")));
    const QString storeTemplate = prefix + QStringLiteral("/share/perechen/") + kStoreName;
    if (!FileExists(storeTemplate))
        return layout;
    layout.installed = true;
    layout.programFolder = prefix + QStringLiteral("/lib/perechen");
    layout.storeTemplate = storeTemplate;
    layout.storePath = UserDataFolder() + u'/' + kStoreName;
    return layout;
}

QString EnsureUserStore(const ProgramLayout &layout)
{
    if (!layout.installed || FileExists(layout.storePath))
        return {};
    const QString folder = QFileInfo(layout.storePath).absolutePath();
    const QString failure = QStringLiteral("cannot make the title-block store %1 from %2: ")
                                .arg(QDir::toNativeSeparators(layout.storePath),
                                     QDir::toNativeSeparators(layout.storeTemplate));
    if (!QDir().mkpath(folder))
        return failure + QStringLiteral("cannot make the folder ") + folder;

    QFile source(layout.storeTemplate);
    if (!source.open(QIODevice::ReadOnly))
        return failure + source.errorString();
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return failure + source.errorString();

    // Written in full under a name of this process's own, then given its
    // real name only if nobody made the store meanwhile, so a half-written
    // store never stands under the real name and a store made by another
    // process is never replaced. The template's read-only mode is not copied:
    // the store belongs to the user.
    const QString partial = layout.storePath + QStringLiteral(".new-") + QString::number(::getpid());
    QFile target(partial);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || target.write(bytes) != bytes.size() || !target.flush() || ::fsync(target.handle()) != 0) {
        const QString reason = target.errorString();
        target.close();
        QFile::remove(partial);
        return failure + reason;
    }
    target.close();
    if (target.error() != QFileDevice::NoError) {
        QFile::remove(partial);
        return failure + target.errorString();
    }
    // QFile::rename never replaces an existing file.
    const bool renamed = QFile::rename(partial, layout.storePath);
    if (!renamed) {
        QFile::remove(partial);
        if (!FileExists(layout.storePath))
            return failure + QStringLiteral("cannot rename ") + partial;
    }
    return {};
}

QString DefaultStore(const ProgramLayout &layout, QStringList *warnings)
{
    if (const QString failure = EnsureUserStore(layout); !failure.isEmpty() && warnings)
        warnings->append(failure);
    return layout.storePath;
}

} // namespace perechen
