#include "spreadsheet/zippart.h"

#include "spreadsheet/sheeterror.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace perechen {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDataDescriptor = 0x08074b50;
constexpr qsizetype kLocalHeaderSize = 30;
constexpr qsizetype kCentralHeaderSize = 46;
constexpr qsizetype kEndOfDirectorySize = 22;

// Where the fields this code reads or writes stand in each record, from the
// record's start (the zip format's APPNOTE, 4.3.7, 4.3.12 and 4.3.16).
namespace local_header {
constexpr qsizetype kFlags = 6;
constexpr qsizetype kMethod = 8;
constexpr qsizetype kCrc = 14;
constexpr qsizetype kCompressedSize = 18;
constexpr qsizetype kSize = 22;
constexpr qsizetype kNameLength = 26;
constexpr qsizetype kExtraLength = 28;
} // namespace local_header
namespace central_header {
constexpr qsizetype kCrc = 16;
constexpr qsizetype kCompressedSize = 20;
constexpr qsizetype kSize = 24;
constexpr qsizetype kNameLength = 28;
constexpr qsizetype kExtraLength = 30;
constexpr qsizetype kCommentLength = 32;
constexpr qsizetype kLocalHeaderOffset = 42;
} // namespace central_header
namespace end_of_directory {
constexpr qsizetype kEntryCount = 10;
constexpr qsizetype kDirectorySize = 12;
constexpr qsizetype kDirectoryOffset = 16;
constexpr qsizetype kCommentLength = 20;
} // namespace end_of_directory
// The general-purpose flags' bits: encrypted, and sizes in a data descriptor
// after the data instead of in the local header.
constexpr std::uint32_t kFlagEncrypted = 1;
constexpr std::uint32_t kFlagDataDescriptor = 8;
// What a 16- or 32-bit field holds when the true value is in a zip64 record.
constexpr std::uint32_t kZip64Count = 0xFFFF;
constexpr std::uint32_t kZip64Size = 0xFFFFFFFF;
// A deflate back-reference reaches at most this far behind.
constexpr qsizetype kWindow = 32768;

[[noreturn]] void refuse(const QByteArray &entry, const char *why)
{
    throw ExportError(entry.toStdString() + ": " + why);
}

std::uint32_t read16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t read32(const QByteArray &b, qsizetype at)
{
    return read16(b, at) | read16(b, at + 2) << 16;
}

void write32(QByteArray &b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i) & 0xFF);
}

void append32(QByteArray &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i) & 0xFF));
}

struct Entry {
    qsizetype central; // offset of its central directory record
    qsizetype local;   // offset of its local header
    QByteArray name;
};

struct Directory {
    qsizetype end;    // offset of the end of central directory record
    qsizetype offset; // of the central directory
    qsizetype size;
    std::vector<Entry> entries;
};

// A package of more than 4 GiB or 65535 entries (zip64) is not one the
// writer makes; it is refused rather than half understood.
Directory readDirectory(const QByteArray &zip, const QByteArray &entry)
{
    Directory d{-1, 0, 0, {}};
    const qsizetype lowest = std::max<qsizetype>(0, zip.size() - kEndOfDirectorySize - 0xFFFF);
    for (qsizetype at = zip.size() - kEndOfDirectorySize; at >= lowest; --at) {
        if (read32(zip, at) == kEndOfDirectory
            && at + kEndOfDirectorySize + read16(zip, at + end_of_directory::kCommentLength) == zip.size()) {
            d.end = at;
            break;
        }
    }
    if (d.end < 0)
        refuse(entry, "the package has no central directory");
    const std::uint32_t count = read16(zip, d.end + end_of_directory::kEntryCount);
    d.size = read32(zip, d.end + end_of_directory::kDirectorySize);
    d.offset = read32(zip, d.end + end_of_directory::kDirectoryOffset);
    if (count == kZip64Count || d.offset + d.size > d.end)
        refuse(entry, "the package's central directory is not one this writer reads");
    qsizetype at = d.offset;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + kCentralHeaderSize > d.offset + d.size || read32(zip, at) != kCentralHeader)
            refuse(entry, "a damaged central directory");
        const qsizetype nameLength = read16(zip, at + central_header::kNameLength);
        const qsizetype recordSize = kCentralHeaderSize + nameLength + read16(zip, at + central_header::kExtraLength)
            + read16(zip, at + central_header::kCommentLength);
        const qsizetype local = read32(zip, at + central_header::kLocalHeaderOffset);
        if (at + recordSize > d.offset + d.size || read32(zip, at + central_header::kCompressedSize) == kZip64Size
            || read32(zip, at + central_header::kSize) == kZip64Size || local + kLocalHeaderSize > d.offset
            || read32(zip, local) != kLocalHeader)
            refuse(entry, "a damaged central directory");
        d.entries.push_back({at, local, zip.mid(at + kCentralHeaderSize, nameLength)});
        at += recordSize;
    }
    return d;
}

