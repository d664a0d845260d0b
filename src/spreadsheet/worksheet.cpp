#include "spreadsheet/worksheet.h"

#include "spreadsheet/sheetdata.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <string>

namespace perechen {
namespace {

QString formatNumber(double v, const QString &code)
{
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0) {
        if (std::abs(v) < 1e11 && v == std::floor(v))
            return QString::number(qint64(v));
        return QString::number(v, 'g', 10).replace(u'.', u',');
    }
    // Fixed codes such as "0" and "0.00": the digits after the mark.
    const qsizetype dot = code.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(code.size() - dot - 1);
    if (decimals == 0)
        return QString::number(std::round(v), 'f', 0);
    return QString::number(v, 'f', decimals).replace(u'.', u',');
}

// How a sort key compares: numbers, then texts, then empty cells.
int keyClass(const CellValue &v)
{
    return v.isNumber() ? 0 : v.isText() ? 1 : 2;
}

int compareKey(const CellValue &a, const CellValue &b, bool ascending)
{
    const int ca = keyClass(a);
    const int cb = keyClass(b);
    if (ca == 2 || cb == 2) // empty cells last in either order
        return ca == cb ? 0 : (ca == 2 ? 1 : -1);
    int c = 0;
    if (ca != cb)
        c = ca < cb ? -1 : 1;
    else if (ca == 0)
        c = a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
    else
        c = QString::compare(a.text(), b.text(), Qt::CaseInsensitive);
    return ascending ? c : -c;
}

} // namespace

CellValue::CellValue(const QString &text)
{
    if (!text.isEmpty())
        mValue = text;
}

Worksheet::Worksheet(QString name) : d(std::make_unique<Data>())
{
    d->name = std::move(name);
    d->formats.intern(CellFormat{});
}

Worksheet::~Worksheet() = default;

QString Worksheet::name() const
{
    return d->name;
}

CellValue Worksheet::value(int row, int column) const
{
    checkCell(row, column);
    const Cell *c = d->cell(row, column);
    return c ? c->value : CellValue();
}

void Worksheet::setValue(int row, int column, const CellValue &value)
{
    checkCell(row, column);
    if (value.isEmpty() && !d->cell(row, column))
        return;
    Cell &c = d->ensureCell(row, column);
    c.value = value;
    c.subscripts.clear();
}

void Worksheet::setRowValues(int row, int firstColumn, const QList<CellValue> &values)
{
    if (values.isEmpty())
        return;
    checkCell(row, firstColumn);
    checkCell(row, firstColumn + int(values.size()) - 1);
    for (int i = 0; i < values.size(); ++i)
        setValue(row, firstColumn + i, values[i]);
}

QString Worksheet::displayText(int row, int column) const
{
    checkCell(row, column);
    const Cell *c = d->cell(row, column);
    if (!c || c->value.isEmpty())
        return {};
    if (c->value.isText())
        return c->value.text();
    return formatNumber(c->value.number(), d->formats[d->effectiveFormat(row, column)].numberFormat);
}

std::optional<QString> Worksheet::displayText(const CellRange &range) const
{
    checkRange(range);
    if (range.isSingleCell())
        return displayText(range.top, range.left);
    std::optional<QString> common;
    qint64 shown = 0;
    for (int r = range.top; r <= d->lastRowIn(range); ++r) {
        const Row &rw = d->rows[size_t(r - 1)];
        const int last = std::min(range.right, int(rw.cells.size()));
        for (int c = range.left; c <= last; ++c) {
            if (rw.cells[size_t(c - 1)].value.isEmpty())
                continue;
            const QString text = displayText(r, c);
            if (common && *common != text)
                return std::nullopt;
            common = text;
            ++shown;
        }
    }
    if (shown == 0)
        return QString();
    const qint64 area = qint64(range.rowCount()) * range.columnCount();
    // Cells that show something beside cells that show nothing disagree.
    return shown == area ? common : std::nullopt;
}

std::optional<int> Worksheet::findInRow(int row, const QString &text, bool wholeCell) const
{
    checkCell(row, 1);
    const Row *rw = d->row(row);
    if (!rw)
        return std::nullopt;
    for (int c = 1; c <= int(rw->cells.size()); ++c) {
        if (rw->cells[size_t(c - 1)].value.isEmpty())
            continue;
        const QString shown = displayText(row, c);
        const bool hit = wholeCell ? shown.compare(text, Qt::CaseInsensitive) == 0
                                   : shown.contains(text, Qt::CaseInsensitive);
        if (hit)
            return c;
    }
    return std::nullopt;
}

