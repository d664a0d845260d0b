#pragma once

#include "output/listrows.h"

#include <QString>
#include <QStringList>

namespace perechen {

class Worksheet;

struct DesignatorItem {
    QString text;
    bool range = false;
    bool operator==(const DesignatorItem &) const = default;
};

// The designator items of one entry: runs of three or more consecutively
// numbered designators of one prefix become "first...last" (with `dash`,
// "first – last", an en dash between blanks), the others stay single.
// `designators` is the entry's designator texts joined in row order.
std::vector<DesignatorItem> DesignatorItems(const QString &designators, bool dash = false);

// The items laid out in rows: each followed by "," but the last, a range on a
// row of its own, singles two to a row.
QStringList DesignatorItemRows(const std::vector<DesignatorItem> &items);

// The list with every entry of more than one row rewritten into ranges. An
// entry takes as many rows as its items need, more than before if need be:
// the rows of the next entry are never written over.
ListSheetRows CompressedRows(const ListSheetRows &rows, bool dash = false);

// The stage on the sheet's list.
void CompressDesignators(Worksheet &sheet, bool dash = false);

} // namespace perechen
