#pragma once

#include <QString>

namespace perechen {

// The sheet's size is the one of the spreadsheet programs the sheets are
// opened in; a row or column beyond it cannot be addressed.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// A rectangle of cells, rows and columns counting from 1 as in A1 notation.
// Whole rows span columns 1..kMaxColumns, whole columns rows 1..kMaxRows.
struct CellRange {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    static CellRange cell(int row, int column) { return {row, column, row, column}; }
    static CellRange rows(int first, int last) { return {first, 1, last, kMaxColumns}; }
    static CellRange columns(int first, int last) { return {1, first, kMaxRows, last}; }
    static CellRange all() { return {1, 1, kMaxRows, kMaxColumns}; }

    // "A1", "C2:O2", "$A:$O", "A:B", "24:36", "D3". Throws SheetError on text
    // that is no address.
    static CellRange parse(const QString &a1);

    // An address taken relative to this range's top left cell, as a block of
    // rows addresses "C2:O2" inside itself: parse(a1) moved by top-1, left-1.
    CellRange relative(const QString &a1) const;
    CellRange offset(int rows, int columns) const
    {
        return {top + rows, left + columns, bottom + rows, right + columns};
    }

    int rowCount() const { return bottom - top + 1; }
    int columnCount() const { return right - left + 1; }
    bool isSingleCell() const { return top == bottom && left == right; }
    bool isWholeRows() const { return left == 1 && right == kMaxColumns; }
    bool isWholeColumns() const { return top == 1 && bottom == kMaxRows; }
    bool contains(int row, int column) const
    {
        return row >= top && row <= bottom && column >= left && column <= right;
    }
    bool contains(const CellRange &o) const
    {
        return o.top >= top && o.bottom <= bottom && o.left >= left && o.right <= right;
    }
    bool intersects(const CellRange &o) const
    {
        return o.top <= bottom && o.bottom >= top && o.left <= right && o.right >= left;
    }
    // True when every row and column lies on the sheet.
    bool isValid() const
    {
        return top >= 1 && left >= 1 && top <= bottom && left <= right && bottom <= kMaxRows
            && right <= kMaxColumns;
    }
    QString toA1() const;

    friend bool operator==(const CellRange &, const CellRange &) = default;
};

// "A", "Z", "AA" for 1, 26, 27.
QString columnName(int column);

} // namespace perechen