bool Worksheet::isRowEmpty(int row) const
{
    checkCell(row, 1);
    const Row *rw = d->row(row);
    if (!rw)
        return true;
    return std::all_of(rw->cells.begin(), rw->cells.end(), [](const Cell &c) { return c.value.isEmpty(); });
}

int Worksheet::lastUsedRow() const
{
    for (int r = d->rowCount(); r >= 1; --r) {
        if (!isRowEmpty(r))
            return r;
    }
    return 0;
}

int Worksheet::lastUsedColumn() const
{
    int last = 0;
    for (int r = 1; r <= d->rowCount(); ++r) {
        const Row &rw = d->rows[size_t(r - 1)];
        for (int c = int(rw.cells.size()); c > last; --c) {
            if (!rw.cells[size_t(c - 1)].value.isEmpty()) {
                last = c;
                break;
            }
        }
    }
    return last;
}

int Worksheet::lastFormattedRow() const
{
    for (int r = d->rowCount(); r >= 1; --r) {
        const Row &rw = d->rows[size_t(r - 1)];
        if (rw.height >= 0 || rw.format != kInherit || !rw.merges.empty())
            return r;
        for (const Cell &c : rw.cells) {
            if (!c.value.isEmpty() || c.format != kInherit)
                return r;
        }
    }
    return 0;
}

int Worksheet::lastFormattedColumn() const
{
    int last = 0;
    for (int c = int(d->columnFormats.size()); c > 0 && last == 0; --c) {
        if (d->columnFormats[size_t(c - 1)] != kInherit)
            last = c;
    }
    for (int c = int(d->columnWidths.size()); c > last; --c) {
        if (d->columnWidths[size_t(c - 1)] >= 0) {
            last = c;
            break;
        }
    }
    for (int r = 1; r <= d->rowCount(); ++r) {
        const Row &rw = d->rows[size_t(r - 1)];
        for (const RowMerge &m : rw.merges)
            last = std::max(last, m.right);
        for (int c = int(rw.cells.size()); c > last; --c) {
            const Cell &cell = rw.cells[size_t(c - 1)];
            if (!cell.value.isEmpty() || cell.format != kInherit) {
                last = c;
                break;
            }
        }
    }
    return last;
}

void Worksheet::setSubscript(int row, int column, int start, int length)
{
    checkCell(row, column);
    const Cell *c = d->cell(row, column);
    const int size = c ? int(c->value.text().size()) : 0;
    if (start < 1 || length < 0 || start > size + 1)
        fail("characters " + std::to_string(start) + "+" + std::to_string(length) + " are not in the cell");
    length = std::min(length, size - start + 1);
    if (length == 0)
        return;
    d->ensureCell(row, column).subscripts.push_back({start - 1, length});
}

std::vector<SubscriptRun> Worksheet::subscripts(int row, int column) const
{
    checkCell(row, column);
    const Cell *c = d->cell(row, column);
    return c ? c->subscripts : std::vector<SubscriptRun>{};
}

void Worksheet::insertRows(int row, int count)
{
    checkRows(row, count);
    const int n = d->rowCount();
    // Rows pushed past the sheet's end are lost; the spreadsheet refuses when
    // one of them holds a value, and so do we.
    if (n + count > kMaxRows) {
        for (int r = std::max(row, kMaxRows - count + 1); r <= n; ++r) {
            if (!isRowEmpty(r))
                fail("inserting " + std::to_string(count) + " rows would push row " + std::to_string(r)
                     + " off the sheet");
        }
    }
    for (int a = std::max(1, row - d->maxMergeRows + 1); a < row && a <= n; ++a) {
        for (RowMerge &m : d->rows[size_t(a - 1)].merges) {
            if (a + m.rowCount - 1 >= row) {
                m.rowCount = std::min(m.rowCount + count, kMaxRows - a + 1);
                d->maxMergeRows = std::max(d->maxMergeRows, m.rowCount);
            }
        }
    }
    if (row <= n + 1 && (row > 1 || n > 0)) {
        // The new rows look like the row above them: format and height, no
        // values, merges or breaks.
        Row model;
        if (row > 1 && row - 1 <= n) {
            const Row &above = d->rows[size_t(row - 2)];
            model.height = above.height;
            model.format = above.format;
            model.cells.resize(above.cells.size());
            for (size_t i = 0; i < above.cells.size(); ++i)
                model.cells[i].format = above.cells[i].format;
        }
        d->rows.insert(size_t(row - 1), size_t(count), [&](size_t) { return model; });
        if (d->rowCount() > kMaxRows)
            d->rows.resize(size_t(kMaxRows));
        // Merges reaching past the end of the sheet are cut there.
        for (int a = std::max(1, kMaxRows - d->maxMergeRows + 1); a <= d->rowCount(); ++a) {
            for (RowMerge &m : d->rows[size_t(a - 1)].merges)
                m.rowCount = std::min(m.rowCount, kMaxRows - a + 1);
        }
    }
    d->shiftPrintAreaRows(row, count);
}

