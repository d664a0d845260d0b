#pragma once

#include "output/listexport.h"

#include <QString>

namespace perechen::cli {
struct Invocation;
}

// What `export` and `check` read alike from their command line: the design
// (a KiCad netlist stands for its project), the store given with --db, the
// design variant, checked against those the design defines, and the range
// and change-sheet options. Returns 0, or the status of the usage error it
// printed (an empty or unknown variant, the known ones listed).
int ReadDesignArguments(const perechen::cli::Invocation &in, perechen::ListExportRequest &request);

// The output stages without a window, as `export` and `check` run them: a
// headless GUI application for the fonts, the store the program's layout
// gives when none was named, and the connector from the program folder.
// Each warning goes to `warn`; returns what ExportList returns.
QString RunHeadlessExport(const char *program, perechen::ListExportRequest &request,
                          void (*warn)(const QString &text));
