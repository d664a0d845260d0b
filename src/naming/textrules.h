#pragma once

#include <QString>

namespace perechen {

// Text rules shared by every module. A blank is the space character only:
// tabs, no-break spaces and line feeds are text like any other.

// Removes leading and trailing blanks.
QString trimBlanks(const QString &text);

// Replaces every occurrence of `from`, case-sensitively, left to right and
// non-overlapping; inserted text is not scanned again. An empty `from`
// changes nothing.
QString replaceEvery(const QString &text, const QString &from, const QString &to);

// Ordinal, case-sensitive comparison by Unicode code point (<0, 0, >0).
// Unlike QString::compare it also orders characters beyond the BMP after
// U+E000..U+FFFF, as their code points say.
int compareOrdinal(const QString &a, const QString &b);

// Turns the decimal points of a text into commas, word by word (words are
// separated by blanks): a word holding a Latin letter is a maker's order
// code ("LM2596S-5.0", "AMS1117-3.3") and keeps its points, since the buyer
// orders it as written.
QString DecimalCommas(const QString &text);

} // namespace perechen
