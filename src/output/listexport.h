#pragma once

#include "output/documentoutput.h"
#include "output/listoutput.h"

#include <QString>
#include <QStringList>

namespace perechen {

class DbxLibrary;

struct ListExportRequest {
    QString design;   // the design file
    QString variant;  // the KiCad design variant to list; empty: the base design
    QString xlsx;     // the workbook to write
    QString pdf;      // the pages to write; empty: none
    QString database; // the title-block store
    bool databaseGiven = false; // named by the user: a store that cannot be read stops the export
    ListOutputOptions options;
    OutputDocument document = OutputDocument::List; // the document written
    // Filled with the run's findings when given; a refused design is one.
    // With no xlsx the run only checks and writes nothing; with `strict`,
    // findings stop the export before anything is written.
    Findings *findings = nullptr;
    bool strict = false;
};

// The list of a design file written without a window: the connector serves
// the file in this process, the output stages run on a headless workbook,
// the title block comes from the store for the file's name. An output that
// is an input or the other output is refused before anything is written.
// Each output is written beside its target under a temporary name and the
// targets are replaced all together or not at all, so a failure leaves no
// half-written file and every old one. Returns an empty text, or what went
// wrong in words for the user; `warnings` receives what the user should know
// of a run that succeeds (a default store that cannot be read). Painting the
// PDF needs a QGuiApplication.
QString ExportList(const DbxLibrary &dbx, const ListExportRequest &request, QStringList *warnings = nullptr);

} // namespace perechen
