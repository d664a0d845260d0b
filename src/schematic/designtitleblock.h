#pragma once

#include "schematic/dbxlibrary.h"
#include "store/titleblockrules.h"

#include <QStringList>

namespace perechen {

// The texts of the title block the design in the editor fills, asked for in
// a conversation of its own. False, silently, when the editor cannot be
// asked; a design without a title block answers true with no texts.
bool ReadDesignTitleTexts(const DbxLibrary &dbx, DesignTitleTexts &texts);

// The names of the design variants the project of the design in the editor
// defines (UTF-8, in its order), asked for in a conversation of its own.
// False, silently, when the editor cannot be asked; a design without
// variants answers true with none.
bool ReadDesignVariants(const DbxLibrary &dbx, QStringList &names);

// The document's title block as the open design's own gives it
// (TitleBlockFromDesign); empty when it has none or cannot be asked.
TitleBlockRecord DesignTitleBlock(const DbxLibrary &dbx);

} // namespace perechen
