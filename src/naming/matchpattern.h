#pragma once

#include <QStringView>

namespace perechen {

// The one wildcard match of every classification table. The pattern covers
// the whole text, case-sensitively, one Unicode character at a time:
//   *      any run of characters, also none
//   ?      exactly one character
//   #      one digit 0 to 9
//   [set]  one character of the set; "A-Z" inside covers the codes between
//          its ends, a "-" first or last stands for itself
// Any other pattern character stands for itself, and so does a "[" that has
// no closing "]".
bool MatchesPattern(QStringView text, QStringView pattern);

} // namespace perechen
