#pragma once

#include "common/messageseam.h"
#include "schematic/dbxlibrary.h"

namespace perechen {

enum class ExitChoice { Stay, Leave, SaveAndLeave };

// The question of "Выход": Cancel stays, No leaves, Yes saves and leaves.
ExitChoice AskExit(MessageSeam &messages);

// Saves the design on the way out and tells the user how it went; the
// program ends either way.
void SaveOnExit(const DbxLibrary &dbx, MessageSeam &messages);

} // namespace perechen