// Where the data of the entry whose local header is at `local` begins.
qsizetype dataOffset(const QByteArray &zip, qsizetype local)
{
    return local + kLocalHeaderSize + read16(zip, local + local_header::kNameLength)
        + read16(zip, local + local_header::kExtraLength);
}

struct Deflated {
    QByteArray data;
    std::uint32_t crc;
    std::uint32_t size;
};

// A zlib stream of raw deflate data, ended with its owner.
class ZStream {
public:
    explicit ZStream(bool inflating) : mInflating(inflating)
    {
        mOk = inflating ? inflateInit2(&s, -MAX_WBITS) == Z_OK
                        : deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~ZStream()
    {
        if (mOk)
            mInflating ? inflateEnd(&s) : deflateEnd(&s);
    }
    ZStream(const ZStream &) = delete;
    ZStream &operator=(const ZStream &) = delete;
    bool ok() const { return mOk; }

    z_stream s{};

private:
    bool mInflating;
    bool mOk = false;
};

// The entry's data inflated block by block up to the first block that may
// be kept as it is: one that begins a whole window after the insertion point.
struct KeptTail {
    QByteArray decoded;        // the bytes of the blocks before it, with a spare
    qsizetype remade;          // how many of them: they are deflated again
    qsizetype insertAt;        // the insertion point in them
    qsizetype keptFromBit;     // where the kept blocks start in the old data, -1 for none
};

KeptTail findKeptTail(const QByteArray &entry, const char *compressed, qsizetype compressedSize, std::uint32_t size,
                      const InsertionPoint &where)
{
    ZStream in(true);
    if (!in.ok())
        refuse(entry, "zlib cannot start");
    // One spare byte: a stream that decodes to more than its recorded size
    // shows as one, not as a full buffer.
    KeptTail t{QByteArray(qsizetype(size) + 1, Qt::Uninitialized), 0, -1, -1};
    in.s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed));
    in.s.avail_in = uInt(compressedSize);
    in.s.next_out = reinterpret_cast<Bytef *>(t.decoded.data());
    in.s.avail_out = uInt(t.decoded.size());
    for (;;) {
        const int rc = inflate(&in.s, Z_BLOCK);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) // Z_BUF_ERROR too: the data ends before the stream does
            refuse(entry, "its compressed data is damaged");
        const auto produced = qsizetype(in.s.total_out);
        if (t.insertAt < 0)
            t.insertAt = where(QByteArrayView(t.decoded.constData(), produced));
        // At the end of a block that is not the last.
        const bool atBlockEnd = (in.s.data_type & (128 | 64)) == 128;
        if (t.insertAt >= 0 && atBlockEnd && produced >= t.insertAt + kWindow) {
            t.keptFromBit = (reinterpret_cast<const char *>(in.s.next_in) - compressed) * 8 - (in.s.data_type & 7);
            break;
        }
    }
    t.remade = qsizetype(in.s.total_out);
    if (t.keptFromBit < 0) {
        if (t.remade != qsizetype(size))
            refuse(entry, "its compressed data does not match its size");
        if (t.insertAt < 0)
            t.insertAt = where(QByteArrayView(t.decoded.constData(), t.remade));
        if (t.insertAt < 0)
            refuse(entry, "no place for the text");
    }
    if (t.insertAt > t.remade)
        refuse(entry, "no place for the text");
    return t;
}

// `head` deflated, in a buffer with `spare` bytes of room after it. Without
// a kept tail the stream is finished; before one, a sync flush ends the new
// blocks on a byte, none of them the last.
QByteArray deflateHead(const QByteArray &entry, QByteArray &head, qsizetype spare, bool finish)
{
    ZStream out(false);
    if (!out.ok())
        refuse(entry, "zlib cannot start");
    // 16 bytes more: the sync flush's empty stored block and the end bits.
    QByteArray data(qsizetype(deflateBound(&out.s, uLong(head.size()))) + 16 + spare, Qt::Uninitialized);
    out.s.next_in = reinterpret_cast<Bytef *>(head.data());
    out.s.avail_in = uInt(head.size());
    out.s.next_out = reinterpret_cast<Bytef *>(data.data());
    out.s.avail_out = uInt(data.size());
    const int flush = finish ? Z_FINISH : Z_SYNC_FLUSH;
    const int rc = deflate(&out.s, flush);
    if (rc != (finish ? Z_STREAM_END : Z_OK) || out.s.avail_in != 0 || out.s.avail_out == 0)
        refuse(entry, "zlib could not compress it");
    data.truncate(qsizetype(out.s.total_out));
    return data;
}

