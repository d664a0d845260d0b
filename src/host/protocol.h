#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace perechen::host {

// One conversation is one connection. Every request is answered by exactly
// one reply; both travel as frames: a 4-byte little-endian length, then the
// body. A request body starts with its Op; a reply body with an int32 status.
// Texts are length-prefixed bytes: Windows-1251 for design texts, UTF-8 for
// the control messages meant for a terminal.
enum class Op : std::uint8_t {
    Open = 1,  // -> status (0 or 32106 when busy)
    Info,      // -> status, path
    Snapshot,  // [variant] -> status, count, {refDes, type, count, {name, value, flags}}
               //    (flags: the AttributeRecord flag bits, dbx32.h); variant
               //    (UTF-8, absent or empty: the design itself) names a
               //    design variant of its project
    Add,       // refDes, name, value -> status
    Modify,    // refDes, index, name, value -> status
    Delete,    // refDes, index, name -> status
    Selected,  // -> status, refDes
    Save,      // -> status, and why (UTF-8) when it failed
    TitleBlock, // -> status, count, {name, value}: the texts the design's title
                //    block fills, UTF-8, under KiCad's names ("title", "date",
                //    "rev", "company", "comment1" to "comment9")
    Variants,   // -> status, count, {name}: the design variants the design's
                //    project defines, UTF-8, in its order
    ControlOpen = 20, // path, discard -> status, message
    ControlSelect,    // otherItem, refDes (empty: none) -> status, message
    ControlBusy,      // on -> status, message
    ControlSave,      // -> status, message
    ControlStatus,    // -> status, message
    ControlQuit,      // discard -> status, message
};

// Frames larger than this are refused: nothing legitimate comes near it.
inline constexpr std::uint32_t kMaxFrame = 256u * 1024u * 1024u;

class MessageWriter {
public:
    MessageWriter &u8(std::uint8_t v);
    MessageWriter &u32(std::uint32_t v);
    MessageWriter &i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    MessageWriter &str(std::string_view s);
    MessageWriter &op(Op o) { return u8(static_cast<std::uint8_t>(o)); }
    MessageWriter &reserve(std::size_t bytes)
    {
        mBytes.reserve(bytes);
        return *this;
    }
    const std::string &bytes() const { return mBytes; }
    std::string take() { return std::move(mBytes); }

private:
    std::string mBytes;
};

// Written and read in the header: a design's snapshot writes and reads
// them for every attribute.
inline MessageWriter &MessageWriter::u32(std::uint32_t v)
{
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    mBytes.append(bytes, 4);
    return *this;
}

inline MessageWriter &MessageWriter::str(std::string_view s)
{
    u32(static_cast<std::uint32_t>(s.size()));
    mBytes += s;
    return *this;
}

// Reads what a MessageWriter wrote; running past the end makes ok() false and
// yields zeros and empty texts from then on.
class MessageReader {
public:
    explicit MessageReader(std::string_view bytes)
        : mBytes(bytes)
    {
    }
    std::uint8_t u8();
    std::uint32_t u32()
    {
        if (!need(4))
            return 0;
        const auto byte = [&](std::size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(mBytes[mPos + k]));
        };
        const std::uint32_t v = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        mPos += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::string_view str()
    {
        const std::uint32_t n = u32();
        if (!need(n))
            return {};
        const std::string_view s = mBytes.substr(mPos, n);
        mPos += n;
        return s;
    }
    bool ok() const { return mOk; }
    // Whether everything was read: what an optional last field leaves.
    bool atEnd() const { return mPos == mBytes.size(); }

private:
    bool need(std::size_t n)
    {
        if (mOk && mBytes.size() - mPos >= n)
            return true;
        mOk = false;
        return false;
    }
    std::string_view mBytes;
    std::size_t mPos = 0;
    bool mOk = true;
};

enum class FrameResult { Ok, Closed, TimedOut, Failed };

// Blocking frame transfer on a socket, giving up after timeoutMs of silence.
FrameResult sendFrame(int fd, std::string_view body, int timeoutMs);
FrameResult receiveFrame(int fd, std::string &body, int timeoutMs);

// Takes one whole frame off the front of buffer; false while incomplete.
// A frame above kMaxFrame sets *oversized.
bool takeFrame(std::string &buffer, std::string &body, bool *oversized);

// How long either side waits for a silent peer: PERECHEN_DBX_TIMEOUT_MS,
// default 5000.
int dbxTimeoutMs();

// The socket: PERECHEN_SCH_HOST_SOCKET, else $XDG_RUNTIME_DIR/perechen/
// sch-host.sock, else /tmp/perechen-<uid>/sch-host.sock.
std::string socketPath();
// Makes the socket's folder (mode 0700) where it is missing; the folder must
// belong to the user and be closed to others' writes.
bool prepareSocketFolder(const std::string &path, std::string *error);
// Whether the socket and its folder belong to the user and others cannot
// write to them; *why says what is wrong.
bool checkSocketPrivate(const std::string &path, std::string *why);
// Connected client socket, or -1 with errno set. A socket or folder that is
// not private, or a peer running as another user, is refused (errno EACCES,
// *refusal says why) before any request is sent.
int connectTo(const std::string &path, int timeoutMs, std::string *refusal = nullptr);

} // namespace perechen::host
