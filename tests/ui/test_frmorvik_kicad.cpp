// A KiCad project in the main window, against a real sch-host: the start-up
// finds the naming fields a symbol lacks shown by the design, so opening and
// leaving writes nothing; the list takes its titles from the designators, and
// a text reaches the file only when the user gives one.
#include "frmorvik_fixture.h"

#include "ui/windowstyle.h"

#include <QMap>

using namespace perechen;
using namespace perechen::testing;

namespace {

class Kicad : public WindowTest {
protected:
    // Copies a KiCad fixture project into the test folder and opens the
    // window on its root (registration declined).
    void openProject(const char *folder)
    {
        const QString from = QStringLiteral(PERECHEN_SOURCE_DIR "/tests/design/data/") + QString::fromLatin1(folder);
        mProject = mDir.filePath(QStringLiteral("project"));
        QDir().mkpath(mProject);
        for (const QString &name : QDir(from).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from + u'/' + name, mProject + u'/' + name)) << name.toStdString();
        mBefore = files();
        ASSERT_TRUE(mHost.serve(mProject + QStringLiteral("/board.kicad_sch"))) << mHost.error().toStdString();
        mMessages.answerNext(MessageAnswer::No);
        ASSERT_TRUE(load());
        mWindow->show();
        QApplication::setActiveWindow(mWindow.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(mWindow.get()));
        mMessages.clear();
    }
    QMap<QString, QByteArray> files() const
    {
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(mProject).entryList(QDir::Files))
            out.insert(name, ReadBytes(mProject + u'/' + name));
        return out;
    }
    bool unsaved()
    {
        QString out;
        EXPECT_EQ(mHost.command({QStringLiteral("status")}, &out), 0);
        EXPECT_TRUE(out.contains(QStringLiteral("unsaved changes: "))) << out.toStdString();
        return !out.contains(QStringLiteral("unsaved changes: no"));
    }
    static QColor textColour(const QLineEdit *box) { return box->palette().color(QPalette::Active, QPalette::Text); }
    void exitSaving()
    {
        mMessages.answerNext(MessageAnswer::Yes);
        QTest::mouseClick(child<QPushButton>("cmdExit"), Qt::LeftButton);
        ASSERT_TRUE(mWindow->hasEnded());
        ASSERT_GE(mMessages.shown().size(), 2u);
        EXPECT_EQ(mMessages.shown()[1].text, QStringLiteral("Схема успешно сохранена!"));
    }

    QString mProject;
    QMap<QString, QByteArray> mBefore;
};

} // namespace

TEST_F(Kicad, OpeningAndLeavingWritesNothingAndTitlesComeFromTheDesignators)
{
    for (const char *folder : {"kicad6fr", "kicad9"}) {
        SCOPED_TRACE(folder);
        openProject(folder);
        EXPECT_TRUE(mMessages.shown().empty());
        EXPECT_FALSE(unsaved());
        const int r1 = rowOf("R1");
        ASSERT_GT(r1, 0);
        EXPECT_TRUE(cell(r1, 1).startsWith(QStringLiteral("Резистор 0"))) << cell(r1, 1).toStdString();
        clickCell(r1, 1);
        EXPECT_EQ(child<QLineEdit>("txtTitle")->text(), QStringLiteral("Резистор"));
        EXPECT_EQ(textColour(child<QLineEdit>("txtTitle")), GreyText());
        EXPECT_NE(textColour(child<QLineEdit>("txtValue")), GreyText());
        EXPECT_EQ(child<QLabel>("lblTitle")->toolTip(), QStringLiteral("Название — поле Title"));
        EXPECT_EQ(child<QLabel>("lblAddit")->toolTip(), QStringLiteral("Доб. инф. — поле Addit"));
        EXPECT_FALSE(unsaved());
        // Even a save on the way out finds nothing to write.
        exitSaving();
        EXPECT_EQ(files(), mBefore);
        mWindow.reset();
        mHost.stop();
        QDir(mProject).removeRecursively();
    }
}

TEST_F(Kicad, AWrittenTitleBecomesTheSymbolsField)
{
    openProject("kicad9");
    clickCell(rowOf("VD1"), 1);
    auto *display = child<QLineEdit>("txtTitle");
    // Device:LED: the class word of KiCad's library, not of the letters
    ASSERT_EQ(display->text(), QStringLiteral("Светодиод"));
    clickOnTop(display);
    ASSERT_TRUE(child<QComboBox>("cboTitle")->hasFocus());
    pressKey(Qt::Key_End);
    typeKeys(QStringLiteral(" красный"));
    mWindow->grid()->widget()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(mMessages.shown().empty());
    EXPECT_EQ(display->text(), QStringLiteral("Светодиод красный"));
    EXPECT_NE(textColour(display), GreyText());
    const ComponentAttributes a = design(QStringLiteral("VD1"));
    EXPECT_EQ(a.Title, QStringLiteral("Светодиод красный"));
    EXPECT_FALSE(a.derived.contains(QStringLiteral("Title")));
    EXPECT_TRUE(a.derived.contains(QStringLiteral("SType")));
    EXPECT_TRUE(unsaved());
    exitSaving();
    const auto after = files();
    EXPECT_EQ(after.value(QStringLiteral("board.kicad_sch")), mBefore.value(QStringLiteral("board.kicad_sch")));
    EXPECT_TRUE(after.value(QStringLiteral("out.kicad_sch")).contains("(property \"Title\" \"Светодиод красный\""));
}
