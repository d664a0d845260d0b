#include "design/filesetwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace perechen::design {

namespace {

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lastError()
{
    return std::strerror(errno);
}

bool fail(std::string *error, const std::string &target, const std::string &why)
{
    if (error != nullptr)
        *error = "cannot write " + target + ": " + why;
    return false;
}

// Why a file cannot be replaced, or an empty text: only a regular file or a
// link is ever replaced, never a folder or a device.
std::string unfitTarget(const std::string &target)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "it is a folder";
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return "it is not a regular file";
    return {};
}

// The permissions a file the user creates gets: 0666 less the umask, read
// without changing it (umask() would, for every thread at once).
mode_t newFileMode()
{
    mode_t mask = 022;
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes a written file to the disk with the permissions it is to have, so
// the rename that follows never puts an empty or partial file in place after
// a crash. Opened again by name: whoever wrote it may have made it anew.
std::string settle(const std::string &temporary, mode_t mode)
{
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const bool done = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const std::string why = done ? std::string() : lastError();
    if (::close(fd) != 0 && done)
        return lastError();
    return why;
}

bool readAll(const std::string &path, std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bytes.clear();
    char chunk[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            bytes.append(chunk, static_cast<std::size_t>(n));
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return n == 0;
}

// Writes bytes over the file at path, keeping its inode (and so every hard
// link to it), flushes them and reads them back; why it failed, or an
// empty text.
std::string writeInPlace(const std::string &path, const std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return lastError();
    const bool done = writeAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    const std::string why = done ? std::string() : lastError();
    if (::close(fd) != 0 && done)
        return lastError();
    if (!why.empty())
        return why;
    std::string back;
    if (!readAll(path, back))
        return lastError();
    return back == bytes ? std::string() : std::string("it reads back other than written");
}

void syncFolder(const std::string &path)
{
    // Best effort: the files are in place already; this only hastens the
    // folder's new entries to the disk.
    if (const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool isOwnTemporaryName(std::string_view fileName, std::string_view base)
{
    // mkstemp's six characters are letters and digits.
    constexpr std::size_t kSuffix = 6;
    if (fileName.size() != base.size() + 2 + kSuffix || fileName[0] != '.'
        || fileName.substr(1, base.size()) != base || fileName[1 + base.size()] != '.')
        return false;
    for (const char c : fileName.substr(base.size() + 2)) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

void removeStaleTemporaries(const std::string &folder, const std::string &base)
{
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (!isOwnTemporaryName(entry->d_name, base))
            continue;
        const int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only our own regular files, and only when no writer holds them.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dfd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

FileSetWriter::~FileSetWriter()
{
    for (const File &file : mFiles) {
        if (!file.temporary.empty())
            ::unlink(file.temporary.c_str());
        if (file.fd >= 0)
            ::close(file.fd);
    }
}

bool FileSetWriter::add(const std::string &target, std::string *error)
{
    if (const std::string why = unfitTarget(target); !why.empty())
        return fail(error, target, why);
    const std::string folder = folderOf(target);
    const std::string base = baseOf(target);
    removeStaleTemporaries(folder, base);
    File file;
    file.target = target;
    file.temporary = folder + "/." + base + ".XXXXXX";
    file.fd = ::mkstemp(file.temporary.data());
    if (file.fd < 0)
        return fail(error, target, lastError());
    ::fcntl(file.fd, F_SETFD, FD_CLOEXEC);
    // Held until the writer goes: tells removeStaleTemporaries this one is alive.
    ::flock(file.fd, LOCK_EX);
    mFiles.push_back(std::move(file));
    return true;
}

bool FileSetWriter::add(const std::string &target, std::string_view bytes, std::string *error)
{
    if (!add(target, error))
        return false;
    if (!writeAll(mFiles.back().fd, bytes))
        return fail(error, target, lastError());
    return true;
}

bool FileSetWriter::commit(std::string *error)
{
    for (const File &file : mFiles) {
        struct stat st {};
        const mode_t mode = ::stat(file.target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
        if (const std::string why = settle(file.temporary, mode); !why.empty())
            return fail(error, file.target, why);
    }
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (File &file : mFiles) {
        const char *target = file.target.c_str();
        if (const std::string why = unfitTarget(file.target); !why.empty())
            return fail(error, file.target, why + rollBack());
        struct stat st {};
        if (::lstat(target, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
            // A rename would leave the other names with the old file: the
            // file is written in place from the flushed temporary copy, its
            // old bytes kept aside until every file is in place.
            if (const std::string why = placeInPlace(file, random); !why.empty())
                return fail(error, file.target, why + rollBack());
            continue;
        }
        if (::lstat(target, &st) == 0) {
            // A second name for the old file keeps it whole while the new one
            // takes its place; where the file system has no hard links, the
            // old file is moved aside instead.
            const std::string prefix = folderOf(file.target) + "/." + baseOf(file.target) + '.';
            for (int attempt = 0; attempt < 100 && file.backup.empty(); ++attempt) {
                const std::string backup = prefix + std::to_string(random() % 2176782336u) + ".old";
                if (::link(target, backup.c_str()) == 0
                    || (errno != EEXIST && ::lstat(backup.c_str(), &st) != 0 && ::rename(target, backup.c_str()) == 0)) {
                    file.backup = backup;
                } else if (errno != EEXIST) {
                    const std::string why = lastError();
                    return fail(error, file.target, "the old file cannot be kept aside: " + why + rollBack());
                }
            }
            if (file.backup.empty())
                return fail(error, file.target, "the old file cannot be kept aside" + rollBack());
        } else if (errno != ENOENT) {
            const std::string why = lastError();
            return fail(error, file.target, why + rollBack());
        }
        if (::rename(file.temporary.c_str(), target) != 0) {
            const std::string why = lastError();
            return fail(error, file.target, why + rollBack());
        }
        file.temporary.clear();
        file.placed = true;
    }
    for (File &file : mFiles) {
        if (!file.backup.empty())
            ::unlink(file.backup.c_str());
        file.backup.clear();
        syncFolder(file.target);
        if (file.fd >= 0)
            ::close(file.fd);
        file.fd = -1;
    }
    return true;
}

std::string FileSetWriter::placeInPlace(File &file, std::mt19937_64 &random)
{
    std::string old, next;
    if (!readAll(file.target, old) || !readAll(file.temporary, next))
        return lastError();
    const std::string prefix = folderOf(file.target) + "/." + baseOf(file.target) + '.';
    for (int attempt = 0; attempt < 100 && file.backup.empty(); ++attempt) {
        const std::string backup = prefix + std::to_string(random() % 2176782336u) + ".old";
        const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return "the old file cannot be kept aside: " + lastError();
        const bool kept = writeAll(fd, old) && ::fsync(fd) == 0;
        const std::string why = kept ? std::string() : lastError();
        ::close(fd);
        if (!kept) {
            ::unlink(backup.c_str());
            return "the old file cannot be kept aside: " + why;
        }
        file.backup = backup;
    }
    if (file.backup.empty())
        return "the old file cannot be kept aside";
    file.inPlace = true;
    file.placed = true;
    if (const std::string why = writeInPlace(file.target, next); !why.empty())
        return why;
    ::unlink(file.temporary.c_str());
    file.temporary.clear();
    return {};
}

// Puts every target back as it was before commit(); returns what could not
// be put back, as the tail of a message.
std::string FileSetWriter::rollBack()
{
    std::string left;
    for (auto file = mFiles.rbegin(); file != mFiles.rend(); ++file) {
        if (file->inPlace) {
            std::string old;
            if (!readAll(file->backup, old) || !writeInPlace(file->target, old).empty())
                left += "; the old " + file->target + " is kept as " + file->backup;
            else
                ::unlink(file->backup.c_str());
            file->inPlace = false;
        } else if (!file->backup.empty()) {
            if (::rename(file->backup.c_str(), file->target.c_str()) != 0)
                left += "; the old " + file->target + " is kept as " + file->backup;
            else if (!file->placed)
                // Still the target's second name: rename() leaves both names then.
                ::unlink(file->backup.c_str());
        } else if (file->placed) {
            if (::unlink(file->target.c_str()) != 0 && errno != ENOENT)
                left += "; the new " + file->target + " could not be removed";
        }
        file->backup.clear();
        file->placed = false;
    }
    return left;
}

} // namespace perechen::design
