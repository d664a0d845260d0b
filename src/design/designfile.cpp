#include "design/designfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    // Read straight into the string, sized for the whole file and a byte
    // more, so that one read takes it and the next says it ended. Room the
    // string already has is written over, not cleared first: a reader of
    // many files passes one string for all, and a file is megabytes.
    const std::size_t expected = static_cast<std::size_t>(st.st_size) + 1;
    if (bytes.size() < expected)
        bytes.resize(expected);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(got + 65536);
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            return refuse("cannot read " + path + ": " + std::strerror(errno));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        // A file that grows while it is read is held to the same limit.
        if (got > kMaxDesignFileBytes) {
            bytes.clear();
            return refuse(path + " is larger than " + megabytes(kMaxDesignFileBytes)
                          + ", the largest design file that is opened");
        }
    }
    bytes.resize(got);
    return true;
}

} // namespace perechen::design
