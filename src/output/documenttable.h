#pragma once

#include "output/documentgrid.h"
#include "output/frame.h"
#include "spreadsheet/cellformat.h"
#include "spreadsheet/cellrange.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace perechen {

class SpreadsheetApplication;
class Worksheet;

// One column of a document's table (the СП's, the ВП's): its heading and how
// its cells are set.
struct TableColumn {
    QString heading;
    double headingPoints = 10;
    bool turnedHeading = false; // narrow columns have their heading turned
    HAlign align = HAlign::Left;
    bool shrink = false;  // designator ranges shrink to their box
    bool number = false;  // a quantity: written as a number
};

// One row of the table: a text a column (an empty list for an empty row); a
// title centred in `titleColumn`, underlined for a section's title.
struct TableLine {
    QStringList texts;
    int titleColumn = -1; // -1: no title
    bool underlined = false;
};

// Writes a document's table onto a sheet whose grid gives each column the
// sheet columns `spans`.
class TableWriter {
public:
    TableWriter(Worksheet &sheet, std::vector<DocumentGrid::Span> spans, std::vector<TableColumn> columns);

    // The rows of one drawing sheet's table, `heading` to `last`: each row
    // merged into the table's columns, main lines around and between the
    // columns and under the heading, thin lines between the rows, the headings
    // written.
    // `rowLast` gives the last sheet row of the line that begins at a row:
    // a row the margin strip split is one line of two rows.
    void block(int heading, int last, const std::function<int(int row)> &rowLast = {});
    void line(int row, const TableLine &line);

private:
    CellRange span(int row, std::size_t k) const { return {row, mSpans[k].first, row, mSpans[k].last}; }

    Worksheet &mSheet;
    std::vector<DocumentGrid::Span> mSpans;
    std::vector<TableColumn> mColumns;
};

using TableLines = std::vector<TableLine>;

// A document's form: its table's columns in millimetres and as written, and
// its paper: A4 upright, or A3 across for a table wider than the frame.
struct DocumentForm {
    std::vector<double> millimetres;
    std::vector<TableColumn> columns;
    bool a3Landscape = false;
};

// How the texts of table column k fit its box, as the pages paint them.
using ColumnFits = std::function<TextFits(int column)>;
// The table's rows laid out for sheets of `firstSheetRows`, then
// `sheetRows` rows under the heading (the first sheet's spacer row left out).
using LinesFor = std::function<TableLines(const ColumnFits &fits, int firstSheetRows, int sheetRows)>;

// A document's table on a fresh sheet: with `frame`, on the list's frame,
// margin strip and title blocks (`record`), with its own columns cut into the
// frame's grid, the change sheet on request and the page set up for the
// form's paper; without, one run of rows with no lines.
void DrawDocumentTable(Worksheet &sheet, const DocumentForm &form, const LinesFor &lines,
                       const TitleBlockRecord &record, SpreadsheetApplication &application, bool frame,
                       bool changeSheet);

} // namespace perechen
