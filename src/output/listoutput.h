#pragma once

#include "common/messageseam.h"
#include "output/findings.h"
#include "store/titleblockrecord.h"

#include <QString>

#include <memory>

namespace perechen {

class DbxLibrary;
struct ListCounts;
class SpreadsheetApplication;
class SpreadsheetLauncher;

// The choices of the options dialog.
struct ListOutputOptions {
    bool separation = true; // "Разделение групп элементов"
    bool titles = true;     // "Заголовки групп элементов"
    bool frame = true;      // "Оформление"
    bool dashRanges = false;  // "Диапазоны через тире (ГОСТ 2.701, изм. 2012)"
    bool changeSheet = false; // "Лист регистрации изменений"
    QString variant = {};     // the design variant listed, by name; empty: the design itself
    bool omitNotFitted = false; // parts not fitted ("DNP") left out instead of listed apart
    int reservedPositions = 0; // the СП: position numbers left free after each section of items
    bool gostFont = false;    // "Шрифт ГОСТ 2.304": every text in the drawing font
};

// What an output run works with besides its options.
struct ListOutputSeams {
    const DbxLibrary &dbx;
    SpreadsheetLauncher &launcher;
    MessageSeam &messages;
    QString databasePath; // the title-block store
};

// The title of the list's pages: the designation and "Перечень элементов".
QString ListDocumentTitle(const TitleBlockRecord &record);

// The name an output of the list is saved under, without suffix: the
// designation, or without one, the design's name and "ПЭ3".
QString ListOutputBaseName(const TitleBlockRecord &record, const QString &schematicName);

// The start of every output run: the spreadsheet application with a
// one-sheet workbook, shown; null when it cannot be started, which is said.
// `proceed` is false then and when the new sheet already holds data and the
// user declines to go on.
std::shared_ptr<SpreadsheetApplication> StartOutputRun(const ListOutputSeams &seams, bool &proceed);

// The title block of an output run: the store's record for `schematicName`,
// its empty fields from the design's own title block (all of it from the
// design when the store has no row for it); what it lacks goes to `findings`,
// and so do its texts too long for their boxes in the font `fontName` (the
// list's when empty).
void ReadOutputTitleBlock(const QString &schematicName, const ListOutputSeams &seams, TitleBlockRecord &record,
                          Findings *findings = nullptr, const QString &fontName = {});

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
// cut off, and what the title block lacks; `counts` gets how many
// components the list took and left out (see WriteListBody).
std::shared_ptr<SpreadsheetApplication> RunListOutput(const QString &schematicName, ListOutputOptions options,
                                                      const ListOutputSeams &seams, TitleBlockRecord &record,
                                                      Findings *findings = nullptr, ListCounts *counts = nullptr);

} // namespace perechen
