#include "spreadsheet/xlsxexport.h"

namespace perechen {

void writeXlsx(const Workbook &, const QString &)
{
    throw ExportError("not written yet");
}

} // namespace perechen
