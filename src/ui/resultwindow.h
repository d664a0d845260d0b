#pragma once

#include "common/messageseam.h"
#include "output/findings.h"
#include "spreadsheet/workbook.h"

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPrintPreviewWidget;
class QUrl;

namespace perechen {

// What the result window asks of the desktop: file names, a printer, the
// print preview, opening a file in its program. The window's tests answer
// these instead of a user.
class ResultDesktop {
public:
    virtual ~ResultDesktop() = default;
    // The file to save to; empty when the user cancels.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                 const QString &filter) = 0;
    // Lets the user choose and set up the printer; false when cancelled.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer) = 0;
    // Shows the sheet as printed pages; returns when the user closes it.
    virtual void printPreview(QWidget *parent, const Worksheet &sheet) = 0;
    // Opens the file in the desktop's program for it; false when none would.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The real dialogs and the desktop's file associations.
class SystemDesktop final : public ResultDesktop {
public:
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                         const QString &filter) override;
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
    void printPreview(QWidget *parent, const Worksheet &sheet) override;
    bool openUrl(const QUrl &url) override;
};

// The finished list as the spreadsheet left open would show it: the active
// sheet of the workbook as printed pages, to be saved as .xlsx or PDF,
// printed, or opened in the desktop's spreadsheet program.
class ResultWindow final : public QMainWindow {
    Q_OBJECT
public:
    ResultWindow(std::shared_ptr<Workbook> workbook, ResultDesktop &desktop, MessageSeam &messages,
                 QWidget *parent = nullptr);
    ~ResultWindow() override;

    // Each asks what it needs through the desktop and reports failures
    // through the message seam; true when done.
    bool saveXlsx();
    bool savePdf();
    bool print();
    // Opens the saved .xlsx, saving it first when it has not been.
    bool openInSpreadsheet();

    // Shows the run's findings in a list beside the pages (nothing is added
    // when there are none); a click on a finding about a component hands its
    // designator to `selectComponent`.
    void showFindings(const Findings &findings, std::function<void(const QString &)> selectComponent);
    QListWidget *findingsList() const { return mFindings; }
    // The status line's count of the run: how many components are on the
    // list, of how many, and how many the findings say were left out.
    void showSummary(int listed, int leftOut);
    QLabel *summaryLine() const { return mSummary; }

    // Paints the pages anew after the sheet has changed.
    void refresh();
    int pageCount() const;
    QString savedXlsxPath() const { return mXlsxPath; }
    // Where the save dialogs start and the name they offer (without suffix),
    // and the title of the saved PDF.
    void setDocument(const QString &folder, const QString &baseName, const QString &title);
    Workbook &workbook() { return *mWorkbook; }

private:
    void failed(const QString &text);
    const Worksheet &sheet() const { return mWorkbook->activeSheet(); }

    std::shared_ptr<Workbook> mWorkbook;
    ResultDesktop &mDesktop;
    MessageSeam &mMessages;
    QPrinter mPreviewPrinter;
    QPrintPreviewWidget *mPreview = nullptr;
    QLabel *mPages = nullptr;
    QListWidget *mFindings = nullptr;
    QLabel *mSummary = nullptr;
    std::function<void(const QString &)> mSelectComponent;
    QString mXlsxPath;
    QString mSuggestedBase; // folder and name, without suffix
    QString mTitle;
};

// The spreadsheet application of an output run as a window: show() opens the
// result window of the active workbook, printPreview() the print preview.
// The window outlives the application; when the run lets go of the
// application, the window paints the finished sheet.
class ResultWindowApplication final : public SpreadsheetApplication {
public:
    ResultWindowApplication(ResultDesktop &desktop, MessageSeam &messages);
    ~ResultWindowApplication() override;
    void show() override;
    void printPreview(Worksheet &sheet) override;
    // The window once shown; it closes and deletes itself when the user is done.
    ResultWindow *window() const { return mWindow.data(); }

private:
    ResultDesktop &mDesktop;
    MessageSeam &mMessages;
    QPointer<ResultWindow> mWindow;
};

// Starts a windowed application for each output run; it cannot start where
// there are no widgets (no QApplication), and then gives null.
class ResultWindowLauncher final : public SpreadsheetLauncher {
public:
    ResultWindowLauncher(ResultDesktop &desktop, MessageSeam &messages)
        : mDesktop(desktop), mMessages(messages)
    {
    }
    std::shared_ptr<SpreadsheetApplication> start() override;

private:
    ResultDesktop &mDesktop;
    MessageSeam &mMessages;
};

} // namespace perechen
