#include "ui/frmsettings.h"
#include "../recordingmessages.h"

#include "output/frame.h"
#include "schematic/dbxlibrary.h"
#include "spreadsheet/workbook.h"
#include "ui/resultwindow.h"
#include "ui/titleblockpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace perechen;

namespace {

const QString kDemo = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch");
const QString kVariants = QStringLiteral(PERECHEN_SOURCE_DIR "/tests/design/data/kicad10/multi.kicad_pro");

// The desktop of the result window, answered here: the print preview that
// ends the frame stage returns at once and notes what the options dialog
// showed meanwhile. Files are never asked for in these tests.
class AnsweringDesktop final : public ResultDesktop {
public:
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    bool choosePrinter(QWidget *, QPrinter &) override { return false; }
    void printPreview(QWidget *, const Worksheet &sheet) override
    {
        ++previews;
        previewedSheets = sheet.displayText(FirstSheetRow(32), 14);
        if (auto *dialog = qobject_cast<frmSettings *>(watched))
            messageShown = dialog->isVisible() && dialog->lblMesage->isVisible() && !dialog->cmdOutput->isVisible();
    }
    bool openUrl(const QUrl &) override { return false; }

    QPointer<QWidget> watched;
    int previews = 0;
    QString previewedSheets;
    bool messageShown = false;
};

std::vector<ResultWindow *> resultWindows()
{
    std::vector<ResultWindow *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *r = qobject_cast<ResultWindow *>(w); r && r->isVisible())
            found.push_back(r);
    }
    return found;
}

struct MainWindowStandIn {
    MainWindowStandIn()
    {
        window.setGeometry(200, 150, TwipsToPixels(8055), TwipsToPixels(7280));
        cmdOrvik = new QPushButton(QStringLiteral("Перечень"), &window);
        cmdOrvik->setGeometry(TwipsToPixels(90), TwipsToPixels(6270), TwipsToPixels(1485), TwipsToPixels(450));
        window.show();
    }
    QWidget window;
    QPushButton *cmdOrvik = nullptr;
};

class FrmSettingsTest : public ::testing::Test {
protected:
    frmSettings *show()
    {
        return showListOutputDialog(&main.window, main.cmdOrvik,
                                    {[] { return QStringLiteral("demo.sch"); }, messages, dbx, launcher,
                                     QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), record});
    }

    MainWindowStandIn main;
    RecordingMessages messages;
    DbxLibrary dbx{QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll")};
    AnsweringDesktop desktop;
    ResultWindowLauncher launcher{desktop, messages};
    TitleBlockRecord record;
};

} // namespace

TEST_F(FrmSettingsTest, ShowsTickedOptionsOverTheListButton)
{
    frmSettings *dialog = show();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Настройки");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(dialog->tbsPE->count(), 1);
    EXPECT_EQ(dialog->tbsPE->tabText(0), "Перечень элементов");
    struct Box {
        QCheckBox *box;
        const char *name;
        QString text;
        int top;
    };
    for (const Box &b : {Box{dialog->chkDivi, "chkDivi", "Разделение групп элементов", 945},
                         Box{dialog->chkTitl, "chkTitl", "Заголовки групп элементов", 1260},
                         Box{dialog->chkForm, "chkForm", "Оформление", 1575}}) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.box->objectName(), b.name);
        EXPECT_EQ(b.box->text(), b.text);
        EXPECT_TRUE(b.box->isChecked());
        EXPECT_EQ(b.box->y(), TwipsToPixels(b.top));
    }
    EXPECT_EQ(dialog->cmdOutput->text(), "Вывод");
    EXPECT_EQ(dialog->cmdCancel->text(), "Отмена");
    EXPECT_EQ(dialog->cmdCancel->x(), TwipsToPixels(2400));
    EXPECT_FALSE(dialog->lblMesage->isVisible());
    EXPECT_EQ(dialog->lblMesage->text(), "Пожалуйста подождите, идет оформление...");
    EXPECT_TRUE(dialog->lblMesage->font().bold());
    // left edges meet; the top follows the placing rule
    EXPECT_EQ(dialog->pos().x(), main.window.pos().x());
    EXPECT_EQ(dialog->pos().y(), main.window.pos().y() + main.cmdOrvik->y() - dialog->cmdOutput->y()
                                     - dialog->cmdOutput->height() / 2);
    // modeless: the main window still takes input
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FrmSettingsTest, CancelLeavesNothingAndTheNextShowingIsTickedAgain)
{
    QPointer<frmSettings> dialog = show();
    dialog->chkDivi->setChecked(false);
    dialog->chkForm->setChecked(false);
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(resultWindows().empty());
    EXPECT_TRUE(messages.shown().empty());

    frmSettings *again = show();
    EXPECT_TRUE(again->chkDivi->isChecked());
    EXPECT_TRUE(again->chkTitl->isChecked());
    EXPECT_TRUE(again->chkForm->isChecked());
}