void Worksheet::deleteRows(int row, int count)
{
    checkRows(row, count);
    const int lastGone = row + count - 1;
    const int n = d->rowCount();
    // Merges reaching into the deleted rows from above lose those rows.
    for (int a = std::max(1, row - d->maxMergeRows + 1); a < row && a <= n; ++a) {
        for (RowMerge &m : d->rows[size_t(a - 1)].merges) {
            const int bottom = a + m.rowCount - 1;
            if (bottom >= row)
                m.rowCount -= std::min(bottom, lastGone) - row + 1;
        }
    }
    // Merges that begin in the deleted rows and reach below them keep the rest.
    std::vector<CellRange> survivors;
    for (int a = row; a <= std::min(lastGone, n); ++a) {
        for (const RowMerge &m : d->rows[size_t(a - 1)].merges) {
            const int bottom = a + m.rowCount - 1;
            if (bottom > lastGone)
                survivors.push_back({row, m.left, row + bottom - lastGone - 1, m.right});
        }
    }
    if (row <= n)
        d->rows.erase(size_t(row - 1), size_t(std::min(count, n - row + 1)));
    for (const CellRange &m : survivors)
        d->addMerge(m);
    // A merge left with one cell is no merge.
    for (int a = std::max(1, row - d->maxMergeRows + 1); a <= std::min(row, d->rowCount()); ++a) {
        auto &ms = d->rows[size_t(a - 1)].merges;
        ms.erase(std::remove_if(ms.begin(), ms.end(),
                                [](const RowMerge &m) { return m.rowCount == 1 && m.left == m.right; }),
                 ms.end());
    }
    d->shiftPrintAreaRows(row, -count);
}

void Worksheet::insertColumns(int column, int count)
{
    checkColumns(column, count);
    for (int r = 1; r <= d->rowCount(); ++r) {
        const Row &rw = d->rows[size_t(r - 1)];
        for (int c = std::max(column, kMaxColumns - count + 1); c <= int(rw.cells.size()); ++c) {
            if (!rw.cells[size_t(c - 1)].value.isEmpty())
                fail("inserting " + std::to_string(count) + " columns would push column "
                     + std::to_string(c) + " off the sheet");
        }
    }
    for (int r = 1; r <= d->rowCount(); ++r) {
        Row &rw = d->rows[size_t(r - 1)];
        if (int(rw.cells.size()) >= column) {
            Cell model;
            if (column > 1)
                model.format = rw.cells[size_t(column - 2)].format;
            rw.cells.insert(rw.cells.begin() + (column - 1), size_t(count), model);
            if (int(rw.cells.size()) > kMaxColumns)
                rw.cells.resize(size_t(kMaxColumns));
        }
        for (RowMerge &m : rw.merges) {
            if (m.left >= column)
                m.left = std::min(kMaxColumns, m.left + count);
            if (m.right >= column)
                m.right = std::min(kMaxColumns, m.right + count);
        }
    }
    auto widen = [&](auto &vec, auto fallback) {
        if (int(vec.size()) >= column) {
            const auto model = column > 1 ? vec[size_t(column - 2)] : fallback;
            vec.insert(vec.begin() + (column - 1), size_t(count), model);
            if (int(vec.size()) > kMaxColumns)
                vec.resize(size_t(kMaxColumns));
        }
    };
    widen(d->columnFormats, kInherit);
    widen(d->columnWidths, -1.0);
    d->shiftPrintAreaColumns(column, count);
}

