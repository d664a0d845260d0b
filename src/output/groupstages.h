#pragma once

#include "output/listrows.h"

#include <QString>

#include <vector>

namespace perechen {

class Worksheet;

// A class word and its group title that the design's own fields give
// (`Тип` "Светодиод {Светодиоды}"), tried before the class table.
struct GroupClassTitle {
    QString word;
    QString title;
    bool operator==(const GroupClassTitle &) const = default;
};
using GroupClassTitles = std::vector<GroupClassTitle>;

// The class word of the first row of the class table that occurs in the
// name (case-sensitive), or an empty text.
QString GroupClassWord(const QString &name, const GroupClassTitles &design = {});

// The group title of that same row of the class table, or an empty text.
QString GroupTitle(const QString &name, const GroupClassTitles &design = {});

// The list with an empty row wherever the designator prefix changes from
// one entry to the next. The prefix of a row is that of its first
// designator. An entry whose designators span two prefixes is never torn: a
// continuation row is not separated from the row above it.
ListSheetRows SeparatedRows(const ListSheetRows &rows);

// The list with a centred title row before each run of entries of one class
// (by GroupClassWord), and the class word removed from the names below the
// title. The list is taken to follow an empty row, so the first entry is
// titled when its class is in the table.
ListSheetRows TitledRows(const ListSheetRows &rows, const GroupClassTitles &design = {});

// The two stages on the sheet's list.
void SeparateGroups(Worksheet &sheet);
void TitleGroups(Worksheet &sheet, const GroupClassTitles &design = {});

} // namespace perechen