// Copies the old data's bits from `fromBit` on to `to`, so that they start
// on a byte: the kept blocks follow the new ones' sync flush.
void appendShiftedBits(unsigned char *to, const char *compressed, qsizetype compressedSize, qsizetype fromBit,
                       qsizetype keptBytes)
{
    const auto *old = reinterpret_cast<const unsigned char *>(compressed);
    const qsizetype first = fromBit / 8;
    const int shift = int(fromBit % 8);
    if (shift == 0) {
        std::memcpy(to, old + first, size_t(keptBytes));
        return;
    }
    for (qsizetype i = 0; i < keptBytes; ++i) {
        const unsigned next = first + i + 1 < compressedSize ? old[first + i + 1] : 0u;
        to[i] = static_cast<unsigned char>((old[first + i] >> shift) | (next << (8 - shift)));
    }
}

// The CRC of the new entry, the remade head's followed by the kept tail's,
// the tail's taken from the old entry's CRC by arithmetic instead of
// inflating it: crc(a + b) = crc32_combine(crc(a), crc(b), |b|), linear in both.
std::uint32_t combineCrc(std::uint32_t headCrc, std::uint32_t oldCrc, QByteArrayView oldHead, qsizetype tailLength)
{
    const auto tail = z_off_t(tailLength);
    const uLong oldHeadCrc = crc32(0, reinterpret_cast<const Bytef *>(oldHead.data()), uInt(oldHead.size()));
    const uLong tailCrc = oldCrc ^ crc32_combine(oldHeadCrc, 0, tail);
    return std::uint32_t(crc32_combine(headCrc, tailCrc, tail));
}

// Deflate blocks refer back only within their window, so the blocks that
// begin more than a window after the insertion decode the same bytes in the
// new entry as in the old: they are kept, shifted to the bit they now start
// at. Only the bytes before the first such block are inflated and deflated
// again, and the CRC of the kept tail comes from the old one by arithmetic.
Deflated insertDeflated(const QByteArray &entry, const char *compressed, qsizetype compressedSize,
                        std::uint32_t size, std::uint32_t crc, const InsertionPoint &where, QByteArrayView text)
{
    const KeptTail t = findKeptTail(entry, compressed, compressedSize, size, where);
    const bool keepsTail = t.keptFromBit >= 0;
    const qsizetype keptBits = compressedSize * 8 - std::max<qsizetype>(t.keptFromBit, 0);
    const qsizetype keptBytes = keepsTail ? (keptBits + 7) / 8 : 0;
    const qsizetype newSize = qsizetype(size) + text.size();
    if (newSize > qsizetype(0xFFFFFFFE))
        refuse(entry, "too large");

    QByteArray head;
    head.reserve(t.remade + text.size());
    head.append(t.decoded.constData(), t.insertAt).append(text).append(t.decoded.constData() + t.insertAt,
                                                                      t.remade - t.insertAt);
    QByteArray data = deflateHead(entry, head, keptBytes, !keepsTail);
    std::uint32_t newCrc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(head.constData()), uInt(head.size())));
    if (keepsTail) {
        const qsizetype length = data.size();
        // Within the room deflateHead left: no reallocation.
        data.resize(length + keptBytes);
        appendShiftedBits(reinterpret_cast<unsigned char *>(data.data() + length), compressed, compressedSize,
                          t.keptFromBit, keptBytes);
        newCrc = combineCrc(newCrc, crc, QByteArrayView(t.decoded.constData(), t.remade), qsizetype(size) - t.remade);
    }
    return {data, newCrc, std::uint32_t(newSize)};
}

