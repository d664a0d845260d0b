#pragma once

#include "design/design.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace perechen::design {

// What the host knows of each file of a design it read, to tell later
// whether another program (the schematic editor) has saved it meanwhile:
// identity (device and inode), size, modification and change times, and a
// digest of the bytes read. Looking again costs a stat of each path; the
// file is read again only when one of these differs.
class FileStamps {
public:
    // Reads through readDesignFile and records each file read. The stat is
    // taken before the read, so a file written while it is read shows as
    // changed at the next look, never as the same.
    FileReader reader();

    bool empty() const { return mFiles.empty(); }
    std::vector<std::string> paths() const;

    struct Look {
        std::vector<std::string> changed; // saved meanwhile (a new inode under the name counts here)
        std::vector<std::string> missing; // no file under the name any more: deleted or renamed
        bool same() const { return changed.empty() && missing.empty(); }
    };
    // Looks at every file again. A file found touched but holding the same
    // bytes is taken as it is now, so it is not read at the next look.
    Look look();
    // Empty when the file open at fd holds what was read as `path` (the
    // name as read, or the file it leads to): the same file unchanged, or
    // the same bytes. Otherwise why not. A save's guard asks this of what
    // it is about to replace.
    std::string differs(const std::string &path, int fd) const;

private:
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t mtimeNs = 0;
        std::int64_t ctimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct File {
        std::string path;
        Stamp stamp;
        std::uint64_t digest = 0;
        // Times no older than the clock's step before the stamp was taken: a
        // write in the same step would leave them as they are, so the bytes
        // are compared at the next look whatever the stat says.
        bool racy = false;
        // The stat of the file when a look last found other bytes in it.
        std::optional<Stamp> changedAs;
    };
    static bool statOf(const std::string &path, Stamp &stamp, int *error);
    static bool racyStamp(const Stamp &stamp);
    File &record(const std::string &path, const Stamp &stamp, std::uint64_t digest);

    std::vector<File> mFiles;
};

// The digest the stamps keep of a file's bytes (64 bits, FNV-like).
std::uint64_t contentDigest(std::string_view bytes);

} // namespace perechen::design
