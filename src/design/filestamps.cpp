#include "design/filestamps.h"

#include "design/designfile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace perechen::design {

namespace {

std::int64_t nanoseconds(const timespec &t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// How close to now a file's times must be for the stat to be no proof that
// its bytes are the ones read: file systems keep times in steps, from a
// clock tick to the two seconds of FAT, whatever nanoseconds they show.
constexpr std::int64_t kRacyNs = 2000000000;

} // namespace

std::uint64_t contentDigest(std::string_view bytes)
{
    // Every file of a design is digested as it is read, megabytes of them:
    // four words a step in four lanes, so that no step waits on the one
    // before it. Each step maps its lane one to one for a given word, so a
    // difference in one word always shows in that lane, and the lanes are
    // folded one to one into the result.
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t lane[4] = {14695981039346656037ull ^ bytes.size(), 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                             0x165667B19E3779F9ull};
    std::size_t i = 0;
    const auto step = [&](std::uint64_t &l, std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + at, 8);
        l = std::rotl(l ^ w, 29) * kPrime;
    };
    for (; i + 32 <= bytes.size(); i += 32) {
        step(lane[0], i);
        step(lane[1], i + 8);
        step(lane[2], i + 16);
        step(lane[3], i + 24);
    }
    std::uint64_t h = lane[0];
    for (int k = 1; k < 4; ++k)
        h = std::rotl(h ^ lane[k], 29) * kPrime;
    for (; i + 8 <= bytes.size(); i += 8)
        step(h, i);
    for (; i < bytes.size(); ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= kPrime;
    }
    return h;
}

bool FileStamps::statOf(const std::string &path, Stamp &stamp, int *error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error != nullptr)
            *error = errno;
        return false;
    }
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.mtimeNs = nanoseconds(st.st_mtim);
    stamp.ctimeNs = nanoseconds(st.st_ctim);
    return true;
}

bool FileStamps::racyStamp(const Stamp &stamp)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t since = nanoseconds(now) - kRacyNs;
    return stamp.mtimeNs >= since || stamp.ctimeNs >= since;
}

FileStamps::File &FileStamps::record(const std::string &path, const Stamp &stamp, std::uint64_t digest)
{
    // One file reached under two names is one file; read again, it is
    // known by what the last read gave.
    const auto same = std::find_if(mFiles.begin(), mFiles.end(), [&](const File &f) {
        return f.path == path || (f.stamp.device == stamp.device && f.stamp.inode == stamp.inode);
    });
    File &file = same != mFiles.end() ? *same : mFiles.emplace_back();
    if (file.path.empty())
        file.path = path;
    file.stamp = stamp;
    file.digest = digest;
    file.racy = racyStamp(stamp);
    file.changedAs.reset();
    return file;
}

FileReader FileStamps::reader()
{
    return [this](const std::string &path, std::string &bytes, std::string *error) {
        Stamp stamp;
        const bool known = statOf(path, stamp, nullptr);
        if (!readDesignFile(path, bytes, error))
            return false;
        // Unknown before the read (it appeared meanwhile): a stamp that
        // matches nothing, so the next look reads it.
        if (!known)
            stamp = {};
        record(path, stamp, contentDigest(bytes)).racy |= !known;
        return true;
    };
}

std::vector<std::string> FileStamps::paths() const
{
    std::vector<std::string> out;
    for (const File &f : mFiles)
        out.push_back(f.path);
    return out;
}

FileStamps::Look FileStamps::look()
{
    Look out;
    for (File &f : mFiles) {
        Stamp now;
        int error = 0;
        if (!statOf(f.path, now, &error)) {
            (error == ENOENT || error == ENOTDIR ? out.missing : out.changed).push_back(f.path);
            continue;
        }
        if (now == f.stamp && !f.racy)
            continue;
        // Found changed before and not touched since: not read again at
        // every conversation while edits wait for a save.
        if (f.changedAs && *f.changedAs == now && !racyStamp(now)) {
            out.changed.push_back(f.path);
            continue;
        }
        std::string bytes;
        if (!readDesignFile(f.path, bytes, nullptr) || contentDigest(bytes) != f.digest) {
            f.changedAs = now;
            out.changed.push_back(f.path);
            continue;
        }
        f.changedAs.reset();
        // Touched, or put back with the same bytes: the same file still.
        // The stat taken before the read keeps a write meanwhile visible.
        f.stamp = now;
        f.racy = racyStamp(now);
    }
    return out;
}

std::string FileStamps::differs(const std::string &path, int fd) const
{
    const auto byName = [&](const File &f) {
        if (f.path == path)
            return true;
        char *real = ::realpath(f.path.c_str(), nullptr);
        const bool same = real != nullptr && path == real;
        std::free(real);
        return same;
    };
    const auto file = std::find_if(mFiles.begin(), mFiles.end(), byName);
    if (file == mFiles.end())
        return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::strerror(errno);
    const std::string changed = "another program saved it while this save ran; its file is put back";
    // The change time is not asked: putting the new file in place changed it.
    if (static_cast<std::uint64_t>(st.st_dev) == file->stamp.device
        && static_cast<std::uint64_t>(st.st_ino) == file->stamp.inode && st.st_size == file->stamp.size
        && nanoseconds(st.st_mtim) == file->stamp.mtimeNs && !file->racy)
        return {};
    if (file->stamp.size >= 0 && st.st_size != file->stamp.size)
        return changed;
    // Looked at in place, not copied: this runs inside every save.
    if (st.st_size == 0)
        return contentDigest({}) == file->digest ? std::string() : changed;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void *view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (view == MAP_FAILED)
        return std::strerror(errno);
    const bool same = contentDigest(std::string_view(static_cast<const char *>(view), size)) == file->digest;
    ::munmap(view, size);
    return same ? std::string() : changed;
}

} // namespace perechen::design
