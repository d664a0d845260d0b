#pragma once

#include <QString>

#include <vector>

namespace perechen {

// A file a run reads, named for messages ("the design", "the title-block store").
struct NamedFile {
    QString role;
    QString path;
};

// Why `output` must not be written, or an empty text: it is, or resolves to
// (through a symbolic or hard link, "..", another spelling of its folder),
// one of `others`, the inputs of the run and its other outputs. The text
// names the file it collides with, for instance "it is the design
// /home/a/board.sch". Touches nothing.
QString OutputCollision(const QString &output, const std::vector<NamedFile> &others);

// The files of one run, each first written beside its target under a
// temporary name. commit() puts them all in place or none: a target that is
// replaced is kept under a backup name until every target is in place, and
// put back when one of them cannot be. What was not committed is removed
// when the object goes.
class PendingOutputs {
public:
    PendingOutputs() = default;
    ~PendingOutputs();
    PendingOutputs(const PendingOutputs &) = delete;
    PendingOutputs &operator=(const PendingOutputs &) = delete;

    // Reserves the temporary file for `target`; the error text names the target.
    QString add(const QString &target);
    const QString &temporary(size_t index) const { return mFiles[index].temporary; }
    const QString &target(size_t index) const { return mFiles[index].target; }

    // Every temporary file flushed to the disk and renamed over its target,
    // or, after a failure, every target as it was before. Returns an empty
    // text or what went wrong, naming the target.
    QString commit();

private:
    struct File {
        QString target;
        QString temporary;
        QString backup; // the replaced target, while the commit runs
        bool placed = false;
    };
    QString rollBack();

    std::vector<File> mFiles;
};

} // namespace perechen
