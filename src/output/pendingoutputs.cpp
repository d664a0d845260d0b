#include "output/pendingoutputs.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <sys/stat.h>

namespace perechen {
namespace {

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

} // namespace

QString OutputCollision(const QString &output, const std::vector<NamedFile> &others)
{
    for (const NamedFile &other : others) {
        if (!other.path.isEmpty() && sameFile(output, other.path))
            return "it is " + other.role + u' ' + other.path;
    }
    return {};
}

QString PendingOutputs::add(const QString &target)
{
    const QString absolute = QFileInfo(target).absoluteFilePath();
    std::string error;
    if (!mWriter.add(QFile::encodeName(absolute).toStdString(), &error))
        return QFile::decodeName(QByteArray::fromStdString(error));
    mTargets.push_back(absolute);
    mTemporaries.push_back(QFile::decodeName(QByteArray::fromStdString(mWriter.temporary(mWriter.size() - 1))));
    return {};
}

QString PendingOutputs::commit()
{
    std::string error;
    if (!mWriter.commit(&error))
        return QFile::decodeName(QByteArray::fromStdString(error));
    return {};
}

} // namespace perechen