// No caption is cut off at the form's edge: the range style's breaks onto a
// second line inside its box, and a click on that line ticks the box.
TEST_F(FrmSettingsTest, EveryCaptionIsShownWhole)
{
    QPointer<frmSettings> dialog = show();
    for (QCheckBox *box :
         {dialog->chkDivi, dialog->chkTitl, dialog->chkForm, dialog->chkDash, dialog->chkRegi, dialog->chkGost}) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const QFontMetrics metrics(box->font());
        const int flags = box == dialog->chkDash ? Qt::TextWordWrap : 0;
        const QRect needed = metrics.boundingRect(contents, flags, box->text());
        EXPECT_LE(needed.width(), contents.width());
        EXPECT_LE(needed.height(), contents.height());
        EXPECT_LE(box->geometry().right(), dialog->tbsPE->geometry().right());
    }
    const bool before = dialog->chkDash->isChecked();
    QTest::mouseClick(dialog->chkDash, Qt::LeftButton, {},
                      QPoint(dialog->chkDash->width() / 2, dialog->chkDash->height() - 3));
    EXPECT_NE(dialog->chkDash->isChecked(), before);
    EXPECT_LE(dialog->chkDash->geometry().bottom(), dialog->chkRegi->geometry().top());
    EXPECT_LE(dialog->chkRegi->geometry().bottom(), dialog->chkGost->geometry().top());
}