void Worksheet::deleteColumns(int column, int count)
{
    checkColumns(column, count);
    const int lastGone = column + count - 1;
    auto cut = [&](auto &vec) {
        if (int(vec.size()) >= column)
            vec.erase(vec.begin() + (column - 1), vec.begin() + std::min<int>(lastGone, int(vec.size())));
    };
    for (int r = 1; r <= d->rowCount(); ++r) {
        Row &rw = d->rows[size_t(r - 1)];
        cut(rw.cells);
        for (RowMerge &m : rw.merges) {
            auto moved = [&](int c) { return c > lastGone ? c - count : (c >= column ? column : c); };
            const int left = moved(m.left);
            int right = moved(m.right);
            if (m.right >= column && m.right <= lastGone)
                right = column - 1; // the right end was deleted
            m.left = left;
            m.right = right;
        }
        rw.merges.erase(std::remove_if(rw.merges.begin(), rw.merges.end(),
                                       [](const RowMerge &m) {
                                           return m.right < m.left || (m.rowCount == 1 && m.left == m.right);
                                       }),
                        rw.merges.end());
    }
    cut(d->columnFormats);
    cut(d->columnWidths);
    d->shiftPrintAreaColumns(column, -count);
}

void Worksheet::clear()
{
    for (int r = 1; r <= d->rowCount(); ++r) {
        Row &rw = d->rows[size_t(r - 1)];
        rw.cells.clear();
        rw.merges.clear();
        rw.format = kInherit;
    }
    d->columnFormats.clear();
    d->sheetFormat = 0;
}

void Worksheet::clear(const CellRange &range)
{
    checkRange(range);
    if (range == CellRange::all()) {
        clear();
        return;
    }
    for (const CellRange &m : d->mergesMeeting(range)) {
        if (!range.contains(m))
            fail("cannot clear part of the merged cells " + m.toA1().toStdString());
    }
    for (const CellRange &m : d->mergesMeeting(range))
        d->removeMerge(m);
    for (int r = range.top; r <= d->lastRowIn(range); ++r) {
        Row &rw = d->rows[size_t(r - 1)];
        if (range.isWholeRows()) {
            rw.format = kInherit;
            rw.cells.clear();
            continue;
        }
        const int last = std::min(range.right, int(rw.cells.size()));
        for (int c = range.left; c <= last; ++c)
            rw.cells[size_t(c - 1)] = Cell{CellValue(), range.isWholeColumns() ? kInherit : 0, {}};
    }
    if (range.isWholeColumns()) {
        for (int c = range.left; c <= std::min(range.right, int(d->columnFormats.size())); ++c)
            d->columnFormats[size_t(c - 1)] = kInherit;
    }
}

void Worksheet::clearContents(const CellRange &range)
{
    checkRange(range);
    for (const CellRange &m : d->mergesMeeting(range)) {
        if (!range.contains(m))
            fail("cannot change part of the merged cells " + m.toA1().toStdString());
    }
    for (int r = range.top; r <= d->lastRowIn(range); ++r) {
        Row &rw = d->rows[size_t(r - 1)];
        const int last = std::min(range.right, int(rw.cells.size()));
        for (int c = range.left; c <= last; ++c) {
            rw.cells[size_t(c - 1)].value = CellValue();
            rw.cells[size_t(c - 1)].subscripts.clear();
        }
    }
}

void Worksheet::merge(const CellRange &range)
{
    checkRange(range);
    const std::vector<CellRange> meeting = d->mergesMeeting(range);
    for (const CellRange &m : meeting) {
        if (!range.contains(m))
            fail("range " + range.toA1().toStdString() + " overlaps the merged cells " + m.toA1().toStdString());
    }
    if (range.isSingleCell())
        return;
    for (const CellRange &m : meeting)
        d->removeMerge(m);
    // Only the top left value stays.
    for (int r = range.top; r <= d->lastRowIn(range); ++r) {
        Row &rw = d->rows[size_t(r - 1)];
        const int last = std::min(range.right, int(rw.cells.size()));
        for (int c = range.left; c <= last; ++c) {
            if (r == range.top && c == range.left)
                continue;
            rw.cells[size_t(c - 1)].value = CellValue();
            rw.cells[size_t(c - 1)].subscripts.clear();
        }
    }
    d->addMerge(range);
}

void Worksheet::unmerge(const CellRange &range)
{
    checkRange(range);
    for (const CellRange &m : d->mergesMeeting(range))
        d->removeMerge(m);
}

CellRange Worksheet::mergeArea(int row, int column) const
{
    checkCell(row, column);
    if (const auto m = d->findMerge(row, column)) {
        const RowMerge &rm = d->rows[size_t(m->first - 1)].merges[m->second];
        return {m->first, rm.left, m->first + rm.rowCount - 1, rm.right};
    }
    return CellRange::cell(row, column);
}

bool Worksheet::isMerged(int row, int column) const
{
    checkCell(row, column);
    return d->findMerge(row, column).has_value();
}

