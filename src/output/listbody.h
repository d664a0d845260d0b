#pragma once

#include "common/messageseam.h"
#include "output/findings.h"
#include "output/groupstages.h"
#include "output/listrows.h"

#include <QString>

#include <vector>

namespace perechen {

class DbxConversation;
class DbxLibrary;
class Worksheet;

// Sheet rows and columns of the list before the frame widens it.
inline constexpr int kListHeadingRow = 1;
inline constexpr int kListFirstRow = 3; // row 2 is the spacer under the heading
inline constexpr int kListDesignatorColumn = 2;
inline constexpr int kListNameColumn = 3;
inline constexpr int kListQuantityColumn = 4;
inline constexpr int kListNoteColumn = 5;
// A walk down the list ends at the first row from which this many rows are empty.
inline constexpr int kListEndEmptyRows = 31;

// One component that qualifies for the list, as read from the design.
struct ListComponent {
    QString designator;
    QString name;
    QString note;
    // For the list of bought items (ВП): the document the name ends in
    // (`Docum`), and the fields "Поставщик" and "Код продукции".
    QString document = {};
    QString supplier = {};
    QString productCode = {};
    // "Подбирают при регулировании": printed "R1*", an entry of its own.
    bool adjusted = false;
    // The class word and group title its fields gave ("Резистор {Резисторы}").
    GroupClassTitle groupTitle = {};
    // Not fitted ("DNP"): an entry apart from fitted parts of its name.
    bool notFitted = false;
};

// The note of a part that is not fitted.
inline const QString kNotFittedNote = QStringLiteral("Не устанавливать");

// Walks the design over an open conversation and gives the components that
// belong in the list, in the design's order, with their composed names. When
// `findings` is given, every component left out is reported with the rule
// that left it out, and so are names holding "?" and naming attributes the
// connector could not hold.
// Parts not fitted are listed with kNotFittedNote, or left out with
// `omitNotFitted` (`--dnp omit`). With `leftOutOnly` the findings are only
// those of the parts left out.
std::vector<ListComponent> ReadListComponents(DbxConversation &conversation, Findings *findings = nullptr,
                                              bool omitNotFitted = false, bool leftOutOnly = false);

// Orders the components by designator prefix, then by number, both
// ascending; components with equal prefix and number keep their order.
void SortListComponents(std::vector<ListComponent> &components);

// The list rows of the sorted components with neighbours of equal name
// joined into entries: designators two to a row, each followed by ", "
// except the entry's last, and the quantity in the first row. The notes of
// all but the first component of an entry are dropped.
ListSheetRows PairedRows(const std::vector<ListComponent> &components);

// Clears the sheet and gives every row the list's base format; row 1 is
// made the heading row (height 45, 12 pt).
void PrepareSheet(Worksheet &sheet);
// The font every text of the list is set in.
QString ListFontName();
// The drawing font of ГОСТ 2.304 (type Б, sloped) that the option
// "Шрифт ГОСТ 2.304" prints every text in: Debian's fonts-osifont.
inline const QString kDrawingFontName = QStringLiteral("osifont");
// Sets every text of the sheet in the drawing font, sloped as the list's
// texts are (the font is upright; the painter and the spreadsheet slope it);
// sizes stay.
void UseDrawingFont(Worksheet &sheet);
// Lowers each size of the sheet to the nearest of ГОСТ 2.304's heights of
// capital letters (2.5, 3.5, 5, 7 mm) below it in the sheet's font; a size
// below the smallest stays (the title blocks set such sizes to fit).
void UseDrawingFontHeights(Worksheet &sheet);
// Column widths and alignments of the list, and the five headings of row 1.
void WriteListHeading(Worksheet &sheet);
// Inserts `count` empty list rows at `row`, formatted as list rows; the rows
// there move down.
void InsertListRows(int row, int count, Worksheet &sheet);
inline void InsertListRow(int row, Worksheet &sheet) { InsertListRows(row, 1, sheet); }

// How many components the list body took from the design and how many it
// left out (each of those has its finding; KiCad's power symbols and flags
// are no parts and count as neither).
struct ListCounts {
    bool read = false; // the design was read; otherwise the counts say nothing
    int listed = 0;
    int leftOut = 0;
    // Group titles the design's own fields give, for TitleGroups.
    GroupClassTitles groupTitles = {};
    // The designators left out without the designer asking (LeftOutUnasked).
    QStringList leftOutUnasked = {};
};

// Opens the conversation for a walk over the design, on `variant` when one
// is named; when the design or the variant cannot be reached, shows
// "Orvik: " and the status and answers false, the conversation closed.
bool OpenListConversation(DbxConversation &conversation, const QString &variant, MessageSeam &messages);

// Reads the design through its own DBX conversation and writes the sorted,
// paired list under a fresh heading. When the design cannot be reached it
// shows "Orvik: " and the status, and leaves the sheet as it was. The
// conversation is closed however the stage ends. What the list leaves out
// goes to `findings` when given (see ReadListComponents), and the counts to
// `counts`. A `variant` named lists that design variant of the design
// (DbxUseVariant); one the editor refuses is shown as "Orvik: " and the
// status too, the sheet left as it was.
void WriteListBody(Worksheet &sheet, const DbxLibrary &dbx, MessageSeam &messages, Findings *findings = nullptr,
                   ListCounts *counts = nullptr, const QString &variant = {}, bool omitNotFitted = false);

// The list rows from row 3 down to the last one before the list's end (see
// kListEndEmptyRows); empty rows inside the list are kept.
ListSheetRows ReadListRows(const Worksheet &sheet);
// Puts `rows` in place of the list rows that ReadListRows gave (`oldCount`
// of them), inserting or deleting list rows as the new count needs. Names
// are written without blanks at their ends or two blanks in a row.
void WriteListRows(Worksheet &sheet, std::size_t oldCount, const ListSheetRows &rows);

} // namespace perechen
