#pragma once

#include <QString>

#include <vector>

namespace perechen {

// One sheet row of the list below the spacer row, as the stages see it:
// columns B (designators), C (name), D (quantity) and E (note).
// An entry's first row carries a name; its continuation rows carry
// designators only; an empty row separates groups; a title row carries the
// group title, centred, and nothing else.
struct ListSheetRow {
    QString designators;
    QString name;
    int quantity = 0; // 0: the cell is empty
    QString note;
    bool title = false;

    bool isEmpty() const { return designators.isEmpty() && name.isEmpty() && quantity == 0 && note.isEmpty(); }
    bool isContinuation() const { return name.isEmpty() && !designators.isEmpty(); }
    bool operator==(const ListSheetRow &) const = default;
};

using ListSheetRows = std::vector<ListSheetRow>;

} // namespace perechen
