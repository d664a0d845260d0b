#pragma once

// The parts of a worksheet that its two halves share: the sheet's data
// (worksheet.cpp: cells, rows, merges, copying and sorting) and its formats
// (sheetformats.cpp: the table of formats and every change of them).
// Private to the spreadsheet room.

#include "spreadsheet/rowbuffer.h"
#include "spreadsheet/sheeterror.h"
#include "spreadsheet/worksheet.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace perechen {
namespace sheetdata {

constexpr std::uint32_t kInherit = std::numeric_limits<std::uint32_t>::max();

struct Cell {
    CellValue value;
    std::uint32_t format = kInherit;
    std::vector<SubscriptRun> subscripts;
};

// A merge kept in its top row: columns left..right, rows this one and the
// rowCount - 1 below it. Being part of the row, it moves with it for free.
struct RowMerge {
    int left = 1;
    int right = 1;
    int rowCount = 1;
};

struct Row {
    double height = -1; // negative: the sheet's default
    std::uint32_t format = kInherit;
    bool pageBreak = false; // a manual break before this row
    std::vector<Cell> cells;
    std::vector<RowMerge> merges;
};

[[noreturn]] inline void fail(const std::string &what)
{
    throw SheetError(what);
}

inline void checkCell(int row, int column)
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        fail("cell R" + std::to_string(row) + "C" + std::to_string(column) + " is not on the sheet");
}

inline void checkRange(const CellRange &r)
{
    if (!r.isValid())
        fail("range R" + std::to_string(r.top) + "C" + std::to_string(r.left) + ":R"
             + std::to_string(r.bottom) + "C" + std::to_string(r.right) + " is not on the sheet");
}

inline void checkRows(int row, int count)
{
    if (count < 1 || row < 1 || row > kMaxRows || count > kMaxRows - row + 1)
        fail("rows " + std::to_string(row) + " (+" + std::to_string(count) + ") are not on the sheet");
}

inline void checkColumns(int column, int count)
{
    if (count < 1 || column < 1 || column > kMaxColumns || count > kMaxColumns - column + 1)
        fail("columns " + std::to_string(column) + " (+" + std::to_string(count)
             + ") are not on the sheet");
}

} // namespace sheetdata

// The formats of a sheet, each kept once and known by its number: cells,
// rows and columns hold the number. References stay valid as formats are
// added (format() hands them out).
class FormatStore {
public:
    // The number of `f`, added when new.
    std::uint32_t intern(const CellFormat &f);
    const CellFormat &operator[](std::uint32_t id) const { return mFormats[id]; }
    const CellFormat &at(std::uint32_t id) const { return mFormats.at(id); }
    std::size_t size() const { return mFormats.size(); }

private:
    std::deque<CellFormat> mFormats;
    QHash<CellFormat, std::uint32_t> mIndex;
};

using namespace sheetdata;

struct Worksheet::Data {
    QString name;
    GapBuffer<Row> rows;
    std::vector<std::uint32_t> columnFormats; // index column - 1
    std::vector<double> columnWidths;         // negative: default
    FormatStore formats;
    std::uint32_t sheetFormat = 0;
    double defaultHeight = kDefaultRowHeight;
    int maxMergeRows = 1; // tallest merge ever made: how far up a merge may reach
    WindowSettings window;
    PageSetup page;

