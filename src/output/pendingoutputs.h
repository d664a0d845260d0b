#pragma once

#include "design/filesetwriter.h"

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

// The files of one run, written all or none by the writer design saves use
// too: each is first written beside its target under a temporary name, and
// commit() puts them all in place or none, keeping a replaced target until
// every target is in place. What was not committed is removed when the
// object goes.
class PendingOutputs {
public:
    // Reserves the temporary file for `target`; the error text names the target.
    QString add(const QString &target);
    const QString &temporary(size_t index) const { return mTemporaries[index]; }
    const QString &target(size_t index) const { return mTargets[index]; }

    // Every temporary file flushed to the disk and renamed over its target,
    // or, after a failure, every target as it was before. Returns an empty
    // text or what went wrong, naming the target.
    QString commit();

private:
    design::FileSetWriter mWriter;
    std::vector<QString> mTargets;
    std::vector<QString> mTemporaries;
};

} // namespace perechen
