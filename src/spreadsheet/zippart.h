#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <utility>
#include <vector>

namespace perechen {

// Where the text goes in the part's bytes decoded so far: an offset, or -1
// when they do not reach it yet. Throws ExportError when the part is not
// one the text may go into.
using InsertionPoint = std::function<qsizetype(QByteArrayView decoded)>;

// Inserts `text` into the deflated entry `entry` of the zip package held in
// `package`, at the offset `where` gives. Only the compressed blocks around
// that offset are made anew: the rest of the entry's compressed data is
// copied bit for bit, every other entry byte for byte. Throws ExportError,
// leaving `package` as it was, when the package or the entry is not one it
// can change.
void insertIntoZipEntry(QByteArray &package, const QByteArray &entry, const InsertionPoint &where,
                        QByteArrayView text);

// Every entry of the zip package `package`, by its name, with its bytes
// decoded (stored or deflated) and checked against its CRC, in the order of
// the central directory. Throws ExportError when the package or an entry is
// not one it can read.
std::vector<std::pair<QByteArray, QByteArray>> readZipEntries(const QByteArray &package);

} // namespace perechen
