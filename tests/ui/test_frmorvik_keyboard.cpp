// The main window driven the way a user drives it: keys go to the widget that
// has the focus, clicks land on whatever lies on top at their spot. Against a
// real sch-host.
#include "frmorvik_fixture.h"

#include "ui/windowstyle.h"

using namespace perechen;
using namespace perechen::testing;

namespace {

class Keyboard : public WindowTest {
protected:
    // The widget the user sees at the centre of `w`: `w` itself or a part of it.
    bool onTop(QWidget *w) const
    {
        QWidget *top = mWindow->childAt(w->mapTo(mWindow.get(), w->rect().center()));
        return top == w || w->isAncestorOf(top);
    }

    // The designs with components that lack a Value attribute, which start-up
    // never adds: DD1 and VD2.
    static std::vector<TestComponent> Parts()
    {
        std::vector<TestComponent> parts = TwelveComponents();
        parts.push_back(Part("VD2", {{QStringLiteral("Title"), QStringLiteral("Диод")}}));
        return parts;
    }
};

} // namespace

// The keys released in an edit list recompose the row before anything is
// written, whichever field it is; the row keeps the text after the field is left by the Tab key, and the
// design then holds it.
TEST_F(Keyboard, KeysTypedIntoAFieldRecomposeTheRowAsTheyComeAndTabWritesThem)
{
    open(Parts());
    const int r4 = rowOf("R4");
    clickCell(r4, 1);
    const struct {
        const char *field;
        const char *typed;
        const char *inRow;
        QString ComponentAttributes::*attribute;
        const char *written;
    } cases[] = {
        {"Value", " 1%", "10 кОм ± 1%", &ComponentAttributes::Value, "10k 1%"},
        {"Title", " С2-33", "Резистор С2-33", &ComponentAttributes::Title, "Резистор С2-33"},
        {"Addit", "(подбор)", "(подбор)", &ComponentAttributes::Addit, "(подбор)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto *display = child<QLineEdit>((std::string("txt") + c.field).c_str());
        clickOnTop(display);
        ASSERT_EQ(focusName(), QStringLiteral("cbo") + QString::fromLatin1(c.field));
        pressKey(Qt::Key_End);
        typeKeys(QString::fromUtf8(c.typed));
        EXPECT_TRUE(cell(r4, 1).contains(QString::fromUtf8(c.inRow))) << cell(r4, 1).toStdString();
        EXPECT_NE(design(QStringLiteral("R4")).*c.attribute, QString::fromUtf8(c.written));
        pressKey(Qt::Key_Tab);
        EXPECT_NE(focusName(), QStringLiteral("cbo") + QString::fromLatin1(c.field));
        EXPECT_EQ(design(QStringLiteral("R4")).*c.attribute, QString::fromUtf8(c.written));
        EXPECT_TRUE(cell(r4, 1).contains(QString::fromUtf8(c.inRow))) << cell(r4, 1).toStdString();
        EXPECT_EQ(display->text(), QString::fromUtf8(c.written));
    }
    // Backspace is a key like any other.
    clickOnTop(child<QLineEdit>("txtValue"));
    pressKey(Qt::Key_End);
    for (int i = 0; i < 3; ++i)
        pressKey(Qt::Key_Backspace);
    EXPECT_FALSE(cell(r4, 1).contains(QStringLiteral("±"))) << cell(r4, 1).toStdString();
    EXPECT_TRUE(mMessages.shown().empty());
}

// Right after start-up the first field's box holds the focus, so no focus
// arrives with a click on it. The first click on any field opens it all the
// same, and the keys then go into its edit list.
TEST_F(Keyboard, TheFirstClickAfterStartUpOpensTheFieldForTyping)
{
    for (const char *field : {"Title", "SType", "Value", "Addit", "Docum"}) {
        SCOPED_TRACE(field);
        mWindow.reset();
        open(Parts());
        ASSERT_EQ(refDes(), QStringLiteral("C1"));
        const std::string name(field);
        auto *edit = child<QComboBox>(("cbo" + name).c_str());
        const QString before = edit->currentText();
        clickOnTop(child<QLineEdit>(("txt" + name).c_str()));
        EXPECT_EQ(focusName(), edit->objectName());
        EXPECT_TRUE(onTop(edit));
        pressKey(Qt::Key_End);
        typeKeys(QStringLiteral("Ж"));
        EXPECT_EQ(edit->currentText(), before + QStringLiteral("Ж"));
    }
}

// The keys that move the grid's selection to another row hand that
// component to the editor as a click does; the grid keeps the keyboard.
TEST_F(Keyboard, KeysThatMoveInTheGridHandTheComponentOver)
{
    open(Parts());
    clickCell(rowOf("C2"), 2); // a note box opened here must not follow the keys
    clickCell(rowOf("C2"), 1);
    ASSERT_EQ(focusName(), QStringLiteral("Grid"));
    const auto selected = [this] {
        const QModelIndexList rows = view()->selectionModel()->selectedRows();
        return rows.size() == 1 ? cell(rows[0].row() + 1, 0) : QString();
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *refDes; // nullptr: wherever a page takes it
    } steps[] = {
        {Qt::Key_Up, {}, "C1"},          {Qt::Key_Up, {}, "C1"},       {Qt::Key_Down, {}, "C2"},
        {Qt::Key_End, {}, "X1"},         {Qt::Key_Up, {}, "VD2"},      {Qt::Key_Right, {}, "VD2"},
        {Qt::Key_PageUp, {}, nullptr},   {Qt::Key_Home, {}, "C1"},     {Qt::Key_PageDown, {}, nullptr},
        {Qt::Key_Home, Qt::ShiftModifier, "C1"}, {Qt::Key_Down, {}, "C2"}, {Qt::Key_Down, {}, "C3"},
        {Qt::Key_Down, {}, "C4"}, {Qt::Key_Down, {}, "DD1"}, {Qt::Key_Down, {}, "R1"},
    };
    QString previous = refDes();
    for (const auto &step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        pressKey(step.key, step.modifiers);
        EXPECT_EQ(focusName(), QStringLiteral("Grid"));
        EXPECT_EQ(refDes(), selected());
        if (step.refDes)
            EXPECT_EQ(refDes(), QString::fromLatin1(step.refDes));
        else
            EXPECT_NE(refDes(), previous);
        EXPECT_TRUE(mWindow->grid()->cellFont(rowOf(refDes().toLatin1().constData()), 0).bold());
        EXPECT_FALSE(child<QLineEdit>("txtNote")->isVisible());
        previous = refDes();
    }
    // The editor holds R1's attributes, not only its designator.
    EXPECT_EQ(child<QLineEdit>("txtValue")->text(), QStringLiteral("10k 10%"));
    EXPECT_EQ(child<QLineEdit>("txtTitle")->text(), QStringLiteral("Резистор"));
    EXPECT_TRUE(mMessages.shown().empty()) << texts().join(u'|').toStdString();
}

// Passing through fields writes nothing: with the editor gone, a write would
// show its failure. Only the placeholder shown as an empty text counts as a
// change, and a real change that cannot be written is reported, after the
// click that moved the focus has done its work.
TEST_F(Keyboard, OnlyARealChangeIsWrittenAndItsFailureWaitsForTheClick)
{
    open(Parts());
    clickCell(rowOf("DD1"), 1);
    // The placeholder title goes, the missing value is left alone.
    clickOnTop(child<QLineEdit>("txtTitle"));
    clickOnTop(child<QLineEdit>("txtValue"));
    ASSERT_EQ(focusName(), QStringLiteral("cboValue"));
    clickOnTop(child<QLineEdit>("txtDocum"));
    EXPECT_EQ(focusName(), QStringLiteral("cboDocum")); // the click that left Value arrived
    EXPECT_TRUE(mMessages.shown().empty()) << texts().join(u'|').toStdString();
    EXPECT_TRUE(design(QStringLiteral("DD1")).Title.isEmpty());

    mHost.stop();
    for (int i = 0; i < 12; ++i)
        pressKey(i % 2 ? Qt::Key_Backtab : Qt::Key_Tab, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
    clickOnTop(child<QLineEdit>("txtSType"));
    clickOnTop(child<QLineEdit>("txtAddit"));
    EXPECT_TRUE(mMessages.shown().empty()) << texts().join(u'|').toStdString();

    // A change the design does not take: VD2 has no Value attribute.
    ASSERT_TRUE(mHost.serve(mDir.filePath(QStringLiteral("board.sch"))));
    const int vd2 = rowOf("VD2");
    clickCell(vd2, 1);
    mMessages.clear();
    clickOnTop(child<QLineEdit>("txtValue"));
    typeKeys(QStringLiteral("КД521А"));
    clickCell(rowOf("R3"), 1);
    QApplication::processEvents();
    EXPECT_EQ(refDes(), QStringLiteral("R3"));
    ASSERT_EQ(texts(), QStringList{QStringLiteral("Атрибут Value компонента VD2 не записан в схему!\nПричина: Item Not Found")});
    EXPECT_FALSE(mMessages.buttonDown[0]);
    EXPECT_TRUE(design(QStringLiteral("VD2")).Value.isEmpty());
}

// Tab goes from field to field top to bottom, each time to a control that is
// on top and marked as the focused one, then to "Выделен", the grid, the
// buttons and, once open, the title-block panel; Shift+Tab goes back the same
// way. The tolerance list and the edit lists behind their boxes are never
// reached.
TEST_F(Keyboard, TabVisitsWhatTheUserSeesTopToBottom)
{
    serve(Parts());
    mMessages.answerNext(MessageAnswer::Yes); // registered: "Осн. надпись" shows
    ASSERT_TRUE(load());
    mWindow->show();
    QApplication::setActiveWindow(mWindow.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(mWindow.get()));
    QTest::mouseClick(child<QPushButton>("cmdTitle"), Qt::LeftButton);
    ASSERT_TRUE(mWindow->titleBlockPanel()->isVisible());

    const QStringList forward = {QStringLiteral("cboSType"), QStringLiteral("cboValue"), QStringLiteral("cboAddit"),
                                 QStringLiteral("cboDocum"), QStringLiteral("cmdSelect"), QStringLiteral("Grid"),
                                 QStringLiteral("cmdOrvik"), QStringLiteral("cmdDalmo"),  QStringLiteral("cmdTitle"),
                                 QStringLiteral("cmdSave"),
                                 QStringLiteral("cmdExit"),  QStringLiteral("txtSpra")};
    for (const char *d : {"R1", "DD1"}) {
        SCOPED_TRACE(d);
        clickCell(rowOf(d), 1);
        clickOnTop(child<QLineEdit>("txtTitle"));
        ASSERT_EQ(focusName(), QStringLiteral("cboTitle"));
        QStringList visited;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            pressKey(Qt::Key_Tab);
            QWidget *f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr);
            visited << f->objectName();
            EXPECT_TRUE(onTop(f)) << f->objectName().toStdString();
            if (auto *list = qobject_cast<QComboBox *>(f); list && f->parent() == mWindow.get()) {
                // The edit list in front is the focus mark: in the highlight colour.
                EXPECT_EQ(list->palette().color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
            }
            if (f == mWindow->grid()->widget()) {
                // The grid's frame turns to the highlight colour.
                EXPECT_EQ(f->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Highlight));
            }
        }
        EXPECT_EQ(visited, forward);
        QStringList back;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
            back.prepend(focusName());
        }
        EXPECT_EQ(back, QStringList{QStringLiteral("cboTitle")} + forward.mid(0, forward.size() - 1));
        // Every edit list not in edit lies behind its box again.
        for (const char *name : {"SType", "Value", "Addit", "Docum"}) {
            EXPECT_FALSE(onTop(child<QComboBox>((std::string("cbo") + name).c_str()))) << name;
        }
    }
    // An arrow key in a field in view changes what the user sees.
    clickCell(rowOf("DD1"), 1);
    clickOnTop(child<QLineEdit>("txtTitle"));
    pressKey(Qt::Key_Tab);
    pressKey(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("cboValue"));
    EXPECT_TRUE(onTop(child<QComboBox>("cboValue")));
    EXPECT_FALSE(child<QComboBox>("cboCent")->isVisible());
}

// The grey of captions and locked texts is one, and readable on white.
TEST_F(Keyboard, CaptionsUseOneReadableGrey)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    EXPECT_GE((1.0 + 0.05) / (luminance(GreyText()) + 0.05), 4.5);

    open(Parts());
    for (const char *label : {"lblTitle", "lblType", "lblSType", "lblValue", "lblAddit", "lblDocum"})
        EXPECT_EQ(child<QLabel>(label)->palette().color(QPalette::WindowText), GreyText()) << label;
    EXPECT_EQ(child<QLineEdit>("txtType")->palette().color(QPalette::Text), GreyText());
    for (const char *label : {"lblSpra", "lblDesi", "lblAppr"})
        EXPECT_EQ(child<QLabel>(label)->palette().color(QPalette::WindowText), GreyText()) << label;
    EXPECT_EQ(child<QLineEdit>("txtTdoc")->palette().color(QPalette::Disabled, QPalette::Text), GreyText());
}
