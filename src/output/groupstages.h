#pragma once

#include "output/listrows.h"

#include <QString>

namespace perechen {

class Worksheet;

// The class word of the first row of the class table that occurs in the
// name (case-sensitive), or an empty text.
QString GroupClassWord(const QString &name);

// The group title of that same row of the class table, or an empty text.
QString GroupTitle(const QString &name);

// The list with an empty row wherever the designator prefix changes from
// one entry to the next. The prefix of a row is that of its first
// designator. An entry whose designators span two prefixes is never torn: a
// continuation row is not separated from the row above it.
ListSheetRows SeparatedRows(const ListSheetRows &rows);

// The list with a centred title row before each run of entries of one class
// (by GroupClassWord), and the class word removed from the names below the
// title. The list is taken to follow an empty row, so the first entry is
// titled when its class is in the table.
ListSheetRows TitledRows(const ListSheetRows &rows);

// The two stages on the sheet's list.
void SeparateGroups(Worksheet &sheet);
void TitleGroups(Worksheet &sheet);

} // namespace perechen
