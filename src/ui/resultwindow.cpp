#include "ui/resultwindow.h"

#include "spreadsheet/pagepainter.h"
#include "spreadsheet/xlsxexport.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace perechen {
namespace {

// Pages are laid out by the sheet's own page set-up: the printer gets the
// paper and orientation, its margins stay 0 and it paints from the paper's edge.
void preparePrinter(QPrinter &printer, const Worksheet &sheet)
{
    printer.setFullPage(true);
    const QPageLayout layout = layoutPages(sheet).pageLayout;
    printer.setPageLayout(
        QPageLayout(layout.pageSize(), layout.orientation(), QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

QString withSuffix(QString path, const QString &suffix)
{
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    return path;
}

} // namespace

QString SystemDesktop::saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                    const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

bool SystemDesktop::choosePrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void SystemDesktop::printPreview(QWidget *parent, const Worksheet &sheet)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, sheet);
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&sheet](QPrinter *p) { paintSheet(sheet, *p); });
    dialog.exec();
}

bool SystemDesktop::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

ResultWindow::ResultWindow(std::shared_ptr<Workbook> workbook, ResultDesktop &desktop, MessageSeam &messages,
                           QWidget *parent)
    : QMainWindow(parent), mWorkbook(std::move(workbook)), mDesktop(desktop), mMessages(messages),
      mPreviewPrinter(QPrinter::ScreenResolution)
{
    setObjectName(QStringLiteral("ResultWindow"));
    setWindowTitle(QStringLiteral("%1 - %2").arg(sheet().name(), kProgramTitle));
    // A PDF printer behind the preview: its pages look the same whether or
    // not a print system is there.
    mPreviewPrinter.setOutputFormat(QPrinter::PdfFormat);
    preparePrinter(mPreviewPrinter, sheet());
    mPreview = new QPrintPreviewWidget(&mPreviewPrinter, this);
    mPreview->setObjectName(QStringLiteral("preview"));
    connect(mPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) {
        try {
            paintSheet(sheet(), *p);
        } catch (const ExportError &e) {
            failed(QString::fromStdString(e.what()));
        }
    });
    setCentralWidget(mPreview);

    QToolBar *bar = addToolBar(QStringLiteral("Перечень"));
    bar->setObjectName(QStringLiteral("toolbar"));
    auto add = [&](const char *name, const QString &text, auto slot) {
        QAction *a = bar->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    add("actSaveXlsx", QStringLiteral("Сохранить как .xlsx..."), [this] { saveXlsx(); });
    add("actSavePdf", QStringLiteral("Сохранить как PDF..."), [this] { savePdf(); });
    add("actPrint", QStringLiteral("Печать..."), [this] { print(); });
    add("actOpen", QStringLiteral("Открыть в табличном редакторе"), [this] { openInSpreadsheet(); });
    bar->addSeparator();
    add("actZoomIn", QStringLiteral("Крупнее"), [this] { mPreview->zoomIn(); });
    add("actZoomOut", QStringLiteral("Мельче"), [this] { mPreview->zoomOut(); });
    add("actFitWidth", QStringLiteral("По ширине"), [this] { mPreview->fitToWidth(); });
    mPages = new QLabel(this);
    mPages->setObjectName(QStringLiteral("lblPages"));
    bar->addSeparator();
    bar->addWidget(mPages);
    connect(mPreview, &QPrintPreviewWidget::previewChanged, this,
            [this] { mPages->setText(QStringLiteral("Листов: %1").arg(mPreview->pageCount())); });
    resize(900, 1000);
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    refresh();
}

void ResultWindow::setDocument(const QString &folder, const QString &baseName, const QString &title)
{
    mSuggestedBase = QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(baseName);
    mTitle = title;
}

ResultWindow::~ResultWindow() = default;

void ResultWindow::showFindings(const Findings &findings, std::function<void(const QString &)> selectComponent)
{
    mSelectComponent = std::move(selectComponent);
    if (findings.empty() && !mFindings)
        return;
    if (!mFindings) {
        auto *dock = new QDockWidget(QStringLiteral("Замечания"), this);
        dock->setObjectName(QStringLiteral("dockFindings"));
        dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        mFindings = new QListWidget(dock);
        mFindings->setObjectName(QStringLiteral("lstFindings"));
        mFindings->setWordWrap(true);
        mFindings->setTextElideMode(Qt::ElideNone);
        mFindings->setSpacing(2);
        mFindings->setAlternatingRowColors(true);
        dock->setWidget(mFindings);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        resizeDocks({dock}, {320}, Qt::Horizontal);
        // A click, or Enter on the keyboard, selects the finding's component.
        const auto select = [this](QListWidgetItem *item) {
            const QString designator = item ? item->data(Qt::UserRole).toString() : QString();
            if (!designator.isEmpty() && mSelectComponent)
                mSelectComponent(designator);
        };
        connect(mFindings, &QListWidget::itemClicked, this, select);
        connect(mFindings, &QListWidget::itemActivated, this, select);
    }
    mFindings->clear();
    // The line `perechen export` prints: what the list left out unasked.
    if (const QString line = LeftOutWarning(LeftOutUnasked(findings)); !line.isEmpty()) {
        auto *item = new QListWidgetItem(line, mFindings);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        item->setFlags(Qt::ItemIsEnabled);
    }
    for (const Finding &f : findings) {
        auto *item = new QListWidgetItem(FindingLine(f), mFindings);
        item->setData(Qt::UserRole, f.designator);
        item->setToolTip(FindingKindName(f.kind));
    }
}

