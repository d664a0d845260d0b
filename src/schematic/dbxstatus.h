#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace perechen {

// The English text of a DBX status, as the program's messages show it after
// the operation's prefix: "Status: OK" for 0, the table's text for a known
// failure, "Status: " and the decimal code for anything else.
QString DbxStatusText(std::int32_t status);

// A fixed-width text as it arrives in a DBX record: everything from the first
// NUL on is dropped, then the blanks around the rest.
QString TrimFixedText(QStringView text);

// The same for a raw record field of `width` bytes in Windows-1251; the field
// need not hold a NUL, nothing past `width` is read.
QString TrimFixedText(const char *field, std::size_t width);

// The bytes of such a field that TrimFixedText decodes: a blank is one byte
// in Windows-1251, so they compare as the decoded text does with ASCII.
std::string_view FixedTextBytes(const char *field, std::size_t width);

} // namespace perechen
