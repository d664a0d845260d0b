#include "output/pendingoutputs.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace perechen {
namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity &) const = default;
};

// The file a path ends at, links followed; none when nothing is there.
std::optional<Identity> identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// Where a file that does not exist yet would be made: its folder resolved,
// its own name kept.
QString landingPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

bool sameFile(const QString &a, const QString &b)
{
    const std::optional<Identity> first = identityOf(a);
    const std::optional<Identity> second = identityOf(b);
    if (first && second)
        return *first == *second;
    return landingPath(a) == landingPath(b);
}

QString cannotWrite(const QString &target, const QString &why)
{
    return "cannot write " + target + ": " + why;
}

// Flushes a written file to the disk, so that the rename that follows never
// puts an empty or partial file in place after a crash.
QString syncToDisk(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const bool synced = ::fsync(fd) == 0;
    const QString why = synced ? QString() : lastError();
    if (::close(fd) != 0 && synced)
        return lastError();
    return why;
}

void syncFolder(const QString &path)
{
    // Best effort: the files are in place already; this only hastens the
    // folder's new entries to the disk.
    if (const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Why a file cannot be replaced by an output, or an empty text: only a
// regular file or a link is ever replaced, never a folder or a device.
QString unfitTarget(const QString &target)
{
    if (QFileInfo(target).isDir())
        return QStringLiteral("it is a folder");
    struct stat st {};
    if (::lstat(native(target).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return QStringLiteral("it is not a regular file");
    return {};
}

} // namespace

QString OutputCollision(const QString &output, const std::vector<NamedFile> &others)
{
    for (const NamedFile &other : others) {
        if (!other.path.isEmpty() && sameFile(output, other.path))
            return "it is " + other.role + u' ' + other.path;
    }
    return {};
}

PendingOutputs::~PendingOutputs()
{
    for (const File &file : mFiles) {
        if (!file.temporary.isEmpty())
            QFile::remove(file.temporary);
    }
}

QString PendingOutputs::add(const QString &target)
{
    File file;
    file.target = QFileInfo(target).absoluteFilePath();
    const QFileInfo info(file.target);
    if (const QString why = unfitTarget(file.target); !why.isEmpty())
        return cannotWrite(file.target, why);
    QTemporaryFile temporary(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return cannotWrite(file.target, temporary.errorString());
    file.temporary = temporary.fileName();
    mFiles.push_back(std::move(file));
    return {};
}

QString PendingOutputs::commit()
{
    for (const File &file : mFiles) {
        if (const QString why = syncToDisk(file.temporary); !why.isEmpty())
            return cannotWrite(file.target, why);
    }
    for (File &file : mFiles) {
        const QByteArray target = native(file.target);
        if (const QString why = unfitTarget(file.target); !why.isEmpty())
            return cannotWrite(file.target, why + rollBack());
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0) {
            // A second name for the old file keeps it whole while the new one
            // takes its place; where the file system has no hard links, the
            // old file is moved aside instead.
            const QFileInfo info(file.target);
            for (int attempt = 0; attempt < 100 && file.backup.isEmpty(); ++attempt) {
                const QString backup = info.absolutePath() + "/." + info.fileName() + u'.'
                    + QString::number(QRandomGenerator::global()->generate(), 36) + ".old";
                const QByteArray name = native(backup);
                if (::link(target.constData(), name.constData()) == 0
                    || (errno != EEXIST && ::lstat(name.constData(), &st) != 0
                        && ::rename(target.constData(), name.constData()) == 0)) {
                    file.backup = backup;
                } else if (errno != EEXIST) {
                    const QString why = lastError();
                    return cannotWrite(file.target, "the old file cannot be kept aside: " + why + rollBack());
                }
            }
            if (file.backup.isEmpty())
                return cannotWrite(file.target, "the old file cannot be kept aside" + rollBack());
        } else if (errno != ENOENT) {
            const QString why = lastError();
            return cannotWrite(file.target, why + rollBack());
        }
        if (::rename(native(file.temporary).constData(), target.constData()) != 0) {
            const QString why = lastError();
            return cannotWrite(file.target, why + rollBack());
        }
        file.temporary.clear();
        file.placed = true;
    }
    for (File &file : mFiles) {
        if (!file.backup.isEmpty())
            QFile::remove(file.backup);
        file.backup.clear();
        syncFolder(file.target);
    }
    return {};
}

// Puts every target back as it was before commit(); returns what could not
// be put back, as the tail of a message.
QString PendingOutputs::rollBack()
{
    QString left;
    for (auto file = mFiles.rbegin(); file != mFiles.rend(); ++file) {
        if (!file->backup.isEmpty()) {
            if (::rename(native(file->backup).constData(), native(file->target).constData()) != 0)
                left += "; the old " + file->target + " is kept as " + file->backup;
            else if (!file->placed)
                // Still the target's second name: rename() leaves both names then.
                QFile::remove(file->backup);
        } else if (file->placed) {
            if (::unlink(native(file->target).constData()) != 0 && errno != ENOENT)
                left += "; the new " + file->target + " could not be removed";
        }
        file->backup.clear();
        file->placed = false;
    }
    return left;
}

} // namespace perechen
