#pragma once

#include "common/cp1251table.h"

#include <string>
#include <string_view>

namespace perechen::design {

// Windows-1251 <-> UTF-8 for sch-host and the connector: texts from outside
// the design (command line, window, file paths) and the fields of UTF-8
// designs. Free of Qt, so the connector does not drag Qt into C programs; the
// table is the one the Qt side uses too (common/cp1251table.h).

using perechen::kCp1251Undefined;

std::string utf8FromCp1251(std::string_view cp1251);

// False when a character has no Windows-1251 byte (or the UTF-8 is broken);
// *bad then names the first such character.
bool cp1251FromUtf8(std::string_view utf8, std::string &out, std::string *bad = nullptr);

// Like cp1251FromUtf8, but writes '?' for what cannot be held.
std::string cp1251FromUtf8Lossy(std::string_view utf8);

// Like cp1251FromUtf8, but writes what cannot be held in a readable form:
// "<U+2126>" for the character U+2126, "<?>" for a broken UTF-8 sequence.
// Answers false when it had to.
bool cp1251FromUtf8Readable(std::string_view utf8, std::string &out);

// A UTF-8 text as the connector's records hold it: Windows-1251, with a
// readable stand-in (and *lossy set) for what the code page lacks.
std::string toCp1251(const std::string &utf8, bool *lossy);
// A record's Windows-1251 text in UTF-8; false for the byte the code page
// leaves undefined.
bool fromCp1251(std::string_view cp1251, std::string &utf8);

// The next code point of a UTF-8 text from i, or -1 for a broken sequence.
long nextUtf8CodePoint(std::string_view utf8, std::size_t &i);

} // namespace perechen::design
