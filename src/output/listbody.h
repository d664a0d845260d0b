#pragma once

#include "output/listrows.h"

#include <QString>

#include <vector>

namespace perechen {

// One component that qualifies for the list, as read from the design.
struct ListComponent {
    QString designator;
    QString name;
    QString note;
};

// Orders the components by designator prefix, then by number, both
// ascending; components with equal prefix and number keep their order.
void SortListComponents(std::vector<ListComponent> &components);

// The list rows of the sorted components with neighbours of equal name
// joined into entries: designators two to a row, each followed by ", "
// except the entry's last, and the quantity in the first row. The notes of
// all but the first component of an entry are dropped.
ListSheetRows PairedRows(const std::vector<ListComponent> &components);

} // namespace perechen
