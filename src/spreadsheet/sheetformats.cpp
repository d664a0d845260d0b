#include "spreadsheet/worksheet.h"

#include "spreadsheet/sheetdata.h"

#include <QHash>

namespace perechen {
namespace {

LineStyle stronger(LineStyle a, LineStyle b)
{
    // Medium outweighs thin, thin a hairline, any line outweighs none.
    auto rank = [](LineStyle s) {
        switch (s) {
        case LineStyle::Medium:
            return 3;
        case LineStyle::Thin:
            return 2;
        case LineStyle::Hair:
            return 1;
        case LineStyle::None:
            break;
        }
        return 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

} // namespace

std::uint32_t FormatStore::intern(const CellFormat &f)
{
    if (const auto it = mIndex.constFind(f); it != mIndex.cend())
        return *it;
    const auto id = std::uint32_t(mFormats.size());
    mFormats.push_back(f);
    mIndex.insert(f, id);
    return id;
}

const CellFormat &Worksheet::format(int row, int column) const
{
    checkCell(row, column);
    return d->formats[d->effectiveFormat(row, column)];
}

void Worksheet::modifyFormat(const CellRange &range, const std::function<void(CellFormat &)> &change)
{
    checkRange(range);
    QHash<std::uint32_t, std::uint32_t> done;
    // Neighbouring cells mostly share their format: the last one changed is
    // looked at before the table.
    std::uint32_t lastFrom = kInherit;
    std::uint32_t lastTo = kInherit;
    auto changed = [&](std::uint32_t id) {
        if (id == lastFrom)
            return lastTo;
        lastFrom = id;
        if (const auto it = done.constFind(id); it != done.cend())
            return lastTo = *it;
        CellFormat f = d->formats[id];
        change(f);
        lastTo = d->formats.intern(f);
        done.insert(id, lastTo);
        return lastTo;
    };
    auto changeOwn = [&](std::uint32_t &id) {
        if (id != kInherit)
            id = changed(id);
    };

    if (range.isWholeRows() && range.isWholeColumns()) {
        d->sheetFormat = changed(d->sheetFormat);
        for (auto &f : d->columnFormats)
            changeOwn(f);
        for (int r = 1; r <= d->rowCount(); ++r) {
            Row &rw = d->rows[size_t(r - 1)];
            changeOwn(rw.format);
            for (Cell &c : rw.cells)
                changeOwn(c.format);
        }
        return;
    }
    if (range.isWholeColumns()) {
        if (int(d->columnFormats.size()) < range.right)
            d->columnFormats.resize(size_t(range.right), kInherit);
        for (int c = range.left; c <= range.right; ++c) {
            auto &f = d->columnFormats[size_t(c - 1)];
            f = changed(f == kInherit ? d->sheetFormat : f);
        }
        // Cells that have a format of their own, and cells of rows that have
        // one (which outweighs the column's), change one by one.
        for (int r = 1; r <= d->rowCount(); ++r) {
            Row &rw = d->rows[size_t(r - 1)];
            if (rw.format != kInherit && int(rw.cells.size()) < range.right)
                rw.cells.resize(size_t(range.right));
            const int last = std::min(range.right, int(rw.cells.size()));
            for (int c = range.left; c <= last; ++c) {
                Cell &cell = rw.cells[size_t(c - 1)];
                if (cell.format != kInherit)
                    cell.format = changed(cell.format);
                else if (rw.format != kInherit)
                    cell.format = changed(rw.format);
            }
        }
        return;
    }
    if (range.isWholeRows()) {
        const int lastColumnFormat = int(d->columnFormats.size());
        for (int r = range.top; r <= range.bottom; ++r) {
            Row &rw = d->ensureRow(r);
            // Columns with a format of their own would show through a cell
            // that has none; those cells take the row's new format.
            for (int c = 1; c <= lastColumnFormat; ++c) {
                if (d->columnFormats[size_t(c - 1)] == kInherit)
                    continue;
                if (int(rw.cells.size()) < c)
                    rw.cells.resize(size_t(c));
                Cell &cell = rw.cells[size_t(c - 1)];
                if (cell.format == kInherit)
                    cell.format = rw.format != kInherit ? rw.format : d->columnFormats[size_t(c - 1)];
            }
            rw.format = changed(rw.format == kInherit ? d->sheetFormat : rw.format);
            for (Cell &c : rw.cells)
                changeOwn(c.format);
        }
        return;
    }
    for (int r = range.top; r <= range.bottom; ++r) {
        for (int c = range.left; c <= range.right; ++c) {
            const std::uint32_t from = d->effectiveFormat(r, c);
            const std::uint32_t to = changed(from);
            const Cell *cell = d->cell(r, c);
            if (to == from && (!cell || cell->format == kInherit))
                continue; // nothing changes: no need to give the cell a format of its own
            d->ensureCell(r, c).format = to;
        }
    }
}

void Worksheet::setNumberFormat(const CellRange &range, const QString &code)
{
    modifyFormat(range, [&](CellFormat &f) { f.numberFormat = code; });
}

void Worksheet::setHorizontalAlignment(const CellRange &range, HAlign align)
{
    modifyFormat(range, [&](CellFormat &f) { f.hAlign = align; });
}

void Worksheet::setVerticalAlignment(const CellRange &range, VAlign align)
{
    modifyFormat(range, [&](CellFormat &f) { f.vAlign = align; });
}

void Worksheet::setOrientation(const CellRange &range, int degrees)
{
    if (degrees != 0 && degrees != 90)
        fail("text orientation " + std::to_string(degrees) + " is not supported");
    modifyFormat(range, [&](CellFormat &f) { f.orientation = degrees; });
}

void Worksheet::setWrapText(const CellRange &range, bool wrap)
{
    modifyFormat(range, [&](CellFormat &f) { f.wrap = wrap; });
}

void Worksheet::setShrinkToFit(const CellRange &range, bool shrink)
{
    modifyFormat(range, [&](CellFormat &f) { f.shrinkToFit = shrink; });
}

void Worksheet::setFontName(const CellRange &range, const QString &name)
{
    modifyFormat(range, [&](CellFormat &f) { f.font.name = name; });
}

void Worksheet::setFontSize(const CellRange &range, double points)
{
    if (!(points >= 1 && points <= 409))
        fail("font size " + std::to_string(points) + " is out of range");
    modifyFormat(range, [&](CellFormat &f) { f.font.size = points; });
}

void Worksheet::setBold(const CellRange &range, bool bold)
{
    modifyFormat(range, [&](CellFormat &f) { f.font.bold = bold; });
}

void Worksheet::setItalic(const CellRange &range, bool italic)
{
    modifyFormat(range, [&](CellFormat &f) { f.font.italic = italic; });
}

void Worksheet::setUnderline(const CellRange &range, bool underline)
{
    modifyFormat(range, [&](CellFormat &f) { f.font.underline = underline; });
}

void Worksheet::setFontColor(const CellRange &range, QRgb color)
{
    modifyFormat(range, [&](CellFormat &f) { f.font.color = color; });
}

void Worksheet::setFontColorIndex(const CellRange &range, int colorIndex)
{
    setFontColor(range, paletteColor(colorIndex));
}

void Worksheet::setFill(const CellRange &range, QRgb color)
{
    modifyFormat(range, [&](CellFormat &f) { f.fill = color; });
}

void Worksheet::setBorder(const CellRange &range, BorderEdge edge, LineStyle style)
{
    checkRange(range);
    // Each line between two cells is kept on one side only: setting it on one
    // side clears the other, so a removed line cannot linger on the neighbour.
    auto set = [&](const CellRange &cells, LineStyle Borders::*side) {
        if (cells.isValid())
            modifyFormat(cells, [&](CellFormat &f) { f.borders.*side = style; });
    };
    auto clear = [&](const CellRange &cells, LineStyle Borders::*side) {
        if (cells.isValid())
            modifyFormat(cells, [&](CellFormat &f) { f.borders.*side = LineStyle::None; });
    };
    const CellRange &r = range;
    switch (edge) {
    case BorderEdge::Top:
        set({r.top, r.left, r.top, r.right}, &Borders::top);
        clear({r.top - 1, r.left, r.top - 1, r.right}, &Borders::bottom);
        break;
    case BorderEdge::Bottom:
        set({r.bottom, r.left, r.bottom, r.right}, &Borders::bottom);
        clear({r.bottom + 1, r.left, r.bottom + 1, r.right}, &Borders::top);
        break;
    case BorderEdge::Left:
        set({r.top, r.left, r.bottom, r.left}, &Borders::left);
        clear({r.top, r.left - 1, r.bottom, r.left - 1}, &Borders::right);
        break;
    case BorderEdge::Right:
        set({r.top, r.right, r.bottom, r.right}, &Borders::right);
        clear({r.top, r.right + 1, r.bottom, r.right + 1}, &Borders::left);
        break;
    case BorderEdge::InsideHorizontal:
        set({r.top, r.left, r.bottom - 1, r.right}, &Borders::bottom);
        clear({r.top + 1, r.left, r.bottom, r.right}, &Borders::top);
        break;
    case BorderEdge::InsideVertical:
        set({r.top, r.left, r.bottom, r.right - 1}, &Borders::right);
        clear({r.top, r.left + 1, r.bottom, r.right}, &Borders::left);
        break;
    }
}

void Worksheet::setAllBorders(const CellRange &range, LineStyle style)
{
    for (BorderEdge e : {BorderEdge::Left, BorderEdge::Top, BorderEdge::Bottom, BorderEdge::Right,
                         BorderEdge::InsideVertical, BorderEdge::InsideHorizontal})
        setBorder(range, e, style);
}

LineStyle Worksheet::lineBelow(int row, int column) const
{
    checkCell(row, column);
    const LineStyle own = d->formats[d->effectiveFormat(row, column)].borders.bottom;
    if (row == kMaxRows)
        return own;
    return stronger(own, d->formats[d->effectiveFormat(row + 1, column)].borders.top);
}

LineStyle Worksheet::lineRightOf(int row, int column) const
{
    checkCell(row, column);
    const LineStyle own = d->formats[d->effectiveFormat(row, column)].borders.right;
    if (column == kMaxColumns)
        return own;
    return stronger(own, d->formats[d->effectiveFormat(row, column + 1)].borders.left);
}

std::uint32_t Worksheet::formatId(int row, int column) const
{
    checkCell(row, column);
    return d->effectiveFormat(row, column);
}

const CellFormat &Worksheet::formatById(std::uint32_t id) const
{
    return d->formats.at(id);
}

std::size_t Worksheet::formatCount() const
{
    return d->formats.size();
}

std::optional<std::uint32_t> Worksheet::rowFormatId(int row) const
{
    const Row *rw = d->row(row);
    if (rw && rw->format != kInherit)
        return rw->format;
    return std::nullopt;
}

std::optional<std::uint32_t> Worksheet::columnFormatId(int column) const
{
    if (const std::uint32_t f = d->columnFormat(column); f != kInherit)
        return f;
    return std::nullopt;
}

std::uint32_t Worksheet::sheetFormatId() const
{
    return d->sheetFormat;
}

} // namespace perechen
