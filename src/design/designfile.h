#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace perechen::design {

// The largest design file any reader takes in. The real designs of the
// largest boards are a few megabytes; the limit keeps /dev/zero or a runaway
// file from growing the host until it is killed.
inline constexpr std::uint64_t kMaxDesignFileBytes = 128ull * 1024 * 1024;

// Reads a design file for any reader: only a regular file (a folder, FIFO,
// device or socket is refused without waiting on it) no larger than
// kMaxDesignFileBytes. On refusal returns false and sets *error to a message
// that names the file and the reason.
bool readDesignFile(const std::string &path, std::string &bytes, std::string *error);

// Writes bytes to path through a temporary file in the same folder that is
// flushed to disk and renamed over the target; keeps the target's mode. Every
// reader saves through it, so temporary files are named and locked alike and
// a killed save's leftovers are cleared by the next save of any format.
bool writeFileAtomically(const std::string &path, std::string_view bytes, std::string *error);

// The name the atomic save gives its temporary file beside `base`:
// ".<base>.XXXXXX".
bool isOwnTemporaryName(std::string_view fileName, std::string_view base);

// Removes the temporary files a save of folder/base left behind when it was
// killed. A save in progress holds a lock on its temporary file, so only the
// abandoned ones go.
void removeStaleTemporaries(const std::string &folder, const std::string &base);

} // namespace perechen::design
