#pragma once

#include "output/listexport.h"

#include <QString>

// The output stages without a window, as `export` and `check` run them: a
// headless GUI application for the fonts, the store the program's layout
// gives when none was named, and the connector from the program folder.
// Each warning goes to `warn`; returns what ExportList returns.
QString RunHeadlessExport(const char *program, perechen::ListExportRequest &request,
                          void (*warn)(const QString &text));
