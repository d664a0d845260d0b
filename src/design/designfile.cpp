#include "design/designfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace perechen::design {

namespace {

std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

std::string megabytes(std::uint64_t bytes)
{
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

} // namespace

bool readDesignFile(const std::string &path, std::string &bytes, std::string *error)
{
    const auto refuse = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    // Told before opening: a socket cannot be opened at all, and the reason
    // is what it is, not the error of the open.
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return refuse(path + " is " + kindOf(st.st_mode) + ", not a design file: only regular files are opened");
    // O_NONBLOCK: opening a FIFO put there meanwhile must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse("cannot open " + path + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(path + " is " + kindOf(st.st_mode) + ", not a design file: only regular files are opened");
    if (static_cast<std::uint64_t>(st.st_size) > kMaxDesignFileBytes)
        return refuse(path + " is larger than " + megabytes(kMaxDesignFileBytes)
                      + ", the largest design file that is opened");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxDesignFileBytes)
            return refuse(path + " is larger than " + megabytes(kMaxDesignFileBytes)
                          + ", the largest design file that is opened");
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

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
        // Only our own regular files, and only when no save holds them.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dfd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}


bool writeFileAtomically(const std::string &givenPath, std::string_view bytes, std::string *error)
{
    // Through a symbolic link the file it points to is replaced, not the link.
    std::string path = givenPath;
    if (char *real = ::realpath(givenPath.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    const auto failWith = [&](const std::string &what, int fd, const std::string &temp) {
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        if (!temp.empty())
            ::unlink(temp.c_str());
        if (error != nullptr)
            *error = what + ": " + std::strerror(saved);
        return false;
    };
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A save that was killed left its temporary file; the next one clears it.
    removeStaleTemporaries(folder, base);
    std::string temp = folder + "/." + base + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return failWith("cannot write into " + folder, -1, {});
    // Held until the rename: tells removeStaleTemporaries this one is alive.
    ::flock(fd, LOCK_EX);
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failWith("cannot write " + temp, fd, temp);
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return failWith("cannot write " + temp, fd, temp);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return failWith("cannot replace " + path, fd, temp);
    // Flushed above, so a failing close cannot lose what was written.
    ::close(fd);
    if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace perechen::design