// The range style stays as the user last chose it; the change sheet is
// asked for anew.
TEST_F(FrmSettingsTest, RemembersTheRangeStyle)
{
    QPointer<frmSettings> dialog = show();
    EXPECT_EQ(dialog->chkDash->text(), "Диапазоны через тире (ГОСТ 2.701, изм. 2012)");
    EXPECT_EQ(dialog->chkRegi->text(), "Лист регистрации изменений");
    EXPECT_EQ(dialog->chkGost->text(), "Шрифт ГОСТ 2.304");
    EXPECT_FALSE(dialog->chkDash->isChecked());
    EXPECT_FALSE(dialog->chkRegi->isChecked());
    EXPECT_FALSE(dialog->chkGost->isChecked());
    dialog->chkDash->setChecked(true);
    dialog->chkRegi->setChecked(true);
    dialog->chkGost->setChecked(true);
    const ListOutputOptions chosen = dialog->options();
    EXPECT_TRUE(chosen.dashRanges && chosen.changeSheet && chosen.gostFont);
    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (ResultWindow *w : resultWindows())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    frmSettings *again = show();
    EXPECT_TRUE(again->chkDash->isChecked());
    EXPECT_FALSE(again->chkRegi->isChecked());
    EXPECT_TRUE(again->chkGost->isChecked()); // the drawing font is remembered too
    again->chkDash->setChecked(false);
    again->chkGost->setChecked(false);
    QTest::mouseClick(again->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (ResultWindow *w : resultWindows())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmSettings *third = show();
    EXPECT_FALSE(third->chkDash->isChecked());
    EXPECT_FALSE(third->chkGost->isChecked());
}

TEST_F(FrmSettingsTest, OutputEndsInTheResultWindowWithTheList)
{
    ASSERT_TRUE(dbx.isLoaded()) << dbx.error().toStdString();
    QString reason;
    ASSERT_TRUE(dbx.serveDesignFile(kDemo, &reason)) << reason.toStdString();
    QPointer<frmSettings> dialog = show();
    desktop.watched = dialog.data();
    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(messages.shown().empty());
    // the frame stage ended in the print preview, the dialog saying it works
    EXPECT_EQ(desktop.previews, 1);
    EXPECT_TRUE(desktop.messageShown);
    const std::vector<ResultWindow *> windows = resultWindows();
    ASSERT_EQ(windows.size(), 1u);
    ResultWindow *result = windows.front();
    const Worksheet &sheet = result->workbook().activeSheet();
    EXPECT_EQ(sheet.displayText(1, 6), "Наименование");
    EXPECT_EQ(sheet.displayText(3, 4), "BQ1");
    EXPECT_EQ(sheet.displayText(FirstSheetRow(36), 11), "Формат А4");
    EXPECT_EQ(desktop.previewedSheets, sheet.displayText(FirstSheetRow(32), 14));
    EXPECT_EQ(QString::number(result->pageCount()), sheet.displayText(FirstSheetRow(32), 14));
    result->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dbx.serveDesignFile(QString());
}

// The list of design variants comes with a design whose project defines
// them, below the boxes, the design itself first; the buttons move down by
// its height and "Вывод" still comes over "Перечень".
TEST_F(FrmSettingsTest, OffersTheDesignVariantsOnlyWhenTheDesignHasAny)
{
    ASSERT_TRUE(dbx.isLoaded()) << dbx.error().toStdString();
    struct Case {
        QString design;
        QStringList variants;
    };
    for (const Case &c : {Case{kDemo, {}}, Case{kVariants, {QStringLiteral("Lite"), QStringLiteral("Full")}}}) {
        SCOPED_TRACE(c.design.toStdString());
        QString reason;
        ASSERT_TRUE(dbx.serveDesignFile(c.design, &reason)) << reason.toStdString();
        QPointer<frmSettings> dialog = show();
        const bool offered = !c.variants.isEmpty();
        EXPECT_EQ(dialog->lblVari->isVisible(), offered);
        EXPECT_EQ(dialog->cboVari->isVisible(), offered);
        const int below = offered ? 630 : 0;
        EXPECT_EQ(dialog->height(), TwipsToPixels(3030 + 1065 + below));
        EXPECT_EQ(dialog->cmdOutput->y(), TwipsToPixels(2520 + 1065 + below));
        EXPECT_EQ(dialog->cmdCancel->y(), dialog->cmdOutput->y());
        EXPECT_EQ(dialog->pos().y(), main.window.pos().y() + main.cmdOrvik->y() - dialog->cmdOutput->y()
                                         - dialog->cmdOutput->height() / 2);
        EXPECT_EQ(dialog->options().variant, QString());
        if (offered) {
            EXPECT_EQ(dialog->lblVari->text(), QStringLiteral("Вариант исполнения:"));
            EXPECT_GE(dialog->cboVari->y(), dialog->chkRegi->geometry().bottom());
            EXPECT_LE(dialog->cboVari->geometry().bottom(), dialog->tbsPE->geometry().bottom());
            QStringList entries;
            for (int i = 0; i < dialog->cboVari->count(); ++i)
                entries << dialog->cboVari->itemText(i);
            EXPECT_EQ(entries, QStringList{QStringLiteral("Основной (без варианта)")} + c.variants);
            EXPECT_EQ(dialog->cboVari->currentIndex(), 0);
            // Chosen from the keyboard, as the user would.
            QApplication::setActiveWindow(dialog);
            dialog->cboVari->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), dialog->cboVari);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            EXPECT_EQ(dialog->options().variant, c.variants[1]);
        }
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
    dbx.serveDesignFile(QString());
}
