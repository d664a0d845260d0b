// "Перечень" of the main window on a design served by a real sch-host: the
// options dialog over the button, the output into the result window, and
// the dialog unloaded with the main window.

#include "frmorvik_fixture.h"

#include "../testfiles.h"

#include "spreadsheet/workbook.h"
#include "output/frame.h"
#include "ui/frmsettings.h"
#include "ui/resultwindow.h"
#include "ui/titleblockpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>

namespace perechen::testing {
namespace {

// Only the print preview that ends the frame stage is answered here; files
// and printers are never asked for.
class PreviewCountingDesktop final : public ResultDesktop {
public:
    QString saveFileName(QWidget *, const QString &, const QString &suggestedName, const QString &) override
    {
        suggested = suggestedName;
        return {};
    }
    bool choosePrinter(QWidget *, QPrinter &) override { return false; }
    void printPreview(QWidget *, const Worksheet &) override { ++previews; }
    bool openUrl(const QUrl &) override { return false; }
    int previews = 0;
    QString suggested;
};

std::vector<ResultWindow *> visibleResultWindows()
{
    std::vector<ResultWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<ResultWindow *>(w); r && r->isVisible())
            found.push_back(r);
    return found;
}

class ListOutputTest : public WindowTest {
protected:
    void TearDown() override
    {
        for (ResultWindow *r : visibleResultWindows())
            delete r;
        WindowTest::TearDown();
    }

    QPointer<frmSettings> clickList()
    {
        QTest::mouseClick(child<QPushButton>("cmdOrvik"), Qt::LeftButton);
        return mWindow->findChild<frmSettings *>(QStringLiteral("frmSettings"));
    }

    PreviewCountingDesktop mDesktop;
    ResultWindowLauncher mLauncher{mDesktop, mMessages};
};

TEST_F(ListOutputTest, OutputOfTheOpenDesignEndsInTheResultWindow)
{
    open(TwelveComponents());
    ConnectListOutput(*mWindow, mLauncher);

    QPointer<frmSettings> dialog = clickList();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->chkDivi->isChecked() && dialog->chkTitl->isChecked() && dialog->chkForm->isChecked());
    // "Вывод" lies over "Перечень"
    const QPoint list = child<QPushButton>("cmdOrvik")->mapToGlobal(QPoint(0, 0));
    const QPoint output = dialog->cmdOutput->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(output.x(), list.x());
    EXPECT_LE(std::abs(output.y() - list.y()), child<QPushButton>("cmdOrvik")->height());
    // 3795 twips with the original form; the three boxes added above the
    // buttons lift the dialog by their 1065
    EXPECT_EQ(dialog->pos().y() - mWindow->pos().y(), TwipsToPixels(3795 - 1065));

    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
    EXPECT_EQ(mDesktop.previews, 1);

    const std::vector<ResultWindow *> results = visibleResultWindows();
    ASSERT_EQ(results.size(), 1u);
    const Worksheet &sheet = results.front()->workbook().activeSheet();
    QStringList designators;
    for (int row = 1; row <= 60; ++row)
        if (const QString d = sheet.displayText(row, 4); !d.isEmpty())
            designators << d;
    // the list of the design the editor holds, in designator order
    const QStringList expectedOrder{QStringLiteral("C1"), QStringLiteral("R1"), QStringLiteral("R5"),
                                    QStringLiteral("VD1")};
    qsizetype last = -1;
    for (const QString &d : expectedOrder) {
        const qsizetype at = designators.indexOf(d);
        EXPECT_GT(at, last) << d.toStdString() << " in " << designators.join(u' ').toStdString();
        last = at;
    }
    EXPECT_FALSE(designators.contains(QStringLiteral("P1")));
}

