#pragma once

#include <QString>
#include <QStringView>

namespace perechen {

// Rewrites a Value attribute into list notation: Russian unit words chosen by
// the first letter of the designator (R, C, L), "±" before the tolerance,
// comma as decimal mark, asterisks removed. No trimming: the caller's naming
// base is trimmed and its double blanks collapsed once.
QString NormalizeValue(QString refDes, QString value);

// All that NormalizeValue takes from the designator: its first letter when
// that is R, C or L, otherwise a null character.
QChar ValueUnitLetter(QStringView refDes);

// Replaces (or adds) the tolerance of a stored Value text; `tolerance` comes
// without the "±" sign ("5%", "0,1%").
QString SetValueTolerance(QString value, QString tolerance);

} // namespace perechen
