#pragma once

#include "output/listrows.h"
#include "spreadsheet/cellrange.h"
#include "store/titleblockrecord.h"

#include <array>
#include <functional>
#include <vector>

namespace perechen {

class SpreadsheetApplication;
class Worksheet;
struct Font;

// The fifteen columns A to O of the drawing grid in millimetres: the margin
// strip (caption 5, field 7), then the frame's 185 mm cut at every line that
// the list or one of the title blocks draws. The list: zone C, designators
// D:E (20), names F:I (with the zone 110), quantity J:K (10), notes L:O (45).
// The first sheet's title block: 7, 10, 23 (E:F), 15, 10, 70 (I:J), 15 (K:L),
// 15 (M), 20 (N:O); the following sheets': the same to H, 110 (I:N), 10 (O).
inline constexpr std::array<double, 15> kDrawingGridMillimetres = {5, 7, 7, 10, 10, 13, 15, 10,
                                                                  65, 5, 5, 10, 15, 10, 10};
inline constexpr int kFramedDesignatorFirstColumn = 4; // D
inline constexpr int kFramedDesignatorLastColumn = 5;  // E
inline constexpr int kFramedNameFirstColumn = 6;       // F
inline constexpr int kFramedNameLastColumn = 9;        // I
inline constexpr int kFramedQuantityFirstColumn = 10;  // J
inline constexpr int kFramedQuantityLastColumn = 11;   // K
inline constexpr int kFramedNoteFirstColumn = 12;      // L
inline constexpr int kFramedNoteLastColumn = 15;       // O

// The width of a grid column in the sheet's character units: the one that
// prints each column edge to the nearest whole pixel of its place in
// millimetres (a column is a whole number of pixels wide in the spreadsheet).
double DrawingGridWidth(int column);
// The same for a grid of other columns, given in millimetres from column A.
double DrawingGridWidth(int column, const std::vector<double> &millimetres);
// The printed width in points of the grid columns first to last.
double DrawingGridPoints(int firstColumn, int lastColumn);

// Heights in millimetres: the frame is 287 high, its heading row 15, a row of
// a title block 5; the format line under the frame leaves a millimetre of the
// 5 below it free, so that a program that rounds heights to its own units
// still finds room for the page.
inline constexpr double kFrameHeightMm = 287;
inline constexpr double kFrameLeftMm = 20;
inline constexpr double kFrameTopMm = 5;
inline constexpr double kHeadingRowMm = 15;
inline constexpr double kTitleBlockRowMm = 5;
inline constexpr double kFormatLineMm = 4;
constexpr double millimetresToPoints(double mm) { return mm * 72.0 / 25.4; }

// Rows of the first drawing sheet: list rows 2 to 23 under the heading, the
// boxes and title block in 24 to 35, the format line in 36.
inline constexpr int kFirstSheetLastListRow = 23;
inline constexpr int kFirstSheetFormatLine = 36;
// A following sheet takes 34 rows; its block of 35 begins at the format line
// of the sheet before.
inline constexpr int kFollowingSheetRows = 34;
inline constexpr int kFollowingBlockRows = 35;
// List rows under the spacer row on the first sheet, and on a following one.
inline constexpr int kFirstSheetListRows = kFirstSheetLastListRow - 2;
inline constexpr int kFollowingSheetListRows = 29;

// The rows above name the sheets as they are laid out before the margin
// strip is drawn: the strip's boxes begin and end at the standard's
// millimetres, and a row in which one of them begins is split in two, its
// parts merged right of the strip (DrawMarginStrip). The functions below
// give the rows of the finished sheets.

// The first sheet row of drawing sheet `number` (from 1) on the finished
// sheets of a list.
int SheetFirstRow(int number);
// The finished row of row `laidOut` of the first sheet (1 to 36 as above).
int FirstSheetRow(int laidOut);
// The finished row of row `laidOut` of following sheet `number`, counted
// from 1 at its heading (1 to 34; 34 is its format line).
int FollowingSheetRow(int number, int laidOut);

// The margin strip along the frame's left edge (columns A and B) of one
// drawing sheet whose frame takes rows `frameTop` to `frameBottom`, 287 mm
// together: on the first sheet "Перв. примен." and "Справ. №" 60 mm each
// from the frame's top, on every sheet "Подп. и дата", "Инв. № дубл.",
// "Взам. инв. №", "Подп. и дата" and "Инв. № подл." (35, 25, 25, 35 and
// 25 mm) down to the frame's foot. A row in which a box's edge falls is
// split there, and the parts of each of its cells from column C to
// `lastColumn` merged, so that the sheet's other rows and boxes keep their
// heights. Answers the number of rows inserted. Rows are drawn after it
// has run: the split rows are not yet rounded to whole pixels.
int DrawMarginStrip(Worksheet &sheet, int frameTop, int frameBottom, bool firstSheet, const TitleBlockRecord &record,
                    int lastColumn = 15);

// Answers whether a text fits into its box on the drawing sheet.
using TextFits = std::function<bool(const QString &)>;

// Whether a one-line text in `font` fits `room` points, as the pages paint it:
// told from the characters' widths where that is sure, else measured.
TextFits TextFitsRoom(const Font &font, double room);

// The parts of a text that a line of the list never breaks: its words,
// except that a document designation stays whole ("ГОСТ Р 52733-2007",
// "ОЖ0.464.214 ТУ").
QStringList UnbrokenParts(const QString &text);

// The list rows laid out for the drawing sheets. A name or note that does
// not fit its box is broken at blanks and goes on in the same column of the
// entry's next rows (taking more rows where the designators do not fill
// enough), never inside a document designation (UnbrokenParts); a single
// word too wide for its box stays whole. Then empty rows
// are put in where an entry, with its continuation rows, would cross the end
// of a sheet (unless it is longer than a sheet) and where a group title would
// end a sheet: the title goes to the next sheet with its first entry.
// `firstSheetRows` and `sheetRows` count the list rows under the spacer row
// of the first sheet and of a following one.
ListSheetRows FramedRows(const ListSheetRows &rows, const TextFits &nameFits, const TextFits &noteFits,
                         int firstSheetRows = kFirstSheetListRows, int sheetRows = kFollowingSheetListRows);

// A text broken at blanks into lines that fit; a word too wide stays whole.
QStringList BrokenText(const QString &text, const TextFits &fits);

// A document other than the list on the same frame (the СП, the ВП): it has laid out
// its own rows, as many drawing sheets as `sheets` says, and `drawTable` puts
// its table on the finished frame (every sheet, title block and page set-up
// drawn, `lastRow` the frame's last row) before the preview opens.
struct FramedTable {
    int sheets = 1;
    std::function<void(Worksheet &sheet, int sheetCount, int lastRow)> drawTable;
};

// A text of a title block set in its box: the size, whether it is broken
// onto the box's lines, and whether it fits at all.
struct FittedTitleText {
    QString code; // the field's column code ("FIRM")
    CellRange box; // on the first sheet as laid out (FirstSheetRow gives the finished rows)
    double points = 10;
    bool wrap = false;
    bool shrink = false; // set below the smallest size to fit its one line, to no less than 60 per cent of it
    bool fits = true;
};

// Every filled text of the first sheet's title block, its additional boxes
// and its margin strip, and the designation of the following sheets (box
// I:N), set so that it stays inside its box: at its own size when it fits,
// else smaller, down to the standard's smallest (capital letters 2.5 mm
// high), else broken onto the box's lines where the box has room for
// several, each line at most as wide as the box, else set smaller still to
// fit its line where that takes no less than 60 per cent of the smallest
// size, as far as the ESKD templates narrow a text (a workbook has no
// narrowed type); what still does not fit is marked, set at the
// smallest size and cut off at the box's edges.
// `font` is the sheets' font.
std::vector<FittedTitleText> FitTitleBlock(const TitleBlockRecord &record, const Font &font);

// Turns the list into framed A4 drawing sheets: the drawing grid of fifteen
// columns, the first sheet with its margin boxes and title block, the
// following sheets, the sheet count, the page set-up with a page break after
// each sheet, so that every sheet prints as one page, and the print preview,
// which returns when the user closes it. Every length is the standard
// form's, printed at 100 per cent: the frame 20 mm from the paper's left
// edge and 5 mm from the others, 185 x 287 mm, the list rows of a sheet
// filling it down to the title block. With `changeSheet` the change
// registration sheet ends the document and is counted with the others.
// With `table`, the frame is drawn for that document instead of the list.
void DrawFrame(Worksheet &sheet, const TitleBlockRecord &record, SpreadsheetApplication &application,
               bool changeSheet = false, const FramedTable *table = nullptr);

// The first sheet on the widened grid: rows 24 to 36 inserted and filled.
void DrawFirstSheet(Worksheet &sheet, const TitleBlockRecord &record);

// One following sheet on `block`, 35 rows from the format line of the sheet
// before; five rows are inserted into it.
// `designationPoints`: the size of the designation (FitTitleBlock).
void DrawFollowingSheet(int number, Worksheet &sheet, const CellRange &block, const TitleBlockRecord &record,
                        double designationPoints = 20);

// The change registration sheet on the rows from `top` (the format line of
// the sheet before) on: its table and its short title block.
void DrawChangeSheet(int number, Worksheet &sheet, int top, const TitleBlockRecord &record,
                     double designationPoints = 20);

} // namespace perechen