std::vector<CellRange> Worksheet::merges() const
{
    std::vector<CellRange> all;
    for (int r = 1; r <= d->rowCount(); ++r) {
        for (const RowMerge &m : d->rows[size_t(r - 1)].merges)
            all.push_back({r, m.left, r + m.rowCount - 1, m.right});
    }
    return all;
}

void Worksheet::copy(const CellRange &source, const CellRange &destination)
{
    checkRange(source);
    checkRange(destination);
    const CellRange target{destination.top, destination.left, destination.top + source.rowCount() - 1,
                           destination.left + source.columnCount() - 1};
    checkRange(target);
    const std::vector<CellRange> sourceMerges = d->mergesMeeting(source);
    for (const CellRange &m : sourceMerges) {
        if (!source.contains(m))
            fail("cannot copy part of the merged cells " + m.toA1().toStdString());
    }
    const std::vector<CellRange> targetMerges = d->mergesMeeting(target);
    for (const CellRange &m : targetMerges) {
        if (!target.contains(m))
            fail("cannot paste over part of the merged cells " + m.toA1().toStdString());
    }
    // Taken first, with each cell's inherited format made its own: source
    // and target may overlap, and the target has other rows and columns.
    const int rowsTaken = source.isWholeColumns() ? std::max(0, d->lastRowIn(source) - source.top + 1)
                                                  : source.rowCount();
    int columnsTaken = source.columnCount();
    if (source.isWholeRows()) {
        columnsTaken = 0;
        for (int r = source.top; r <= d->lastRowIn(source); ++r)
            columnsTaken = std::max(columnsTaken, int(d->rows[size_t(r - 1)].cells.size()));
    }
    std::vector<Cell> taken(size_t(rowsTaken) * size_t(columnsTaken));
    std::vector<double> heights;
    for (int dr = 0; dr < rowsTaken; ++dr) {
        const int r = source.top + dr;
        for (int dc = 0; dc < columnsTaken; ++dc) {
            const int c = source.left + dc;
            Cell &t = taken[size_t(dr) * size_t(columnsTaken) + size_t(dc)];
            if (const Cell *cell = d->cell(r, c))
                t = *cell;
            t.format = d->effectiveFormat(r, c);
        }
        if (source.isWholeRows()) {
            const Row *rw = d->row(r);
            heights.push_back(rw ? rw->height : -1);
        }
    }
    for (const CellRange &m : targetMerges)
        d->removeMerge(m);
    for (int dr = 0; dr < rowsTaken; ++dr) {
        for (int dc = 0; dc < columnsTaken; ++dc)
            d->ensureCell(target.top + dr, target.left + dc)
                = std::move(taken[size_t(dr) * size_t(columnsTaken) + size_t(dc)]);
    }
    for (size_t i = 0; i < heights.size(); ++i)
        d->ensureRow(target.top + int(i)).height = heights[i];
    for (const CellRange &m : sourceMerges)
        d->addMerge(m.offset(target.top - source.top, target.left - source.left));
}

void Worksheet::sort(const CellRange &range, SortKey key1, std::optional<SortKey> key2, bool hasHeading)
{
    checkRange(range);
    for (const std::optional<SortKey> &k : {std::optional<SortKey>(key1), key2}) {
        if (k && (k->column < range.left || k->column > range.right))
            fail("sort key column " + std::to_string(k->column) + " is outside the sorted range");
    }
    const CellRange body{range.top + (hasHeading ? 1 : 0), range.left, range.bottom, range.right};
    if (body.top > body.bottom)
        return;
    if (const auto m = d->mergesMeeting(body); !m.empty())
        fail("cannot sort a range holding the merged cells " + m.front().toA1().toStdString());
    const int last = d->lastRowIn(body);
    if (last < body.top)
        return;
    const int count = last - body.top + 1;
    // Each row's cells within the range's columns, with their formats made
    // their own: the formats go with the values, the rest of the row stays.
    struct Slice {
        std::vector<Cell> cells;
    };
    std::vector<Slice> slices(static_cast<size_t>(count));
    const int width = std::min(body.columnCount(), [&] {
        int w = 0;
        for (int r = body.top; r <= last; ++r)
            w = std::max(w, int(d->rows[size_t(r - 1)].cells.size()) - body.left + 1);
        return std::max(w, 0);
    }());
    for (int i = 0; i < count; ++i) {
        const int r = body.top + i;
        slices[size_t(i)].cells.resize(size_t(width));
        for (int k = 0; k < width; ++k) {
            Cell &t = slices[size_t(i)].cells[size_t(k)];
            if (const Cell *c = d->cell(r, body.left + k))
                t = *c;
            t.format = d->effectiveFormat(r, body.left + k);
        }
    }
    auto key = [&](int i, int column) -> const CellValue & {
        static const CellValue kEmpty;
        const int k = column - body.left;
        return k < width ? slices[size_t(i)].cells[size_t(k)].value : kEmpty;
    };
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        int c = compareKey(key(a, key1.column), key(b, key1.column), key1.ascending);
        if (c == 0 && key2)
            c = compareKey(key(a, key2->column), key(b, key2->column), key2->ascending);
        return c < 0;
    });
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < width; ++k)
            d->ensureCell(body.top + i, body.left + k) = std::move(slices[size_t(order[size_t(i)])].cells[size_t(k)]);
    }
}

