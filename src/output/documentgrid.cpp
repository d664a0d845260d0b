#include "output/documentgrid.h"

#include "output/frame.h"
#include "spreadsheet/worksheet.h"

#include <algorithm>
#include <cmath>

namespace perechen {
namespace {

// The frame's first column: the margin strip takes A and B.
constexpr int kFrameFirstColumn = 3;
constexpr int kStripColumns = kFrameFirstColumn - 1;

// Places of the lines in hundredths of a millimetre, so that sums of
// millimetres compare exactly.
using Edge = long;
Edge edge(double mm) { return std::lround(mm * 100); }

std::vector<Edge> edges(const std::vector<double> &millimetres, std::size_t from)
{
    std::vector<Edge> out{0};
    double sum = 0;
    for (std::size_t k = from; k < millimetres.size(); ++k) {
        sum += millimetres[k];
        out.push_back(edge(sum));
    }
    return out;
}

std::vector<double> frameMillimetres()
{
    return {kDrawingGridMillimetres.begin(), kDrawingGridMillimetres.end()};
}

// How far right of the frame's left line the frame's own grid begins: a
// table wider than the frame's 185 mm (the ВП's 395 on A3) has the title
// blocks at its right end.
Edge frameOffset(const std::vector<Edge> &table, const std::vector<Edge> &frame)
{
    return std::max(Edge(0), table.back() - frame.back());
}

} // namespace


DocumentGrid MakeDocumentGrid(const std::vector<double> &tableMillimetres)
{
    const std::vector<double> frame = frameMillimetres();
    std::vector<Edge> all = edges(frame, kStripColumns);
    const std::vector<Edge> table = edges(tableMillimetres, 0);
    const Edge offset = frameOffset(table, all);
    for (Edge &e : all)
        e += offset;
    if (offset > 0)
        all.insert(all.begin(), 0);
    all.insert(all.end(), table.begin(), table.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());

    DocumentGrid grid;
    grid.millimetres.assign(frame.begin(), frame.begin() + kStripColumns);
    for (std::size_t k = 1; k < all.size(); ++k)
        grid.millimetres.push_back(double(all[k] - all[k - 1]) / 100);
    const auto columnAt = [&](Edge e) {
        return kFrameFirstColumn + int(std::lower_bound(all.begin(), all.end(), e) - all.begin());
    };
    for (std::size_t k = 1; k < table.size(); ++k)
        grid.table.push_back({columnAt(table[k - 1]), columnAt(table[k]) - 1});
    return grid;
}

void ApplyDocumentGrid(Worksheet &sheet, const DocumentGrid &grid, const std::function<bool(int row)> &isTableRow,
                       int lastRow)
{
    std::vector<Edge> placed = edges(frameMillimetres(), kStripColumns);
    const std::vector<Edge> wanted = edges(grid.millimetres, kStripColumns);
    if (const Edge offset = frameOffset(wanted, placed); offset > 0) {
        // The part left of the frame's grid: columns of the table alone. Off
        // the table, it is an empty field inside the frame's lines.
        const auto left = std::lower_bound(wanted.begin(), wanted.end(), offset);
        const int count = int(left - wanted.begin());
        sheet.insertColumns(kFrameFirstColumn, count);
        const int frameColumn = kFrameFirstColumn + count;
        for (int r = 1; r <= lastRow; ++r) {
            if (!isTableRow(r))
                sheet.modifyFormat({r, kFrameFirstColumn, r, frameColumn - 1}, [](CellFormat &f) {
                    f.borders = Borders{};
                    f.orientation = 0;
                });
        }
        // Then the frame's lines around the field, once no later row's
        // clearing can take them away again.
        for (int r = 1; r <= lastRow; ++r) {
            if (isTableRow(r))
                continue;
            const CellRange part{r, kFrameFirstColumn, r, frameColumn - 1};
            // Inside the frame: where the frame's left line stands, kept on
            // the margin strip's side of it or on the frame's.
            const auto inside = [&](int row) {
                return row >= 1 && row <= lastRow && sheet.lineRightOf(row, kFrameFirstColumn - 1) != LineStyle::None;
            };
            if (!inside(r))
                continue;
            // The frame's own lines: main lines. The frame's left line has
            // its place at the strip, the field's right edge is where the
            // frame's columns now begin.
            sheet.setBorder(part, BorderEdge::Left, LineStyle::Medium);
            sheet.setBorder(part, BorderEdge::Right, LineStyle::Medium);
            if (isTableRow(r - 1) || !inside(r - 1))
                sheet.setBorder(part, BorderEdge::Top, LineStyle::Medium);
            if (!inside(r + 1) && !isTableRow(r + 1))
                sheet.setBorder(part, BorderEdge::Bottom, LineStyle::Medium);
        }
        for (Edge &e : placed)
            e += offset;
        placed.insert(placed.begin(), wanted.begin(), left);
    }
    // From the right, so that the columns still to be cut keep their numbers.
    for (auto cut = wanted.rbegin(); cut != wanted.rend(); ++cut) {
        const auto after = std::upper_bound(placed.begin(), placed.end(), *cut);
        if (after == placed.begin() || after == placed.end() || *(after - 1) == *cut)
            continue;
        const int column = kFrameFirstColumn + int(after - placed.begin()) - 1; // the column being cut
        sheet.insertColumns(column + 1);
        placed.insert(after, *cut);
        for (int r = 1; r <= lastRow; ++r) {
            if (isTableRow(r))
                continue;
            // A box that the insertion fell inside has grown with it; one
            // that ended at the cut column is widened here, at its top row.
            const CellRange box = sheet.mergeArea(r, column);
            if (box.top != r || box.right != column)
                continue;
            if (box.top != box.bottom || box.left != box.right)
                sheet.unmerge(box);
            sheet.merge({box.top, box.left, box.bottom, column + 1});
        }
    }
    const int lastColumn = int(grid.millimetres.size());
    for (int r = 1; r <= lastRow; ++r) {
        if (isTableRow(r))
            sheet.unmerge({r, kFrameFirstColumn, r, lastColumn});
    }
    for (int c = 1; c <= lastColumn; ++c)
        sheet.setColumnWidth(c, DrawingGridWidth(c, grid.millimetres));
}

} // namespace perechen
