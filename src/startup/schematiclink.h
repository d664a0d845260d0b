#pragma once

#include "common/messageseam.h"
#include "schematic/dbxlibrary.h"

#include <QString>

namespace perechen {

// What GetSchematicFileName answers while the editor is busy.
inline const QString kEditorBusyDigits = QStringLiteral("32106");

// True when a DBX conversation can be opened; otherwise the user is told
// ("SchematicIsAccessible: " and the status text).
bool SchematicIsAccessible(const DbxLibrary &dbx, MessageSeam &messages);

// The open design's file name without folder; an empty text when there is no
// saved design (its path is empty or holds "Untitled") or the editor could
// not be asked; kEditorBusyDigits when it is busy. Failed exchanges are shown
// ("schFileName_1: " / "schFileName_2: " and the status text).
QString GetSchematicFileName(const DbxLibrary &dbx, MessageSeam &messages);

// The open design's file with its folder as the editor names it; empty when
// it cannot be asked. Silent.
QString GetSchematicFilePath(const DbxLibrary &dbx);

} // namespace perechen
