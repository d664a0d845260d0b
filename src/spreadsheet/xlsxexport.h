#pragma once

#include "spreadsheet/cellformat.h"
#include "spreadsheet/workbook.h"

#include <QString>

namespace perechen {

// The written workbook's default (Normal style) font. Column widths in the
// file count digits of this font, and a reader takes the digit's width from
// the font as it renders it: Excel in whole screen pixels (7 for Calibri 11),
// LibreOffice unrounded (7.43 for Calibri 11, so a Calibri workbook prints 6
// per cent wider there). Times New Roman's digits are half an em, and at 10.5
// points the em is 14 pixels at 96 to the inch: a digit of exactly 7 pixels
// (105 twips) to both, the unit the sheet's widths are kept in. Every written
// cell has a font of its own, so no text is shown in this one.
inline const Font kWorkbookDefaultFont{QStringLiteral("Times New Roman"), 10.5};

// Writes the workbook as an .xlsx file (libxlsxwriter): values, subscripts,
// formats, merges, borders, heights, widths, window settings, page set-up and
// page breaks. Throws ExportError with a text for the user when the file
// cannot be written.
void writeXlsx(const Workbook &workbook, const QString &path);

} // namespace perechen
