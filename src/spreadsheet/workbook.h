#pragma once

#include "spreadsheet/worksheet.h"

#include <memory>
#include <vector>

namespace perechen {

// A workbook: its sheets, one of them active. Plain data; writeXlsx and the
// page painter take it.
class Workbook {
public:
    // Sheets are named "Лист1", "Лист2", ... as a Russian spreadsheet names them.
    explicit Workbook(int sheetCount = 1);

    int sheetCount() const { return int(mSheets.size()); }
    Worksheet &sheet(int index) { return *mSheets.at(size_t(index)); }
    const Worksheet &sheet(int index) const { return *mSheets.at(size_t(index)); }
    Worksheet &addSheet();
    Worksheet &activeSheet() { return *mSheets.at(size_t(mActive)); }
    const Worksheet &activeSheet() const { return *mSheets.at(size_t(mActive)); }
    int activeIndex() const { return mActive; }
    void setActiveIndex(int index);

private:
    std::vector<std::unique_ptr<Worksheet>> mSheets;
    int mActive = 0;
};

// What an output run talks to in place of the spreadsheet program: it adds
// workbooks, shows itself and opens the print preview. This base keeps the
// workbooks and shows nothing; the result window derives from it. The run
// holds it through a shared_ptr and lets go at its end; the workbooks then
// belong to whoever else holds the application (the window the user sees).
class SpreadsheetApplication {
public:
    virtual ~SpreadsheetApplication() = default;

    // A new workbook of this many sheets becomes the active one.
    Workbook &addWorkbook(int sheetCount = 1);
    Workbook *activeWorkbook();
    const std::vector<std::shared_ptr<Workbook>> &workbooks() const { return mWorkbooks; }

    // The application becomes visible in its normal window state.
    virtual void show() { mVisible = true; }
    bool isVisible() const { return mVisible; }
    // Shows the sheet as printed pages and returns when the user closes the
    // preview. Headless, there is no one to close it: it returns at once.
    virtual void printPreview(Worksheet &sheet) { (void)sheet; }

private:
    std::vector<std::shared_ptr<Workbook>> mWorkbooks;
    bool mVisible = false;
};

// Starts the spreadsheet application of one output run; null when it cannot
// be started (the run then shows "Невозможно запустить MS Excel").
class SpreadsheetLauncher {
public:
    virtual ~SpreadsheetLauncher() = default;
    virtual std::shared_ptr<SpreadsheetApplication> start() = 0;
};

// For runs without a window (perechen export): an application that only keeps
// its workbooks.
class HeadlessLauncher final : public SpreadsheetLauncher {
public:
    std::shared_ptr<SpreadsheetApplication> start() override
    {
        return std::make_shared<SpreadsheetApplication>();
    }
};

} // namespace perechen