double Worksheet::rowHeight(int row) const
{
    checkCell(row, 1);
    const Row *rw = d->row(row);
    return rw && rw->height >= 0 ? rw->height : d->defaultHeight;
}

void Worksheet::setRowHeight(int row, double points)
{
    setRowHeight(CellRange::rows(row, row), points);
}

void Worksheet::setRowHeight(const CellRange &rows, double points)
{
    checkRange(rows);
    if (!(points >= 0 && points <= 409))
        fail("row height " + std::to_string(points) + " is out of range");
    if (rows.isWholeColumns()) {
        d->defaultHeight = points;
        for (int r = 1; r <= d->rowCount(); ++r)
            d->rows[size_t(r - 1)].height = -1;
        return;
    }
    for (int r = rows.top; r <= rows.bottom; ++r)
        d->ensureRow(r).height = points;
}

double Worksheet::defaultRowHeight() const
{
    return d->defaultHeight;
}

double Worksheet::columnWidth(int column) const
{
    checkCell(1, column);
    return column <= int(d->columnWidths.size()) && d->columnWidths[size_t(column - 1)] >= 0
               ? d->columnWidths[size_t(column - 1)]
               : kDefaultColumnWidth;
}

void Worksheet::setColumnWidth(int column, double width)
{
    setColumnWidth(CellRange::columns(column, column), width);
}

void Worksheet::setColumnWidth(const CellRange &columns, double width)
{
    checkRange(columns);
    if (!(width >= 0 && width <= 255))
        fail("column width " + std::to_string(width) + " is out of range");
    if (columns.isWholeRows() && columns.isWholeColumns())
        fail("setting the width of every column is not supported");
    if (int(d->columnWidths.size()) < columns.right)
        d->columnWidths.resize(size_t(columns.right), -1);
    for (int c = columns.left; c <= columns.right; ++c)
        d->columnWidths[size_t(c - 1)] = width;
}

std::vector<int> Worksheet::pageBreaks() const
{
    std::vector<int> breaks;
    for (int r = 1; r <= d->rowCount(); ++r) {
        if (d->rows[size_t(r - 1)].pageBreak)
            breaks.push_back(r);
    }
    return breaks;
}

void Worksheet::addPageBreak(int row)
{
    checkCell(row, 1);
    if (row == 1)
        fail("a page break cannot stand before the first row");
    d->ensureRow(row).pageBreak = true;
}

void Worksheet::removePageBreak(int row)
{
    checkCell(row, 1);
    if (row <= d->rowCount())
        d->rows[size_t(row - 1)].pageBreak = false;
}

void Worksheet::setFirstPageBreak(int row)
{
    checkCell(row, 1);
    if (row == 1)
        fail("a page break cannot stand before the first row");
    const std::vector<int> breaks = pageBreaks();
    if (!breaks.empty())
        removePageBreak(breaks.front());
    addPageBreak(row);
}

WindowSettings &Worksheet::window()
{
    return d->window;
}

const WindowSettings &Worksheet::window() const
{
    return d->window;
}

PageSetup &Worksheet::pageSetup()
{
    return d->page;
}

const PageSetup &Worksheet::pageSetup() const
{
    return d->page;
}

void Worksheet::select(const CellRange &range)
{
    checkRange(range);
    d->window.selection = range;
}

bool Worksheet::hasCustomHeight(int row) const
{
    const Row *rw = d->row(row);
    return rw && rw->height >= 0;
}

bool Worksheet::hasCustomWidth(int column) const
{
    return column <= int(d->columnWidths.size()) && d->columnWidths[size_t(column - 1)] >= 0;
}

} // namespace perechen