    int rowCount() const { return int(rows.size()); }
    const Row *row(int r) const { return r <= rowCount() ? &rows[size_t(r - 1)] : nullptr; }
    Row &ensureRow(int r)
    {
        if (r > rowCount())
            rows.resize(size_t(r));
        return rows[size_t(r - 1)];
    }
    const Cell *cell(int r, int c) const
    {
        const Row *rw = row(r);
        return rw && c <= int(rw->cells.size()) ? &rw->cells[size_t(c - 1)] : nullptr;
    }
    Cell &ensureCell(int r, int c)
    {
        Row &rw = ensureRow(r);
        if (c > int(rw.cells.size()))
            rw.cells.resize(size_t(c));
        return rw.cells[size_t(c - 1)];
    }
    std::uint32_t columnFormat(int c) const
    {
        return c <= int(columnFormats.size()) ? columnFormats[size_t(c - 1)] : kInherit;
    }
    // A cell without a format of its own shows its row's, else its column's,
    // else the sheet's.
    std::uint32_t inheritedFormat(const Row *rw, int c) const
    {
        if (rw && rw->format != kInherit)
            return rw->format;
        if (const std::uint32_t f = columnFormat(c); f != kInherit)
            return f;
        return sheetFormat;
    }
    std::uint32_t effectiveFormat(int r, int c) const
    {
        const Row *rw = row(r);
        if (rw && c <= int(rw->cells.size()) && rw->cells[size_t(c - 1)].format != kInherit)
            return rw->cells[size_t(c - 1)].format;
        return inheritedFormat(rw, c);
    }

    // The merge (anchor row, index in that row) that covers the cell.
    std::optional<std::pair<int, size_t>> findMerge(int r, int c) const
    {
        const int lowest = std::max(1, r - maxMergeRows + 1);
        for (int a = std::min(r, rowCount()); a >= lowest; --a) {
            const Row &rw = rows[size_t(a - 1)];
            for (size_t i = 0; i < rw.merges.size(); ++i) {
                const RowMerge &m = rw.merges[i];
                if (c >= m.left && c <= m.right && a + m.rowCount - 1 >= r)
                    return std::make_pair(a, i);
            }
        }
        return std::nullopt;
    }

    // Merges that meet the range, as ranges, each once.
    std::vector<CellRange> mergesMeeting(const CellRange &range) const
    {
        std::vector<CellRange> found;
        const int first = std::max(1, range.top - maxMergeRows + 1);
        const int last = std::min(range.bottom, rowCount());
        for (int a = first; a <= last; ++a) {
            for (const RowMerge &m : rows[size_t(a - 1)].merges) {
                const CellRange mr{a, m.left, a + m.rowCount - 1, m.right};
                if (mr.intersects(range))
                    found.push_back(mr);
            }
        }
        return found;
    }

    void removeMerge(const CellRange &m)
    {
        auto &ms = rows[size_t(m.top - 1)].merges;
        ms.erase(std::remove_if(ms.begin(), ms.end(),
                                [&](const RowMerge &x) { return x.left == m.left && x.right == m.right; }),
                 ms.end());
    }

    void addMerge(const CellRange &m)
    {
        auto &ms = ensureRow(m.top).merges;
        ms.push_back({m.left, m.right, m.rowCount()});
        std::sort(ms.begin(), ms.end(), [](const RowMerge &a, const RowMerge &b) { return a.left < b.left; });
        maxMergeRows = std::max(maxMergeRows, m.rowCount());
    }

    // The materialised part of a range: rows and columns past the last one
    // that exists hold nothing and need no visit.
    int lastRowIn(const CellRange &range) const { return std::min(range.bottom, rowCount()); }

    void shiftPrintAreaRows(int at, int delta)
    {
        if (page.printArea && !page.printArea->isWholeColumns())
            shiftSpan(page.printArea->top, page.printArea->bottom, at, delta, kMaxRows);
    }

    void shiftPrintAreaColumns(int at, int delta)
    {
        if (page.printArea && !page.printArea->isWholeRows())
            shiftSpan(page.printArea->left, page.printArea->right, at, delta, kMaxColumns);
    }

    // Moves a span of rows or columns as inserting (delta > 0) or deleting
    // (delta < 0) at `at` moves them; deleted lines leave the span smaller.
    static void shiftSpan(int &first, int &last, int at, int delta, int max)
    {
        if (delta > 0) {
            if (first >= at)
                first = std::min(max, first + delta);
            if (last >= at)
                last = std::min(max, last + delta);
            return;
        }
        const int gone = -delta;
        auto moved = [&](int v) { return v >= at + gone ? v - gone : (v >= at ? at : v); };
        const bool lastDeleted = last >= at && last < at + gone;
        first = moved(first);
        last = std::max(first, moved(last) - (lastDeleted ? 1 : 0));
    }
};

} // namespace perechen
