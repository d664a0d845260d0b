#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzzed entry points, shared by the libFuzzer programs and by the test
// that replays their corpora. A broken promise aborts with a message.
namespace perechen::fuzz {

// Reads the bytes as a design with every reader; a design that is read must
// render its own bytes unchanged, and edits derived from the bytes must read
// back exactly as made.
int designReader(const std::uint8_t *data, std::size_t size);

// A broken promise: says which and aborts, which both libFuzzer and the
// replaying test report with the input.
[[noreturn]] inline void broken(const char *entry, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", entry, what);
    std::abort();
}

inline void check(bool ok, const char *entry, const char *what)
{
    if (!ok)
        broken(entry, what);
}

// Plays the bytes as request frames to the host's service and through its
// socket server.
int protocol(const std::uint8_t *data, std::size_t size);

} // namespace perechen::fuzz
