#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace perechen::design {

// The largest design file any reader takes in. The real designs of the
// largest boards are a few megabytes; the limit keeps /dev/zero or a runaway
// file from growing the host until it is killed.
inline constexpr std::uint64_t kMaxDesignFileBytes = 128ull * 1024 * 1024;

// The most component and sheet instances a design may have together. A
// sheet used twice in a sheet used twice is four instances: thirty small
// files can name a billion, and a design is refused before it grows past
// this, the size of the largest real boards many times over.
inline constexpr std::size_t kMaxDesignInstances = 100000;

// Reads a design file for any reader: only a regular file (a folder, FIFO,
// device or socket is refused without waiting on it) no larger than
// kMaxDesignFileBytes. On refusal returns false and sets *error to a message
// that names the file and the reason.
bool readDesignFile(const std::string &path, std::string &bytes, std::string *error);

} // namespace perechen::design
