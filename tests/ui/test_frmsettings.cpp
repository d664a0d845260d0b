#include "ui/frmsettings.h"

#include "schematic/dbxlibrary.h"
#include "spreadsheet/workbook.h"
#include "ui/titleblockpanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace perechen;

namespace {

const QString kDemo = QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch");

// Starts a plain application and notes what the dialog showed at that moment.
class WatchingLauncher final : public SpreadsheetLauncher {
public:
    std::shared_ptr<SpreadsheetApplication> start() override
    {
        ++starts;
        if (auto *dialog = qobject_cast<frmSettings *>(watched))
            messageShown = dialog->lblMesage->isVisible() && !dialog->cmdOutput->isVisible();
        last = std::make_shared<SpreadsheetApplication>();
        return last;
    }
    QPointer<QWidget> watched;
    int starts = 0;
    bool messageShown = false;
    std::shared_ptr<SpreadsheetApplication> last;
};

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
    WatchingLauncher launcher;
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
    EXPECT_EQ(launcher.starts, 0);
    EXPECT_TRUE(messages.shown().empty());

    frmSettings *again = show();
    EXPECT_TRUE(again->chkDivi->isChecked());
    EXPECT_TRUE(again->chkTitl->isChecked());
    EXPECT_TRUE(again->chkForm->isChecked());
}

TEST_F(FrmSettingsTest, OutputRunsTheChosenStagesOnTheDemoDesign)
{
    ASSERT_TRUE(dbx.isLoaded()) << dbx.error().toStdString();
    QString reason;
    ASSERT_TRUE(dbx.serveDesignFile(kDemo, &reason)) << reason.toStdString();
    QPointer<frmSettings> dialog = show();
    launcher.watched = dialog.data();
    dialog->chkForm->setChecked(false);
    QTest::mouseClick(dialog->cmdOutput, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(launcher.starts, 1);
    EXPECT_TRUE(launcher.messageShown);
    EXPECT_TRUE(messages.shown().empty());
    ASSERT_NE(launcher.last, nullptr);
    EXPECT_TRUE(launcher.last->isVisible());
    const Worksheet &sheet = launcher.last->activeWorkbook()->activeSheet();
    EXPECT_EQ(sheet.displayText(1, 3), "Наименование");
    EXPECT_EQ(sheet.displayText(3, 2), "BQ1");
    // no frame: the list keeps its five columns
    EXPECT_EQ(sheet.lastUsedColumn(), 5);
    dbx.serveDesignFile(QString());
}
