#pragma once

#include <cstddef>
#include <vector>

namespace perechen {

// Rows that a sheet's end must not cut: an entry with its continuation rows,
// or a title, which goes with the unit after it (`withNext`). A unit with
// `leadingEmpty` opens with an empty row that is left out where the unit
// would open a sheet.
template <typename Line>
struct PagedUnit {
    std::vector<Line> rows;
    bool withNext = false;
    bool leadingEmpty = false;
};

// The units' rows laid out on drawing sheets of `firstSheetRows` rows, then
// `sheetRows`: empty rows (Line{}) are put in where a unit, with those that
// go with it, would cross the end of a sheet, unless it is longer than a
// sheet.
template <typename Line>
std::vector<Line> PagedRows(const std::vector<PagedUnit<Line>> &units, int firstSheetRows, int sheetRows)
{
    std::vector<Line> out;
    int room = firstSheetRows;
    int used = 0;
    const auto emit = [&](const Line &line) {
        out.push_back(line);
        if (++used == room) {
            used = 0;
            room = sheetRows;
        }
    };
    for (std::size_t u = 0; u < units.size();) {
        std::size_t end = u;
        while (units[end].withNext && end + 1 < units.size())
            ++end;
        int size = 0;
        for (std::size_t k = u; k <= end; ++k)
            size += int(units[k].rows.size());
        if (units[u].leadingEmpty)
            --size; // the empty row before a title is dropped where it would open a sheet
        if (used > 0 && used + size + (units[u].leadingEmpty ? 1 : 0) > room && size <= room) {
            while (used != 0)
                emit(Line{});
        }
        for (std::size_t k = u; k <= end; ++k) {
            const std::size_t skip = units[k].leadingEmpty && used == 0 ? 1 : 0;
            for (std::size_t r = skip; r < units[k].rows.size(); ++r)
                emit(units[k].rows[r]);
        }
        u = end + 1;
    }
    return out;
}

} // namespace perechen
