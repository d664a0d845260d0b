#pragma once

#include "design/design.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace perechen::design {

// Writes a set of files all or none, for a save of a design and for the
// outputs of an export alike. Each file is first written beside its target
// under a temporary name (".<name>.XXXXXX", the visible part shortened to fit
// the file system's 255 bytes), locked while its writer lives. commit()
// flushes every one to the disk and swaps each with its target in one step
// (RENAME_EXCHANGE), so what stood there is never lost: when a guard finds it
// was not the file the save was made from (another program saved it in the
// meantime), it is swapped back and nothing of the set stays written. A file
// with several hard links is instead written over in place, once its
// temporary file is flushed, so every name keeps it. A save of more than one
// file, or one that keeps an old file under a second name, first writes a
// journal beside the design naming every step, so that the next opening
// finishes or undoes it (finishInterruptedSave) should the save be cut short.
// What was not committed is removed when the writer goes.
class FileSetWriter {
public:
    FileSetWriter() = default;
    ~FileSetWriter();
    FileSetWriter(const FileSetWriter &) = delete;
    FileSetWriter &operator=(const FileSetWriter &) = delete;

    // Vets each target at the instant it is replaced; see ReplaceGuard.
    void setGuard(ReplaceGuard guard) { mGuard = std::move(guard); }
    // Keeps the journal of the commit beside this file (the design's own).
    void setJournalBeside(const std::string &designPath) { mJournalBeside = designPath; }

    // Reserves the temporary file for `target`, a name: a symbolic link there
    // is replaced, not the file it points to. Refuses a target the user
    // cannot write (its mode, a read-only mount, an immutable file). Clears
    // the temporary files that killed writers left for the same target.
    // False with *error naming the target.
    bool add(const std::string &target, std::string *error);
    // The same, with the file's bytes written into the temporary file.
    bool add(const std::string &target, std::string_view bytes, std::string *error);

    std::size_t size() const { return mFiles.size(); }
    const std::string &target(std::size_t index) const { return mFiles[index].target; }
    // Where the bytes of target(index) are to be written before commit().
    const std::string &temporary(std::size_t index) const { return mFiles[index].temporary; }

    // Every temporary file flushed, given the permissions of the file it
    // replaces (a new file those of a file the user creates), and swapped
    // with its target; or, after a failure, every target as it was before.
    // False with *error naming the target that failed.
    bool commit(std::string *error);
    // After a failed commit: the guard found a target saved by another
    // program while the save ran.
    bool changedMeanwhile() const { return mChangedMeanwhile; }

private:
    struct File {
        std::string target;
        std::string temporary;
        int fd = -1;          // held open and locked until the commit ends
        std::string backup;   // the replaced target under a second name (in place, or no exchange)
        int backupFd = -1;    // held locked while the backup is needed
        std::uint64_t newDevice = 0, newInode = 0;
        std::uint64_t oldDevice = 0, oldInode = 0; // 0: no file stood there
        bool placed = false;
        bool exchanged = false; // the old file stands under the temporary name
        bool inPlace = false;   // written over a file of several hard links; backup holds a copy
    };
    std::string place(File &file);
    std::string placeInPlace(File &file);
    std::string placeWithoutExchange(File &file);
    std::string vet(File &file, const std::string &heldAt);
    std::string keepAside(File &file, bool copy);
    bool writeJournal(std::string *error);
    void removeJournal();
    std::string rollBack();

    std::vector<File> mFiles;
    ReplaceGuard mGuard;
    std::string mJournalBeside;
    std::string mJournal; // written, not yet removed
    int mJournalFd = -1;
    bool mChangedMeanwhile = false;
    std::mt19937_64 mRandom{std::random_device{}()};
};

// The name FileSetWriter gives a temporary file beside `base`: ".<base>.XXXXXX",
// `base` shortened as the writer shortens it.
bool isOwnTemporaryName(std::string_view fileName, std::string_view base);

// What of `base` a name of the writer's shows before its suffix of `suffix`
// bytes: all of it, or its beginning (whole UTF-8 characters) so that
// ".<visible><suffix>" fits in the 255 bytes every Linux file system allows.
std::string visibleBase(std::string_view base, std::size_t suffix);

// The journal a save of the design at designPath keeps while it runs.
std::string saveJournalPath(const std::string &designPath);

// Removes the temporary files writers of folder/base left behind when they
// were killed, and the old files they kept aside. A writer alive holds a
// lock on those, so only the abandoned ones go; none while a journal of an
// interrupted save still needs them (`journal`, when given).
void removeStaleTemporaries(const std::string &folder, const std::string &base, const std::string &journal = {});

// Finishes the save of the design at designPath that was cut short (killed,
// power lost), as its journal describes: the new files put in place where
// each is whole, otherwise the old ones put back, so that every reader sees
// the design all saved or all as it was; then the journal and every copy it
// names go. A file another program saved since is left as it is. Returns
// what was done, for the user, or an empty text when there was nothing to do
// (or another process's save is under way).
std::string finishInterruptedSave(const std::string &designPath);

} // namespace perechen::design
