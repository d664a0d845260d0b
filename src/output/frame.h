#pragma once

#include "spreadsheet/cellrange.h"
#include "store/titleblockrecord.h"

#include <array>

namespace perechen {

class SpreadsheetApplication;
class Worksheet;

// The widths of the fifteen columns A to O of the drawing grid, in
// characters, and the columns that a list row's name and note boxes span.
inline constexpr std::array<double, 15> kDrawingGridWidths = {2, 3, 3, 3, 1, 4, 6, 7, 4.8, 7, 28.4, 7, 5, 4.2, 4.8};
inline constexpr int kFramedNameFirstColumn = 7;  // G
inline constexpr int kFramedNameLastColumn = 11;  // K
inline constexpr int kFramedNoteFirstColumn = 13; // M
inline constexpr int kFramedNoteLastColumn = 15;  // O

// Rows of the first drawing sheet: list rows 2 to 23 under the heading, the
// boxes and title block in 24 to 35, the format line in 36.
inline constexpr int kFirstSheetLastListRow = 23;
inline constexpr int kFirstSheetFormatLine = 36;
// A following sheet takes 34 rows; its block of 35 begins at the format line
// of the sheet before.
inline constexpr int kFollowingSheetRows = 34;
inline constexpr int kFollowingBlockRows = 35;

// The first sheet row of drawing sheet `number` (from 1).
inline int SheetFirstRow(int number)
{
    return number <= 1 ? 1 : kFirstSheetFormatLine + 1 + kFollowingSheetRows * (number - 2);
}

// Turns the list into framed A4 drawing sheets: the drawing grid of fifteen
// columns, the first sheet with its margin boxes and title block, the
// following sheets, the sheet count, the page set-up with a page break after
// each sheet, so that every sheet prints as one page, and the print preview,
// which returns when the user closes it.
void DrawFrame(Worksheet &sheet, const TitleBlockRecord &record, SpreadsheetApplication &application);

// The first sheet on the widened grid: rows 24 to 36 inserted and filled.
void DrawFirstSheet(Worksheet &sheet, const TitleBlockRecord &record);

// One following sheet on `block`, 35 rows from the format line of the sheet
// before; five rows are inserted into it.
void DrawFollowingSheet(int number, Worksheet &sheet, const CellRange &block, const TitleBlockRecord &record);

} // namespace perechen
