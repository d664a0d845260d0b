#pragma once

#include "common/messageseam.h"
#include "output/findings.h"
#include "store/titleblockrecord.h"

#include <QString>

#include <memory>

namespace perechen {

class DbxLibrary;
class SpreadsheetApplication;
class SpreadsheetLauncher;

// The three choices of the options dialog; each output asks for them anew.
struct ListOutputOptions {
    bool separation = true; // "Разделение групп элементов"
    bool titles = true;     // "Заголовки групп элементов"
    bool frame = true;      // "Оформление"
};

// What an output run works with besides its options.
struct ListOutputSeams {
    const DbxLibrary &dbx;
    SpreadsheetLauncher &launcher;
    MessageSeam &messages;
    QString databasePath; // the title-block store
};

// The warning shown when the new sheet already holds data.
QString ActiveSheetWarningText();

// One output run: starts the spreadsheet application, adds a one-sheet
// workbook and runs the stages in their order; `record` is filled from the
// store for `schematicName`, its empty fields from the design's own title
// block (all of it from the design when the store has no row for it). A sheet operation that fails ends the stage it
// belongs to; the run goes on with the next. Returns the application with
// the finished workbook (null when it could not be started); a caller with a
// window simply lets go of it, the window keeps the result. When `findings`
// is given, the stages report into it what the list leaves out or will print
// cut off, and what the title block lacks.
std::shared_ptr<SpreadsheetApplication> RunListOutput(const QString &schematicName, ListOutputOptions options,
                                                      const ListOutputSeams &seams, TitleBlockRecord &record,
                                                      Findings *findings = nullptr);

} // namespace perechen
