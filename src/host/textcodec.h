#pragma once

#include <string>
#include <string_view>

namespace perechen::host {

// Windows-1251 <-> UTF-8 for the few places where sch-host meets text from
// outside the design (command line, window, file paths). The design itself is
// kept in its own bytes. The schematic library has a QString codec of its own;
// this one stays free of Qt so the connector does not drag Qt into C programs.

// The byte that Windows-1251 leaves undefined.
inline constexpr unsigned char kCp1251Undefined = 0x98;

std::string utf8FromCp1251(std::string_view cp1251);

// False when a character has no Windows-1251 byte (or the UTF-8 is broken);
// *bad then names the first such character.
bool cp1251FromUtf8(std::string_view utf8, std::string &out, std::string *bad = nullptr);

// Like cp1251FromUtf8, but writes '?' for what cannot be held.
std::string cp1251FromUtf8Lossy(std::string_view utf8);

} // namespace perechen::host
