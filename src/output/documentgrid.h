#pragma once

#include <functional>
#include <vector>

namespace perechen {

class Worksheet;

// The drawing grid of a document whose table has columns of its own (the
// СП's 6, 6, 8, 70, 63, 10 and 22 mm): the frame's grid cut again at every
// line of the table that the frame's grid lacks. The frame, its title blocks
// and margin strip are drawn on the frame's own grid first; the grid is then
// cut, each cut box of the frame merged whole again.
struct DocumentGrid {
    std::vector<double> millimetres; // every sheet column from A, the margin strip included
    // The sheet columns of each table column.
    struct Span {
        int first = 0;
        int last = 0;
    };
    std::vector<Span> table;
};

// The grid for a table of `tableMillimetres` (185 mm in all) on the frame.
DocumentGrid MakeDocumentGrid(const std::vector<double> &tableMillimetres);

// Cuts the framed sheet's columns into `grid`: a column is inserted at every
// cut the frame's grid lacks, and on every row up to `lastRow` that is no
// table row the box it cuts is merged whole again, so that the title blocks,
// captions and change sheet keep their lines. Table rows are left unmerged
// from column C on, for the document to merge its own columns. The column
// widths are set to the grid's millimetres.
void ApplyDocumentGrid(Worksheet &sheet, const DocumentGrid &grid, const std::function<bool(int row)> &isTableRow,
                       int lastRow);

} // namespace perechen
