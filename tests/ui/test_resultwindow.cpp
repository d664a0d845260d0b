#include "../spreadsheet/samplesheet.h"
#include "../recordingmessages.h"
#include "../testfiles.h"

#include "ui/resultwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>

namespace perechen {
namespace {

// Answers the window's questions from a script and keeps what it was asked.
class ScriptedDesktop final : public ResultDesktop {
public:
    QString saveFileName(QWidget *, const QString &caption, const QString &suggested, const QString &) override
    {
        asked << caption + u'|' + suggested;
        if (fileNames.empty())
            return {};
        const QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
    bool choosePrinter(QWidget *, QPrinter &printer) override
    {
        if (printTo.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    }
    void printPreview(QWidget *, const Worksheet &sheet) override { previews << sheet.name(); }
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return opens;
    }

    std::deque<QString> fileNames;
    QString printTo;
    bool opens = true;
    QStringList asked;
    QStringList previews;
    QList<QUrl> opened;
};

using perechen::testing::pdfPages;

class ResultWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto book = std::make_shared<Workbook>();
        test::buildTwoSheetList(book->activeSheet());
        window = std::make_unique<ResultWindow>(book, desktop, messages);
        window->show();
    }
    QString file(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    ScriptedDesktop desktop;
    RecordingMessages messages;
    std::unique_ptr<ResultWindow> window;
};

TEST_F(ResultWindowTest, ShowsTheSheetAsPagesWithItsActions)
{
    EXPECT_EQ(window->pageCount(), 2);
    for (const char *name : {"actSaveXlsx", "actSavePdf", "actPrint", "actOpen"})
        EXPECT_NE(window->findChild<QAction *>(QString::fromLatin1(name)), nullptr) << name;
    // The pages follow the sheet.
    window->workbook().activeSheet().deleteRows(37, 34);
    window->workbook().activeSheet().removePageBreak(37);
    window->refresh();
    EXPECT_EQ(window->pageCount(), 1);
}

TEST_F(ResultWindowTest, SavesXlsxAndPdfWhereTheUserSays)
{
    desktop.fileNames = {file("list"), file("list.pdf")};
    window->findChild<QAction *>(QStringLiteral("actSaveXlsx"))->trigger();
    EXPECT_EQ(window->savedXlsxPath(), file("list.xlsx")); // the suffix added
    QFile xlsx(file("list.xlsx"));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xlsx.read(2) == "PK");
    EXPECT_TRUE(window->savePdf());
    EXPECT_EQ(pdfPages(file("list.pdf")), 2);
    EXPECT_TRUE(desktop.asked.last().endsWith(file("list.pdf"))); // suggested beside the .xlsx
    EXPECT_TRUE(messages.shown().empty());

    // Cancelled: nothing written, nothing said.
    EXPECT_FALSE(window->saveXlsx());
    EXPECT_FALSE(window->savePdf());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ResultWindowTest, AFileThatCannotBeWrittenIsReported)
{
    desktop.fileNames = {file("missing/list.xlsx"), file("missing/list.pdf")};
    EXPECT_FALSE(window->saveXlsx());
    EXPECT_FALSE(window->savePdf());
    ASSERT_EQ(messages.shown().size(), 2u);
    for (const Message &m : messages.shown()) {
        EXPECT_EQ(m.title, kProgramTitle);
        EXPECT_EQ(m.icon, MessageIcon::Exclamation);
        EXPECT_TRUE(m.text.contains(QStringLiteral("missing/list."))) << m.text.toStdString();
    }
    EXPECT_TRUE(window->savedXlsxPath().isEmpty());
}

TEST_F(ResultWindowTest, PrintsEveryPage)
{
    EXPECT_FALSE(window->print()); // the user cancelled the printer dialog
    desktop.printTo = file("printed.pdf");
    EXPECT_TRUE(window->print());
    EXPECT_EQ(pdfPages(file("printed.pdf")), 2);
}

TEST_F(ResultWindowTest, OpensTheSavedFileInTheSpreadsheetProgram)
{
    EXPECT_FALSE(window->openInSpreadsheet()); // not saved, and the user cancelled
    EXPECT_TRUE(desktop.opened.isEmpty());

    desktop.fileNames = {file("list.xlsx")};
    EXPECT_TRUE(window->openInSpreadsheet());
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(file("list.xlsx"))});
    EXPECT_TRUE(QFile::exists(file("list.xlsx")));

    desktop.opens = false;
    EXPECT_FALSE(window->openInSpreadsheet()); // saved already: not asked again
    EXPECT_EQ(desktop.opened.size(), 2);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.shown().front().text.contains(file("list.xlsx")));
}

