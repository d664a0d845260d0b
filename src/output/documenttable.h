#pragma once

#include "output/documentgrid.h"
#include "spreadsheet/cellformat.h"
#include "spreadsheet/cellrange.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace perechen {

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
    // merged into the table's columns, lines thin around and between the
    // columns, hairlines between the rows under the heading, the headings
    // written.
    void block(int heading, int last);
    void line(int row, const TableLine &line);

private:
    CellRange span(int row, std::size_t k) const { return {row, mSpans[k].first, row, mSpans[k].last}; }

    Worksheet &mSheet;
    std::vector<DocumentGrid::Span> mSpans;
    std::vector<TableColumn> mColumns;
};

} // namespace perechen
