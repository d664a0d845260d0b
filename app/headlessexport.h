#pragma once

#include "output/listexport.h"

#include <QString>

// The output stages without a window, as `export` and `check` run them: a
// headless GUI application for the fonts, the store the program's layout
// gives when none was named, and the connector from the program folder.
// Each warning goes to `warn`; returns what ExportList returns.
// Makes request.design the design the file given stands for (a KiCad
// netlist means its project) and checks request.variant against the design
// variants it defines. Returns what is wrong with the command line (an
// unknown variant, listing the known ones), or an empty text.
QString ResolveDesign(perechen::ListExportRequest &request);

QString RunHeadlessExport(const char *program, perechen::ListExportRequest &request,
                          void (*warn)(const QString &text));
