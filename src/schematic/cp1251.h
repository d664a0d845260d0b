#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>

namespace perechen {

// Windows-1251 for QString. Qt builds without ICU have no codec for it; the
// table is the program's one table in common/cp1251table.h.

// Every byte decodes to one character; 0x98, unassigned in the code page,
// decodes to U+0098 as Windows itself does, so decoding never loses a byte
// and re-encoding gives the same bytes back.
QString DecodeCp1251(QByteArrayView bytes);
QString DecodeCp1251(const char *bytes, std::size_t size);

struct Cp1251Encoding {
    QByteArray bytes;            // one byte per character; '?' where one could not be held
    QList<char32_t> unmappable;  // the characters written as '?', in text order
    bool ok() const { return unmappable.isEmpty(); }
};

// A character outside the code page (also a lone surrogate) becomes '?' and is
// reported, so callers can refuse a value instead of writing a changed one.
Cp1251Encoding EncodeCp1251(QStringView text);

} // namespace perechen
