#include "platform/windowsfolder.h"

#include "platform/programlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace perechen {

QString WindowsFolder()
{
    QString folder = qEnvironmentVariable("PERECHEN_WINDOWS_DIR");
    if (const qsizetype nul = folder.indexOf(QChar(0)); nul >= 0)
        folder.truncate(nul);
    while (folder.startsWith(u' '))
        folder.remove(0, 1);
    while (folder.endsWith(u' '))
        folder.chop(1);
    if (!folder.isEmpty())
        return folder;
    return UserDataFolder() + QStringLiteral("/windows");
}

QString SystemFolder(const QString &windowsFolder)
{
    return windowsFolder + QStringLiteral("/System32");
}

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool CopyFile(const QString &source, const QString &target)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // Copy beside the target and rename, so that a half-copied module never
    // stands under its real name.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(source, partial))
        return false;
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

QString FileNameOfPath(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return cut < 0 ? QString() : path.mid(cut + 1);
}

} // namespace perechen
