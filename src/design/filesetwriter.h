#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace perechen::design {

// Writes a set of files all or none, for a save of a design and for the
// outputs of an export alike. Each file is first written beside its target
// under the temporary name ".<name>.XXXXXX", locked while its writer lives;
// commit() flushes every one to the disk and renames them over their
// targets, keeping each replaced target under a second name until all are
// in place and putting them back when one cannot be. A file with several
// hard links is instead written over in place, once its temporary file is
// flushed, so every name keeps it. What was not committed is removed when
// the writer goes.
class FileSetWriter {
public:
    FileSetWriter() = default;
    ~FileSetWriter();
    FileSetWriter(const FileSetWriter &) = delete;
    FileSetWriter &operator=(const FileSetWriter &) = delete;

    // Reserves the temporary file for `target`, a name: a symbolic link there
    // is replaced, not the file it points to. Clears the temporary files that
    // killed writers left for the same target. False with *error naming the
    // target.
    bool add(const std::string &target, std::string *error);
    // The same, with the file's bytes written into the temporary file.
    bool add(const std::string &target, std::string_view bytes, std::string *error);

    std::size_t size() const { return mFiles.size(); }
    const std::string &target(std::size_t index) const { return mFiles[index].target; }
    // Where the bytes of target(index) are to be written before commit().
    const std::string &temporary(std::size_t index) const { return mFiles[index].temporary; }

    // Every temporary file flushed, given the permissions of the file it
    // replaces (a new file those of a file the user creates), and renamed
    // over its target; or, after a failure, every target as it was before.
    // False with *error naming the target that failed.
    bool commit(std::string *error);

private:
    struct File {
        std::string target;
        std::string temporary;
        int fd = -1;        // held open and locked until the rename
        std::string backup; // the replaced target, while the commit runs
        bool placed = false;
        bool inPlace = false; // written over a file of several hard links; backup holds a copy
    };
    std::string placeInPlace(File &file, std::mt19937_64 &random);
    std::string rollBack();

    std::vector<File> mFiles;
};

// The name FileSetWriter gives a temporary file beside `base`: ".<base>.XXXXXX".
bool isOwnTemporaryName(std::string_view fileName, std::string_view base);

// Removes the temporary files writers of folder/base left behind when they
// were killed. A writer alive holds a lock on its temporary file, so only the
// abandoned ones go.
void removeStaleTemporaries(const std::string &folder, const std::string &base);

} // namespace perechen::design
