#include "spreadsheet/workbook.h"

namespace perechen {

Workbook::Workbook(int sheetCount)
{
    for (int i = 0; i < std::max(1, sheetCount); ++i)
        addSheet();
}

Worksheet &Workbook::addSheet()
{
    mSheets.push_back(std::make_unique<Worksheet>(QStringLiteral("Лист%1").arg(mSheets.size() + 1)));
    return *mSheets.back();
}

void Workbook::setActiveIndex(int index)
{
    if (index < 0 || index >= sheetCount())
        throw SheetError("no sheet " + std::to_string(index + 1) + " in the workbook");
    mActive = index;
}

Workbook &SpreadsheetApplication::addWorkbook(int sheetCount)
{
    mWorkbooks.push_back(std::make_shared<Workbook>(sheetCount));
    return *mWorkbooks.back();
}

Workbook *SpreadsheetApplication::activeWorkbook()
{
    return mWorkbooks.empty() ? nullptr : mWorkbooks.back().get();
}

} // namespace perechen
