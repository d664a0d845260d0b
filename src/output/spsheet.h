#pragma once

#include "output/frame.h"
#include "output/spdocument.h"

#include <QString>

#include <vector>

namespace perechen {

class SpreadsheetApplication;
class Worksheet;

// The СП's columns in millimetres (ГОСТ 2.106 form 1): Формат, Зона, Поз.,
// Обозначение, Наименование, Кол., Примечание.
inline const std::vector<double> kSpColumnsMm{6, 6, 8, 70, 63, 10, 22};

// One row of the СП's table on the drawing sheets.
struct SpLine {
    enum class Kind { Plain, SectionTitle, GroupTitle };
    QString format;
    QString position;
    QString designation;
    QString name;
    int quantity = 0; // 0: empty
    QString note;
    Kind kind = Kind::Plain;

    bool isEmpty() const
    {
        return format.isEmpty() && position.isEmpty() && designation.isEmpty() && name.isEmpty() && quantity == 0
            && note.isEmpty();
    }
    bool operator==(const SpLine &) const = default;
};
using SpLines = std::vector<SpLine>;

// How the texts of a column fit its box, as the pages paint them.
struct SpFits {
    TextFits designation;
    TextFits name;
    TextFits note;
};

// The table's rows under the spacer row, laid out for the drawing sheets:
// each section's title centred with an empty row before it (none at the top
// of a sheet) and after it; group titles; each entry on as many rows as its
// broken designation, name or notes take. Empty rows are put in where an
// entry would cross the end of a sheet (unless it is longer than a sheet)
// and where a title would end a sheet without the entry under it.
SpLines SpSheetLines(const std::vector<SpSection> &sections, const SpFits &fits,
                     int firstSheetRows = kFirstSheetListRows, int sheetRows = kFollowingSheetListRows);

// The СП on a fresh sheet: its table and, with `frame`, the frame, margin
// strip and title blocks (form 2, then 2а) with `record`, the change sheet on
// request, and the page set-up, as the list has them.
void DrawSp(Worksheet &sheet, const std::vector<SpSection> &sections, const TitleBlockRecord &record,
            SpreadsheetApplication &application, bool frame = true, bool changeSheet = false);

} // namespace perechen
