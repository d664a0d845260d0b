#pragma once

#include "common/messageseam.h"
#include "schematic/dbxlibrary.h"

#include <QString>

#include <vector>

namespace perechen {

// One line of the list: designator, composed name, note.
struct ListRow {
    QString refDes;
    QString name;
    QString note;
    bool operator==(const ListRow &) const = default;
};

// Every listed component of the open design, with its composed name, in
// designator order. Never empty: no component, or a failed read, is one row
// of three empty texts. A failed opening is shown ("RefDesList : " ...).
std::vector<ListRow> ReadComponentList(const DbxLibrary &dbx, MessageSeam &messages);

} // namespace perechen
