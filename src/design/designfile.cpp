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
    // A string that has the room already (a reader of many files passes one
    // for all) is read into straight, the room it holds written over rather
    // than cleared first. A new one is filled from a small buffer: making it
    // whole before the read would write its megabytes twice.
    const std::size_t expected = static_cast<std::size_t>(st.st_size) + 1;
    if (bytes.capacity() >= expected) {
        if (bytes.size() < expected)
            bytes.resize(expected);
    } else {
        bytes.clear();
        bytes.reserve(expected);
    }
    char chunk[65536];
    std::size_t got = 0;
    for (;;) {
        // Straight into the string while it has room, and past that (a file
        // that grew) through the buffer.
        const bool straight = got < bytes.size();
        char *const to = straight ? bytes.data() + got : chunk;
        const std::size_t room = straight ? bytes.size() - got : sizeof chunk;
        const ssize_t n = ::read(fd, to, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bytes.clear();
            return refuse("cannot read " + path + ": " + std::strerror(errno));
        }
        if (n == 0)
            break;
        if (!straight)
            bytes.append(chunk, static_cast<std::size_t>(n));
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