// The bytes of the entry whose central record is `e`, stored or deflated,
// checked against the sizes and CRC the directory gives.
QByteArray decodeEntry(const QByteArray &package, const Directory &d, const Entry &e)
{
    const qsizetype local = e.local;
    const std::uint32_t method = read16(package, local + local_header::kMethod);
    if ((read16(package, local + local_header::kFlags) & kFlagEncrypted) != 0)
        refuse(e.name, "an encrypted part");
    const qsizetype dataAt = dataOffset(package, local);
    const qsizetype compressedSize = read32(package, e.central + central_header::kCompressedSize);
    const std::uint32_t size = read32(package, e.central + central_header::kSize);
    if (dataAt + compressedSize > d.offset)
        refuse(e.name, "its compressed data runs past its place");
    QByteArray out;
    if (method == 0) {
        if (compressedSize != qsizetype(size))
            refuse(e.name, "a stored part whose sizes differ");
        out = package.mid(dataAt, compressedSize);
    } else if (method == Z_DEFLATED) {
        ZStream in(true);
        if (!in.ok())
            refuse(e.name, "zlib cannot start");
        // One spare byte: a stream that decodes to more than its recorded
        // size shows as one, not as a full buffer.
        out = QByteArray(qsizetype(size) + 1, Qt::Uninitialized);
        in.s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(package.constData() + dataAt));
        in.s.avail_in = uInt(compressedSize);
        in.s.next_out = reinterpret_cast<Bytef *>(out.data());
        in.s.avail_out = uInt(out.size());
        if (inflate(&in.s, Z_FINISH) != Z_STREAM_END || in.s.total_out != size)
            refuse(e.name, "its compressed data is damaged");
        out.truncate(qsizetype(size));
    } else {
        refuse(e.name, "a part compressed in a way this reader does not know");
    }
    if (std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())))
        != read32(package, e.central + central_header::kCrc))
        refuse(e.name, "its bytes do not match their CRC");
    return out;
}

} // namespace

std::vector<std::pair<QByteArray, QByteArray>> readZipEntries(const QByteArray &package)
{
    const Directory d = readDirectory(package, QByteArrayLiteral("the package"));
    std::vector<std::pair<QByteArray, QByteArray>> out;
    out.reserve(d.entries.size());
    for (const Entry &e : d.entries)
        out.emplace_back(e.name, decodeEntry(package, d, e));
    return out;
}

void insertIntoZipEntry(QByteArray &package, const QByteArray &entry, const InsertionPoint &where,
                        QByteArrayView text)
{
    const Directory d = readDirectory(package, entry);
    std::vector<Entry> order = d.entries;
    std::sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) { return a.local < b.local; });
    const auto target = std::find_if(order.begin(), order.end(), [&](const Entry &e) { return e.name == entry; });
    if (target == order.end())
        refuse(entry, "not in the package");
    const qsizetype local = target->local;
    const std::uint32_t flags = read16(package, local + local_header::kFlags);
    if (read16(package, local + local_header::kMethod) != Z_DEFLATED || (flags & kFlagEncrypted) != 0)
        refuse(entry, "not a deflated part");
    const qsizetype dataAt = dataOffset(package, local);
    const qsizetype compressedSize = read32(package, target->central + central_header::kCompressedSize);
    const qsizetype next = target + 1 == order.end() ? d.offset : (target + 1)->local;
    if (dataAt + compressedSize > next)
        refuse(entry, "its compressed data runs past its place");
    const Deflated part = insertDeflated(entry, package.constData() + dataAt, compressedSize,
                                         read32(package, target->central + central_header::kSize),
                                         read32(package, target->central + central_header::kCrc),
                                         where, text);

    QByteArray out;
    out.reserve(package.size() + part.data.size() - compressedSize + 16);
    out.append(package.constData(), dataAt);
    if ((flags & kFlagDataDescriptor) == 0) {
        write32(out, local + local_header::kCrc, part.crc);
        write32(out, local + local_header::kCompressedSize, std::uint32_t(part.data.size()));
        write32(out, local + local_header::kSize, part.size);
    }
    out.append(part.data);
    if ((flags & kFlagDataDescriptor) != 0) {
        append32(out, kDataDescriptor);
        append32(out, part.crc);
        append32(out, std::uint32_t(part.data.size()));
        append32(out, part.size);
    } else {
        out.append(package.constData() + dataAt + compressedSize, next - dataAt - compressedSize);
    }
    const qsizetype moved = out.size() - next;
    out.append(package.constData() + next, d.end - next);
    for (const Entry &e : d.entries) {
        const qsizetype at = e.central + moved;
        if (e.local > local)
            write32(out, at + central_header::kLocalHeaderOffset, std::uint32_t(e.local + moved));
        if (e.local == local) {
            write32(out, at + central_header::kCrc, part.crc);
            write32(out, at + central_header::kCompressedSize, std::uint32_t(part.data.size()));
            write32(out, at + central_header::kSize, part.size);
        }
    }
    const qsizetype endAt = out.size();
    out.append(package.constData() + d.end, package.size() - d.end);
    write32(out, endAt + end_of_directory::kDirectoryOffset, std::uint32_t(d.offset + moved));
    if (qsizetype(std::uint32_t(out.size())) != out.size())
        refuse(entry, "the package grows past what a zip without extensions holds");
    package = std::move(out);
}

} // namespace perechen
