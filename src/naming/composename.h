#pragma once

#include <QString>

namespace perechen {

// The name of one component in the list of elements, from its designator and
// naming attributes (missing ones as empty texts). The naming base in the
// middle is the case size, the subtype and the normalised value.
QString ComposeName(QString refDes, QString title, QString type, QString sType, QString value,
                    QString addit, QString docum);

// What stands for the Type in the name: "0805" for "C_0805", "SOT23" for
// "SOT23_A", "3528-21" for the AVX TPS case "TPS-B", otherwise the Type.
QString CaseSizeFromType(QString type);

// The subtype as it enters the name; unchanged.
QString SubtypeForName(QString sType);

} // namespace perechen
