#pragma once

#include "common/messageseam.h"

#include <QString>
#include <QStringList>

namespace perechen {

// The support files, in the order they are checked and reported; what each
// was on Windows and is here: docs/glossary.md.
inline const QStringList kSupportFiles = {
    QStringLiteral("DBX32.dll"),
    QStringLiteral("MSFLXGRD.OCX"),
    QStringLiteral("MSFLXGRD.OCA"),
    QStringLiteral("MSFLXGRD.DEP"),
};

// Makes sure every support file stands in the system folder, copying missing
// ones from the program folder. Files missing in both are reported in one
// message ("Do not find " and the names three blanks apart); a file that is
// found but cannot be copied is reported on its own. True when all are there.
bool EnsureSupportFiles(const QString &programFolder, const QString &systemFolder, MessageSeam &messages);

} // namespace perechen