// The findings of a run stand in a list beside the pages; a click on one about
// a component hands its designator on, one about the design does nothing. A
// run without findings adds nothing to the window.
TEST_F(ResultWindowTest, FindingsStandBesideThePagesAndAClickNamesTheComponent)
{
    QStringList selected;
    window->showFindings({}, [&](const QString &d) { selected << d; });
    EXPECT_EQ(window->findingsList(), nullptr);
    EXPECT_EQ(window->findChild<QDockWidget *>(), nullptr);

    const Findings findings = {
        {"R7", FindingKind::EmptyTitle, "Не вошёл в перечень: атрибут Title пуст"},
        {"", FindingKind::NoTitleBlock, "Нет записи основной надписи для «board.sch» в базе"},
        {"C3", FindingKind::NameTooWide, "Наименование шире графы на 2.0 мм и будет обрезано при печати"},
    };
    window->showFindings(findings, [&](const QString &d) { selected << d; });
    QListWidget *list = window->findingsList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(list->window()->isModal());
    // beside the pages, not over them
    QWidget *preview = window->findChild<QWidget *>("preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(list->mapTo(window.get(), QPoint(0, 0)).x() < preview->mapTo(window.get(), QPoint(0, 0)).x()
                 + preview->width());
    // Above the findings, the line `perechen export` prints; it selects nothing.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "1 элемент не вошёл в перечень: R7 — подробнее: perechen check");
    EXPECT_EQ(list->item(1)->text(), "R7: Не вошёл в перечень: атрибут Title пуст");
    EXPECT_EQ(list->item(2)->text(), "Нет записи основной надписи для «board.sch» в базе");

    const auto click = [&](int row) {
        const QRect rect = list->visualItemRect(list->item(row));
        ASSERT_TRUE(list->viewport()->rect().contains(rect.center()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    };
    click(3);
    click(2);
    click(1);
    click(0);
    EXPECT_EQ(selected, (QStringList{"C3", "R7"}));
}

// The status line counts the run's components; the clause about those left
// out comes only when there are some, its verb agreeing with the number.
TEST_F(ResultWindowTest, TheSummaryLineSaysHowManyAreOnTheListAndHowManyNot)
{
    EXPECT_EQ(window->summaryLine(), nullptr);
    const struct {
        int listed, leftOut;
        const char *line;
    } cases[] = {
        {57, 6, "В перечне 57 из 63; 6 не вошли — см. Замечания"},
        {63, 0, "В перечне 63 из 63"},
        {0, 63, "В перечне 0 из 63; 63 не вошли — см. Замечания"},
        {9, 1, "В перечне 9 из 10; 1 не вошёл — см. Замечания"},
        {9, 11, "В перечне 9 из 20; 11 не вошли — см. Замечания"},
        {9, 21, "В перечне 9 из 30; 21 не вошёл — см. Замечания"},
        {0, 0, "В перечне 0 из 0"},
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        window->showSummary(c.listed, c.leftOut);
        QLabel *line = window->summaryLine();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), QString::fromUtf8(c.line));
        EXPECT_TRUE(line->isVisible());
    }
    EXPECT_EQ(window->findChildren<QLabel *>(QStringLiteral("lblSummary")).size(), 1);
}

TEST(ResultWindowLauncherTest, AnOutputRunLeavesItsWindowOpen)
{
    ScriptedDesktop desktop;
    RecordingMessages messages;
    ResultWindowLauncher launcher(desktop, messages);
    QPointer<ResultWindow> window;
    {
        std::shared_ptr<SpreadsheetApplication> app = launcher.start();
        ASSERT_NE(app, nullptr);
        Workbook &book = app->addWorkbook(1);
        app->show();
        window = static_cast<ResultWindowApplication &>(*app).window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_LE(window->pageCount(), 1); // shown before anything is written: a blank page
        test::buildTwoSheetList(book.activeSheet());
        app->printPreview(book.activeSheet());
        EXPECT_EQ(desktop.previews, QStringList{"Лист1"});
        book.activeSheet().setValue(80, 3, "after the preview");
    } // the run lets go
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pageCount(), 3); // row 80 makes a third page
    window->close(); // deletes itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// The save dialogs start in the design's folder with the document's name,
// the PDF carries the document's title, and Esc closes the window.
TEST_F(ResultWindowTest, OffersTheDocumentsNameAndClosesOnEscape)
{
    window->setDocument(dir.path(), QStringLiteral("АБВГ.468312.001ПЭ3"),
                        QStringLiteral("АБВГ.468312.001ПЭ3 Перечень элементов"));
    EXPECT_FALSE(window->saveXlsx());
    EXPECT_EQ(desktop.asked.last(), "Сохранить перечень|" + file("АБВГ.468312.001ПЭ3.xlsx"));
    desktop.fileNames = {file("list.pdf")};
    EXPECT_TRUE(window->savePdf());
    EXPECT_TRUE(desktop.asked.last().endsWith(file("АБВГ.468312.001ПЭ3.pdf")));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file("list.pdf")});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("АБВГ.468312.001ПЭ3 Перечень элементов"));

    QApplication::setActiveWindow(window.get());
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST(ResultWindowLauncherTest, ANewOutputTakesThePlaceOfTheWindowBefore)
{
    ScriptedDesktop desktop;
    RecordingMessages messages;
    ResultWindowLauncher launcher(desktop, messages);
    const auto output = [&] {
        std::shared_ptr<SpreadsheetApplication> app = launcher.start();
        app->addWorkbook(1);
        app->show();
        return QPointer<ResultWindow>(static_cast<ResultWindowApplication &>(*app).window());
    };
    QPointer<ResultWindow> first = output();
    ASSERT_FALSE(first.isNull());
    QPointer<ResultWindow> second = output();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace perechen
