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

} // namespace perechen::design