// "Спецификация" is enabled with the list and opens the options dialog over
// itself, without the list's group boxes; "Вывод" ends in the result window
// with the СП: its heading, the documents, each name once with its
// designators, and the save dialog names the file after the document.
TEST_F(ListOutputTest, TheSpOfTheOpenDesignEndsInTheResultWindow)
{
    open(TwelveComponents());
    ConnectListOutput(*mWindow, mLauncher);
    QPushButton *cmdDalmo = child<QPushButton>("cmdDalmo");
    ASSERT_TRUE(cmdDalmo->isEnabled());
    QTest::mouseClick(cmdDalmo, Qt::LeftButton);
    QPointer<frmSettings> dialog = mWindow->findChild<frmSettings *>(QStringLiteral("frmSettings"));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->tbsPE->tabText(0), QStringLiteral("Спецификация"));
    EXPECT_FALSE(dialog->chkDivi->isVisible());
    EXPECT_FALSE(dialog->chkTitl->isVisible());
    EXPECT_TRUE(dialog->chkForm->isVisible());
    const QPoint button = cmdDalmo->mapToGlobal(QPoint(0, 0));
    const QPoint output = dialog->cmdOutput->mapToGlobal(QPoint(0, 0));
    EXPECT_LE(std::abs(output.y() - button.y()), cmdDalmo->height());

    // "Перечень" meanwhile replaces it with the list's own dialog.
    QTest::mouseClick(child<QPushButton>("cmdOrvik"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    QPointer<frmSettings> listDialog = mWindow->findChild<frmSettings *>(QStringLiteral("frmSettings"));
    ASSERT_FALSE(listDialog.isNull());
    EXPECT_EQ(listDialog->tbsPE->tabText(0), QStringLiteral("Перечень элементов"));
    QTest::mouseClick(cmdDalmo, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialog = mWindow->findChild<frmSettings *>(QStringLiteral("frmSettings"));
    ASSERT_FALSE(dialog.isNull());

    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(mDesktop.previews, 1);
    const std::vector<ResultWindow *> results = visibleResultWindows();
    ASSERT_EQ(results.size(), 1u);
    const Worksheet &sheet = results.front()->workbook().activeSheet();
    QStringList texts;
    // The first sheet's table, to its last line as the margin strip leaves it.
    for (int row = 1; row < FirstSheetRow(kFirstSheetLastListRow + 1); ++row)
        for (int column = 3; column <= 21; ++column)
            if (const QString t = sheet.displayText(row, column); !t.isEmpty())
                texts << t;
    for (const char *expected : {"Поз.", "Обозначение", "Документация", "Перечень элементов", "Прочие изделия",
                                 "Резисторы", "R1", "C1", "VD1"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("R1")), 1);
    EXPECT_FALSE(texts.contains(QStringLiteral("DD1")));
    results.front()->saveXlsx();
    EXPECT_TRUE(mDesktop.suggested.endsWith(QStringLiteral("board СП.xlsx"))) << mDesktop.suggested.toStdString();
}

// The СП's dialog offers the ВП beside it: chosen, "Вывод" ends in the result
// window with the list of bought items on A3 across, named after it.
TEST_F(ListOutputTest, TheListOfBoughtItemsIsAChoiceBesideTheSp)
{
    open(TwelveComponents());
    ConnectListOutput(*mWindow, mLauncher);
    QTest::mouseClick(child<QPushButton>("cmdDalmo"), Qt::LeftButton);
    QPointer<frmSettings> dialog = mWindow->findChild<frmSettings *>(QStringLiteral("frmSettings"));
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(dialog->cboDocu->isVisible());
    EXPECT_EQ(dialog->cboDocu->currentText(), QStringLiteral("Спецификация (СП)"));
    QApplication::setActiveWindow(dialog.data());
    dialog->cboDocu->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dialog->cboDocu);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(dialog->cboDocu->currentText(), QStringLiteral("Ведомость покупных изделий (ВП)"));
    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<ResultWindow *> results = visibleResultWindows();
    ASSERT_EQ(results.size(), 1u);
    const Worksheet &sheet = results.front()->workbook().activeSheet();
    EXPECT_EQ(sheet.pageSetup().paper, PaperSize::A3);
    EXPECT_EQ(sheet.pageSetup().orientation, PageOrientation::Landscape);
    QStringList headings;
    for (int column = 1; column <= 30; ++column)
        headings << sheet.displayText(1, column);
    EXPECT_TRUE(headings.contains(QStringLiteral("Поставщик"))) << headings.join(u'|').toStdString();
    results.front()->saveXlsx();
    EXPECT_TRUE(mDesktop.suggested.endsWith(QStringLiteral("board ВП.xlsx"))) << mDesktop.suggested.toStdString();
}

// The run's findings beside the finished list: a click on a component's
// finding selects that component in the main window's grid, as a grid click
// would; the title-block finding names no component and selects nothing.
TEST_F(ListOutputTest, AClickOnAFindingSelectsItsComponentInTheGrid)
{
    open(TwelveComponents());
    ConnectListOutput(*mWindow, mLauncher);
    QPointer<frmSettings> dialog = clickList();
    ASSERT_FALSE(dialog.isNull());
    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    const std::vector<ResultWindow *> results = visibleResultWindows();
    ASSERT_EQ(results.size(), 1u);
    QListWidget *list = results.front()->findingsList();
    ASSERT_NE(list, nullptr);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    // what the list leaves out, in the design's order, then the missing record
    const QStringList expected{
        QStringLiteral("7 элементов не вошли в перечень: C2, C3, C4, DD1, X1, P1, r9 — подробнее: perechen check"),
        QStringLiteral("C2: Не вошёл в перечень: атрибут Title пуст"),
        QStringLiteral("C3: Не вошёл в перечень: атрибут Title пуст"),
        QStringLiteral("C4: Не вошёл в перечень: атрибут Title пуст"),
        QStringLiteral("DD1: Не вошёл в перечень: в атрибуте Title стоит «{» ({Title})"),
        QStringLiteral("X1: Не вошёл в перечень: атрибут Title пуст"),
        QStringLiteral("P1: Не вошёл в перечень: атрибут Title пуст"),
        QStringLiteral("r9: Не вошёл в перечень: позиционное обозначение не начинается с заглавной латинской буквы"),
        QStringLiteral("Нет записи основной надписи для «board.sch» в базе"),
    };
    EXPECT_EQ(lines, expected);
    // seven on the list: R1 to R5, C1, VD1
    ASSERT_NE(results.front()->summaryLine(), nullptr);
    EXPECT_EQ(results.front()->summaryLine()->text(), QStringLiteral("В перечне 7 из 14; 7 не вошли — см. Замечания"));

    auto *txtRefDes = child<QLineEdit>("txtRefDes");
    const auto selectedDesignator = [&] {
        const QModelIndexList rows = view()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().data().toString() : QString();
    };
    const auto clickLine = [&](const QString &line) {
        const QList<QListWidgetItem *> items = list->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        list->scrollToItem(items.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(items.front()).center());
    };
    clickLine(expected[4]);
    EXPECT_EQ(txtRefDes->text(), "DD1");
    EXPECT_EQ(mWindow->grid()->textMatrix(mWindow->grid()->row(), 0), "DD1");
    EXPECT_EQ(selectedDesignator(), "DD1");

    clickLine(expected[1]);
    EXPECT_EQ(txtRefDes->text(), "C2");
    EXPECT_EQ(selectedDesignator(), "C2");

    // the line over the findings names no one component
    clickLine(expected[0]);
    EXPECT_EQ(txtRefDes->text(), "C2");

    clickLine(expected.back());
    EXPECT_EQ(txtRefDes->text(), "C2");
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();
}

// A KiCad project with design variants: the dialog offers them, and the
// variant chosen is the list printed, with what the window changed and has
// not saved; nothing is written to the design for it.
TEST_F(ListOutputTest, TheDesignVariantChosenIsTheListPrinted)
{
    const QString project = mDir.filePath(QStringLiteral("kicad10"));
    ASSERT_NO_FATAL_FAILURE(copyFiles(QStringLiteral(PERECHEN_SOURCE_DIR "/tests/design/data/kicad10"), project));
    ASSERT_TRUE(mHost.serve(project + QStringLiteral("/multi.kicad_pro"))) << mHost.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(showLoaded());
    ConnectListOutput(*mWindow, mLauncher);
    const QMap<QString, QByteArray> before = filesIn(project);
    // As the attribute editor writes a field that is left.
    ASSERT_TRUE(WriteComponentAttribute(*mWindow->dbx(), mMessages, QStringLiteral("R1"), QStringLiteral("Note"),
                                        QStringLiteral("подбор")));

    QPointer<frmSettings> dialog = clickList();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(dialog->cboVari->isVisible());
    ASSERT_EQ(dialog->cboVari->count(), 3);
    EXPECT_EQ(dialog->cboVari->itemText(1), QStringLiteral("Lite"));
    QApplication::setActiveWindow(dialog);
    dialog->cboVari->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focusName(), QStringLiteral("cboVari"));
    pressKey(Qt::Key_Down);
    ASSERT_EQ(dialog->cboVari->currentText(), QStringLiteral("Lite"));
    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(texts().isEmpty()) << texts().join(u'|').toStdString();

    const std::vector<ResultWindow *> results = visibleResultWindows();
    ASSERT_EQ(results.size(), 1u);
    const Worksheet &sheet = results.front()->workbook().activeSheet();
    QStringList cells;
    for (int row = 1; row <= 60; ++row)
        for (int col = 1; col <= 20; ++col)
            if (const QString t = sheet.displayText(row, col); !t.isEmpty())
                cells << t;
    // Lite leaves out C1 and the amplifier's sheet, and gives R1 its own
    // value; the note is the one written in the window.
    const qsizetype r1 = cells.indexOf(QStringLiteral("R1"));
    ASSERT_GE(r1, 0) << cells.join(u'|').toStdString();
    EXPECT_EQ(cells.mid(r1, 4), (QStringList{QStringLiteral("R1"), QStringLiteral("0805 22 кОм"), QStringLiteral("1"),
                                             QStringLiteral("подбор")}));
    for (const char *gone : {"C1", "R3", "VD1"})
        EXPECT_FALSE(cells.contains(QString::fromLatin1(gone))) << gone;

    EXPECT_EQ(filesIn(project), before);
    QString status;
    ASSERT_EQ(mHost.command({QStringLiteral("status")}, &status), 0);
    EXPECT_TRUE(status.contains(QStringLiteral("unsaved changes: yes"))) << status.toStdString();
}

TEST_F(ListOutputTest, CancelLeavesNothingAndUnloadingTheWindowUnloadsTheDialog)
{
    open(TwelveComponents());
    ConnectListOutput(*mWindow, mLauncher);

    QPointer<frmSettings> dialog = clickList();
    ASSERT_FALSE(dialog.isNull());
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(visibleResultWindows().empty());
    EXPECT_EQ(mDesktop.previews, 0);

    dialog = clickList();
    ASSERT_FALSE(dialog.isNull());
    mWindow->close(); // the close box: no question, the dialog goes too
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_TRUE(texts().isEmpty());
}

} // namespace
} // namespace perechen::testing
