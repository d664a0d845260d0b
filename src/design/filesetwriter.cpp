#include "design/filesetwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// Every Linux file system takes names of up to 255 bytes.
constexpr std::size_t kNameMax = 255;
// The suffixes of the writer's names after the visible part of the base:
// ".XXXXXX" (mkstemp), ".<up to 10 digits>.old", ".journal" and ".journal~".
constexpr std::size_t kTemporarySuffix = 7;
constexpr std::size_t kBackupSuffix = 15;
constexpr std::size_t kJournalSuffix = 9;
constexpr const char *kJournalHeader = "perechen save journal 1\n";

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isOwnBackupName(std::string_view fileName, std::string_view base)
{
    const std::string visible = visibleBase(base, kBackupSuffix);
    if (fileName.size() < visible.size() + 7 || fileName[0] != '.' || fileName.substr(1, visible.size()) != visible
        || fileName[1 + visible.size()] != '.' || !fileName.ends_with(".old"))
        return false;
    const std::string_view digits = fileName.substr(visible.size() + 2, fileName.size() - visible.size() - 6);
    return !digits.empty() && digits.size() <= 10
           && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0; // 0: nothing there
    bool operator==(const Identity &) const = default;
};

Identity identityOf(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool inGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
}

// Why the user cannot write the file at target, or an empty text. The
// mode counts for everyone, the superuser too: a file made read-only is
// one its owner means to keep, as KiCad does.
std::string unwritable(const std::string &target)
{
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    struct statvfs fs {};
    if (::statvfs(folderOf(target).c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
        return "the file system it is on is mounted read-only";
    if (const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); fd >= 0) {
        int flags = 0;
        const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (known && (flags & FS_IMMUTABLE_FL) != 0)
            return "it is immutable (chattr +i)";
        if (known && (flags & FS_APPEND_FL) != 0)
            return "it is append-only (chattr +a)";
    }
    const mode_t write = st.st_uid == ::geteuid() ? S_IWUSR : inGroup(st.st_gid) ? S_IWGRP : S_IWOTH;
    if ((st.st_mode & write) == 0)
        return "it is read-only (mode " + octal(st.st_mode) + ")";
    if (::access(target.c_str(), W_OK) != 0)
        return errno == EROFS ? std::string("the file system it is on is mounted read-only") : lastError();
    return {};
}

bool exchange(const std::string &a, const std::string &b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// rename() that never replaces: false with errno EEXIST when something
// stands at `to`. Through a hard link where the file system has no
// RENAME_NOREPLACE.
bool renameNoReplace(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Moves a file to a fresh name of the writer's own in one step, replacing
// nothing there. Without RENAME_NOREPLACE a plain rename: a link and an
// unlink would leave a moment in which another program's save under
// `from` is the one unlinked.
bool moveAside(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (struct stat st {}; ::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void putText(std::string &out, const std::string &text)
{
    out += std::to_string(text.size()) + ':' + text + '\n';
}

// One entry of a journal as read back.
struct JournalEntry {
    bool inPlace = false;
    Identity next, old;
    std::string target, temporary, backup;
};

bool parseJournal(std::string_view text, std::vector<JournalEntry> &out)
{
    if (!text.starts_with(kJournalHeader))
        return false;
    text.remove_prefix(std::strlen(kJournalHeader));
    const auto number = [&](std::uint64_t &n, char end) {
        const std::size_t stop = text.find(end);
        if (stop == std::string_view::npos || stop == 0 || stop > 20)
            return false;
        n = 0;
        for (const char c : text.substr(0, stop)) {
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        text.remove_prefix(stop + 1);
        return true;
    };
    const auto string = [&](std::string &s) {
        std::uint64_t size = 0;
        if (!number(size, ':') || size >= text.size() || text[size] != '\n')
            return false;
        s = std::string(text.substr(0, size));
        text.remove_prefix(size + 1);
        return true;
    };
    while (!text.empty()) {
        JournalEntry e;
        std::uint64_t inPlace = 0;
        if (!number(inPlace, ' ') || !number(e.next.device, ' ') || !number(e.next.inode, ' ')
            || !number(e.old.device, ' ') || !number(e.old.inode, '\n') || !string(e.target)
            || !string(e.temporary) || !string(e.backup))
            return false;
        e.inPlace = inPlace != 0;
        out.push_back(std::move(e));
    }
    return !out.empty();
}

} // namespace

std::string visibleBase(std::string_view base, std::size_t suffix)
{
    if (1 + base.size() + suffix <= kNameMax)
        return std::string(base);
    std::size_t keep = kNameMax > 1 + suffix ? kNameMax - 1 - suffix : 0;
    // Whole characters only: a cut UTF-8 sequence would make a name some
    // programs cannot show.
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    return std::string(base.substr(0, keep));
}

std::string saveJournalPath(const std::string &designPath)
{
    return folderOf(designPath) + "/." + visibleBase(baseOf(designPath), kJournalSuffix) + ".journal";
}

bool isOwnTemporaryName(std::string_view fileName, std::string_view base)
{
    // mkstemp's six characters are letters and digits.
    const std::string visible = visibleBase(base, kTemporarySuffix);
    if (fileName.size() != visible.size() + kTemporarySuffix + 1 || fileName[0] != '.'
        || fileName.substr(1, visible.size()) != visible || fileName[1 + visible.size()] != '.')
        return false;
    const std::string_view suffix = fileName.substr(visible.size() + 2);
    return std::all_of(suffix.begin(), suffix.end(), isAlnum);
}

void removeStaleTemporaries(const std::string &folder, const std::string &base, const std::string &journal)
{
    // An interrupted save's journal needs every copy it names.
    if (struct stat st {}; !journal.empty() && ::lstat(journal.c_str(), &st) == 0)
        return;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (!isOwnTemporaryName(entry->d_name, base) && !isOwnBackupName(entry->d_name, base))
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
        if (file.backupFd >= 0)
            ::close(file.backupFd);
    }
    if (mJournalFd >= 0)
        ::close(mJournalFd);
}

bool FileSetWriter::add(const std::string &target, std::string *error)
{
    if (const std::string why = unfitTarget(target); !why.empty())
        return fail(error, target, why);
    if (const std::string why = unwritable(target); !why.empty())
        return fail(error, target, why);
    const std::string folder = folderOf(target);
    const std::string base = baseOf(target);
    removeStaleTemporaries(folder, base, mJournalBeside.empty() ? std::string() : saveJournalPath(mJournalBeside));
    File file;
    file.target = target;
    file.temporary = folder + "/." + visibleBase(base, kTemporarySuffix) + ".XXXXXX";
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

bool FileSetWriter::writeJournal(std::string *error)
{
    const std::string journal = saveJournalPath(mJournalBeside);
    std::string text = kJournalHeader;
    for (const File &f : mFiles) {
        text += std::to_string(f.inPlace ? 1 : 0) + ' ' + std::to_string(f.newDevice) + ' ' + std::to_string(f.newInode)
                + ' ' + std::to_string(f.oldDevice) + ' ' + std::to_string(f.oldInode) + '\n';
        putText(text, f.target);
        putText(text, f.temporary);
        putText(text, f.backup);
    }
    // Written whole under a name of its own and renamed into place, locked
    // from the start: an opening that finds it unlocked knows the save died.
    const std::string next = journal + '~';
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(error, journal, lastError());
    ::flock(fd, LOCK_EX);
    if (!writeAll(fd, text) || ::fsync(fd) != 0 || ::rename(next.c_str(), journal.c_str()) != 0) {
        const std::string why = lastError();
        ::close(fd);
        ::unlink(next.c_str());
        return fail(error, journal, why);
    }
    syncFolder(journal);
    if (mJournalFd >= 0)
        ::close(mJournalFd);
    mJournalFd = fd;
    mJournal = journal;
    return true;
}

void FileSetWriter::removeJournal()
{
    if (mJournal.empty())
        return;
    ::unlink(mJournal.c_str());
    syncFolder(mJournal);
    mJournal.clear();
    if (mJournalFd >= 0)
        ::close(mJournalFd);
    mJournalFd = -1;
}

// Whether what stands at heldAt (what was under the target an instant
// before) is the file the save was made from: the guard's answer.
std::string FileSetWriter::vet(File &file, const std::string &heldAt)
{
    if (!mGuard.unchanged)
        return {};
    const int fd = ::open(heldAt.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return lastError();
    std::string why = mGuard.unchanged(file.target, fd);
    ::close(fd);
    if (!why.empty())
        mChangedMeanwhile = true;
    return why;
}

// A second name for the old file, held locked while the commit runs: a
// hard link, or (copy) a flushed copy of its bytes.
std::string FileSetWriter::keepAside(File &file, bool copy)
{
    const std::string prefix = folderOf(file.target) + "/." + visibleBase(baseOf(file.target), kBackupSuffix) + '.';
    std::string old;
    if (copy && !readAll(file.target, old))
        return "the old file cannot be kept aside: " + lastError();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string backup = prefix + std::to_string(mRandom() % 2176782336u) + ".old";
        if (copy) {
            const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return "the old file cannot be kept aside: " + lastError();
            ::flock(fd, LOCK_EX);
            if (!writeAll(fd, old) || ::fsync(fd) != 0) {
                const std::string why = lastError();
                ::close(fd);
                ::unlink(backup.c_str());
                return "the old file cannot be kept aside: " + why;
            }
            file.backupFd = fd;
        } else {
            if (!moveAside(file.target, backup)) {
                if (errno == EEXIST)
                    continue;
                return errno == ENOENT ? std::string() : "the old file cannot be kept aside: " + lastError();
            }
            file.backupFd = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (file.backupFd >= 0)
                ::flock(file.backupFd, LOCK_EX);
        }
        file.backup = backup;
        if (!mJournal.empty()) {
            if (std::string why; !writeJournal(&why))
                return why;
        }
        return {};
    }
    return "the old file cannot be kept aside";
}

bool FileSetWriter::commit(std::string *error)
{
    mChangedMeanwhile = false;
    bool needJournal = mFiles.size() > 1;
    for (File &file : mFiles) {
        struct stat st {};
        const bool exists = ::lstat(file.target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT)
            return fail(error, file.target, lastError());
        if (exists) {
            file.oldDevice = static_cast<std::uint64_t>(st.st_dev);
            file.oldInode = static_cast<std::uint64_t>(st.st_ino);
            file.inPlace = S_ISREG(st.st_mode) && st.st_nlink > 1;
            needJournal |= file.inPlace;
        }
        struct stat real {};
        const mode_t mode = ::stat(file.target.c_str(), &real) == 0 ? (real.st_mode & 07777) : newFileMode();
        if (const std::string why = settle(file.temporary, mode); !why.empty())
            return fail(error, file.target, why);
        if (::lstat(file.temporary.c_str(), &st) != 0)
            return fail(error, file.target, lastError());
        file.newDevice = static_cast<std::uint64_t>(st.st_dev);
        file.newInode = static_cast<std::uint64_t>(st.st_ino);
    }
    if (needJournal && !mJournalBeside.empty() && !writeJournal(error))
        return false;
    for (File &file : mFiles) {
        if (const std::string why = unfitTarget(file.target); !why.empty())
            return fail(error, file.target, why + rollBack());
        if (const std::string why = place(file); !why.empty())
            return fail(error, file.target, why + rollBack());
    }
    std::set<std::string> folders;
    for (const File &file : mFiles)
        folders.insert(folderOf(file.target) + "/");
    for (const std::string &folder : folders)
        syncFolder(folder);
    for (File &file : mFiles) {
        // The old files, kept until every new one was in place.
        if (file.exchanged)
            ::unlink(file.temporary.c_str());
        file.temporary.clear();
        if (!file.backup.empty())
            ::unlink(file.backup.c_str());
        file.backup.clear();
        for (int *fd : {&file.fd, &file.backupFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    removeJournal();
    return true;
}

// Puts one file in place: why it could not be, or an empty text.
std::string FileSetWriter::place(File &file)
{
    if (mGuard.beforePlacing)
        mGuard.beforePlacing(file.target);
    if (file.inPlace)
        return placeInPlace(file);
    const Identity now = identityOf(file.target);
    if (now.inode == 0 && file.oldInode != 0) {
        mChangedMeanwhile = true;
        return "it was deleted or renamed while the save ran; nothing is written";
    }
    if (now.inode == 0) {
        // A new file: it is put only where still nothing stands.
        if (!renameNoReplace(file.temporary, file.target)) {
            if (errno != EEXIST)
                return lastError();
            mChangedMeanwhile = true;
            return "another program made it while the save ran; nothing is written";
        }
        file.temporary.clear();
        file.placed = true;
        return {};
    }
    // One step: the new file takes the name, and what stood there (whoever
    // wrote it last) stands under the temporary name, to be looked at.
    if (exchange(file.temporary, file.target)) {
        file.exchanged = true;
        file.placed = true;
        if (const std::string why = vet(file, file.temporary); !why.empty())
            return why;
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return lastError();
    return placeWithoutExchange(file);
}

// Where the file system has no exchange: the old file is moved aside in one
// step and looked at there, and the new one put only where nothing stands,
// so a save by another program in between is never replaced.
std::string FileSetWriter::placeWithoutExchange(File &file)
{
    if (mJournal.empty() && !mJournalBeside.empty()) {
        if (std::string why; !writeJournal(&why))
            return why;
    }
    if (const std::string why = keepAside(file, false); !why.empty())
        return why;
    if (file.backup.empty()) {
        mChangedMeanwhile = true;
        return "it was deleted or renamed while the save ran; nothing is written";
    }
    if (const std::string why = vet(file, file.backup); !why.empty())
        return why;
    if (!renameNoReplace(file.temporary, file.target)) {
        if (errno != EEXIST)
            return lastError();
        mChangedMeanwhile = true;
        return "another program saved it while the save ran; nothing is written";
    }
    file.temporary.clear();
    file.placed = true;
    return {};
}

std::string FileSetWriter::placeInPlace(File &file)
{
    std::string next;
    if (!readAll(file.temporary, next))
        return lastError();
    if (const std::string why = keepAside(file, true); !why.empty())
        return why;
    // The inode stays: what it holds now is what the guard looks at.
    if (const std::string why = vet(file, file.target); !why.empty())
        return why;
    file.placed = true;
    if (const std::string why = writeInPlace(file.target, next); !why.empty())
        return why;
    ::unlink(file.temporary.c_str());
    file.temporary.clear();
    return {};
}

// Puts every target back as it was before commit(); returns what could not
// be put back, as the tail of a message. A file that another program put in
// a target's place meanwhile stays where it is; what the save took away
// from it is kept under a name the message gives rather than deleted.
std::string FileSetWriter::rollBack()
{
    std::string left;
    const auto keep = [&](File &file, const std::string &path, const char *what) {
        const std::string kept = folderOf(file.target) + "/." + visibleBase(baseOf(file.target), kBackupSuffix) + '.'
                                 + std::to_string(mRandom() % 2176782336u) + ".kept";
        if (::rename(path.c_str(), kept.c_str()) == 0)
            left += "; " + std::string(what) + file.target + " is kept as " + kept;
        else
            left += "; " + std::string(what) + file.target + " is kept as " + path;
    };
    for (auto file = mFiles.rbegin(); file != mFiles.rend(); ++file) {
        const Identity ours{file->newDevice, file->newInode};
        if (file->inPlace) {
            std::string old;
            if (file->placed && (!readAll(file->backup, old) || !writeInPlace(file->target, old).empty()))
                left += "; the old " + file->target + " is kept as " + file->backup;
            else
                ::unlink(file->backup.c_str());
        } else if (file->exchanged) {
            if (identityOf(file->target) == ours && exchange(file->temporary, file->target)) {
                // Ours came back under the temporary name; anything else
                // there is another program's save of the moment.
                if (identityOf(file->temporary) != ours) {
                    keep(*file, file->temporary, "a save by another program of ");
                    file->temporary.clear();
                }
            } else {
                keep(*file, file->temporary, "what stood at ");
                file->temporary.clear();
            }
        } else if (!file->backup.empty()) {
            if (file->placed && identityOf(file->target) == ours)
                ::unlink(file->target.c_str());
            if (!renameNoReplace(file->backup, file->target))
                keep(*file, file->backup, "what stood at ");
        } else if (file->placed) {
            if (identityOf(file->target) == ours && ::unlink(file->target.c_str()) != 0)
                left += "; the new " + file->target + " could not be removed";
        }
        if (file->backupFd >= 0)
            ::close(file->backupFd);
        file->backupFd = -1;
        file->backup.clear();
        file->placed = false;
        file->exchanged = false;
        file->inPlace = false;
    }
    removeJournal();
    return left;
}

std::string finishInterruptedSave(const std::string &designPath)
{
    const std::string journal = saveJournalPath(designPath);
    // A journal's next version that a killed save was writing: the journal
    // before it (or none, nothing begun) still holds.
    if (const int next = ::open((journal + '~').c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); next >= 0) {
        if (::flock(next, LOCK_EX | LOCK_NB) == 0)
            ::unlink((journal + '~').c_str());
        ::close(next);
    }
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Locked: the save it describes is still under way.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return {};
    std::string text;
    std::vector<JournalEntry> entries;
    if (!readAll(journal, text) || !parseJournal(text, entries))
        return "the journal " + journal + " of an interrupted save cannot be read; it is left as it is";

    // Where each entry stands: put in place, not yet, or saved over by
    // another program since (left alone).
    enum class State { Placed, NotPlaced, Foreign };
    std::vector<State> states;
    bool canFinish = true;
    bool canUndo = true;
    for (const JournalEntry &e : entries) {
        const Identity target = identityOf(e.target);
        const Identity temporary = identityOf(e.temporary);
        const Identity backup = e.backup.empty() ? Identity{} : identityOf(e.backup);
        State s = State::Foreign;
        if (e.inPlace)
            s = target == e.old ? (temporary == e.next ? State::NotPlaced : State::Placed) : State::Foreign;
        else if (target == e.next)
            s = State::Placed;
        else if (target == e.old || (target.inode == 0 && (e.old.inode == 0 || backup == e.old)))
            s = State::NotPlaced;
        states.push_back(s);
        if (s == State::NotPlaced)
            canFinish &= temporary == e.next;
        if (s == State::Placed)
            canUndo &= e.inPlace ? backup.inode != 0
                                 : (e.old.inode == 0 || temporary == e.old || backup == e.old);
    }
    const bool finish = canFinish;
    std::vector<std::string> done, foreign, failed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry &e = entries[i];
        if (states[i] == State::Foreign) {
            foreign.push_back(e.target);
            continue;
        }
        bool ok = true;
        if (finish && states[i] == State::NotPlaced) {
            if (e.inPlace) {
                std::string bytes;
                ok = readAll(e.temporary, bytes) && writeInPlace(e.target, bytes).empty();
            } else {
                ok = ::rename(e.temporary.c_str(), e.target.c_str()) == 0;
            }
        } else if (!finish && canUndo && states[i] == State::Placed) {
            if (e.inPlace) {
                std::string bytes;
                ok = readAll(e.backup, bytes) && writeInPlace(e.target, bytes).empty();
            } else if (e.old.inode == 0) {
                ok = ::unlink(e.target.c_str()) == 0;
            } else {
                const std::string &old = identityOf(e.temporary) == e.old ? e.temporary : e.backup;
                ok = ::rename(old.c_str(), e.target.c_str()) == 0;
            }
        } else if (!finish && !canUndo) {
            ok = false;
        }
        (ok ? done : failed).push_back(e.target);
    }
    if (!failed.empty()) {
        std::string out = "an interrupted save of " + designPath + " could be neither finished nor undone for";
        for (const std::string &f : failed)
            out += " " + f;
        return out + "; its journal " + journal + " and the copies it names are left as they are";
    }
    // The copies the journal names, where they are still the save's own.
    for (const JournalEntry &e : entries) {
        for (const std::string *path : {&e.temporary, &e.backup}) {
            const Identity id = path->empty() ? Identity{} : identityOf(*path);
            if (id.inode != 0 && (id == e.next || id == e.old || path == &e.backup))
                ::unlink(path->c_str());
        }
        syncFolder(e.target);
    }
    ::unlink(journal.c_str());
    syncFolder(journal);
    std::string out = "an interrupted save of " + designPath + " was "
                      + (finish ? "finished: the files hold what it saved" : "undone: the files are as they were before it");
    if (!foreign.empty()) {
        out += "; changed by another program since and left as they are:";
        for (const std::string &f : foreign)
            out += " " + f;
    }
    return out;
}

} // namespace perechen::design
