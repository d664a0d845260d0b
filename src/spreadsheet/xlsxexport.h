#pragma once

#include "spreadsheet/workbook.h"

#include <QString>

namespace perechen {

// Writes the workbook as an .xlsx file (libxlsxwriter): values, subscripts,
// formats, merges, borders, heights, widths, window settings, page set-up and
// page breaks. Throws ExportError with a text for the user when the file
// cannot be written.
void writeXlsx(const Workbook &workbook, const QString &path);

} // namespace perechen