void ResultWindow::showSummary(int listed, int leftOut)
{
    if (!mSummary) {
        mSummary = new QLabel(this);
        mSummary->setObjectName(QStringLiteral("lblSummary"));
        statusBar()->addWidget(mSummary, 1);
        // Made after the window was shown, neither would show by itself.
        statusBar()->show();
        mSummary->show();
    }
    QString text = QStringLiteral("В перечне %1 из %2").arg(listed).arg(listed + leftOut);
    if (leftOut > 0) {
        // 1, 21, 31… agree with the singular, as "Не вошёл в перечень" of each finding does.
        const bool one = leftOut % 10 == 1 && leftOut % 100 != 11;
        text += QStringLiteral("; %1 %2 — см. Замечания")
                    .arg(leftOut)
                    .arg(one ? QStringLiteral("не вошёл") : QStringLiteral("не вошли"));
    }
    mSummary->setText(text);
}

void ResultWindow::refresh()
{
    preparePrinter(mPreviewPrinter, sheet());
    mPreview->updatePreview();
}

int ResultWindow::pageCount() const
{
    return mPreview->pageCount();
}

void ResultWindow::failed(const QString &text)
{
    mMessages.show({text, MessageIcon::Exclamation, MessageButtons::Ok, kProgramTitle});
}

bool ResultWindow::saveXlsx()
{
    const QString base = mSuggestedBase.isEmpty() ? QDir::home().filePath(sheet().name()) : mSuggestedBase;
    const QString suggested = mXlsxPath.isEmpty() ? base + QStringLiteral(".xlsx") : mXlsxPath;
    QString path = mDesktop.saveFileName(this, QStringLiteral("Сохранить перечень"), suggested,
                                         QStringLiteral("Книга Excel (*.xlsx)"));
    if (path.isEmpty())
        return false;
    path = withSuffix(path, QStringLiteral(".xlsx"));
    try {
        writeXlsx(*mWorkbook, path);
    } catch (const ExportError &e) {
        failed(QString::fromStdString(e.what()));
        return false;
    }
    mXlsxPath = path;
    return true;
}

bool ResultWindow::savePdf()
{
    const QString unsaved = mSuggestedBase.isEmpty() ? QDir::home().filePath(sheet().name()) : mSuggestedBase;
    const QString base = mXlsxPath.isEmpty() ? unsaved
                                             : QFileInfo(mXlsxPath).dir().filePath(QFileInfo(mXlsxPath).completeBaseName());
    QString path = mDesktop.saveFileName(this, QStringLiteral("Сохранить перечень в PDF"),
                                         base + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return false;
    try {
        writePdf(sheet(), withSuffix(path, QStringLiteral(".pdf")), mTitle);
    } catch (const ExportError &e) {
        failed(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

bool ResultWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, sheet());
    if (!mDesktop.choosePrinter(this, printer))
        return false;
    try {
        paintSheet(sheet(), printer);
    } catch (const ExportError &e) {
        failed(QStringLiteral("Перечень не напечатан: %1").arg(QString::fromStdString(e.what())));
        return false;
    }
    return true;
}

bool ResultWindow::openInSpreadsheet()
{
    if (mXlsxPath.isEmpty() && !saveXlsx())
        return false;
    if (!mDesktop.openUrl(QUrl::fromLocalFile(mXlsxPath))) {
        failed(QStringLiteral("Не удалось открыть файл \"%1\" в табличном редакторе").arg(mXlsxPath));
        return false;
    }
    return true;
}

ResultWindowApplication::ResultWindowApplication(ResultDesktop &desktop, MessageSeam &messages)
    : mDesktop(desktop), mMessages(messages)
{
}

ResultWindowApplication::~ResultWindowApplication()
{
    // The run lets go of its application when it ends: the sheet is finished,
    // and the window, which outlives the run, shows it as it now is.
    if (mWindow)
        mWindow->refresh();
}

void ResultWindowApplication::show()
{
    SpreadsheetApplication::show();
    if (!mWindow && !workbooks().empty()) {
        // A new output takes the place of the one before.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *previous = qobject_cast<ResultWindow *>(w))
                previous->close();
        }
        mWindow = new ResultWindow(workbooks().back(), mDesktop, mMessages);
        mWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (mWindow) {
        mWindow->show();
        mWindow->raise();
    }
}

void ResultWindowApplication::printPreview(Worksheet &sheet)
{
    mDesktop.printPreview(mWindow.data(), sheet);
    // The run goes on writing after the preview only in the driver's last
    // steps; the window shows what the sheet holds now.
    if (mWindow)
        mWindow->refresh();
}

std::shared_ptr<SpreadsheetApplication> ResultWindowLauncher::start()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::make_shared<ResultWindowApplication>(mDesktop, mMessages);
}

} // namespace perechen
