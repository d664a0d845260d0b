/*
 * Exercises TitleBlockPanel inside a plain QWidget window over a per-test copy of the store file.
 * It drives the panel with simulated clicks, double clicks and keys, then checks widget text,
 * palette colours and stacking order, and reads back the DOCS row for board.sch directly through
 * sqlite3. The fixture copies and registers the database, builds the panel closed, and shows and
 * activates the window before each test. setColumn and column bypass the panel, so a test can
 * plant stale values behind its back and then see exactly what a write stored. WindowMessages
 * records every message and can move the activation elsewhere, as a modal box would.
 */
#include "ui/titleblockpanel.h"
#include "../recordingmessages.h"

#include "store/docstore.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>

using namespace perechen;

namespace {

// FILE value of the row RegisterSchematic adds; every setColumn and column query matches on it,
// and mName starts as it.
const QString kSchematic = QStringLiteral("board.sch");
// Handed to the panel as its "today" callback, so the date tests expect "12.05.04" whatever the
// real clock says.
const QDate kToday(2004, 5, 12);

// Answers like RecordingMessages; with a thief set, each box also takes the
// activation from the window, as a real modal box does.
class WindowMessages final : public MessageSeam {
public:
    // Records the message first; only then, with a thief set, shows and activates it, so the panel
    // sees its window deactivated while the message is up. The recorded answer is returned
    // unchanged.
    MessageAnswer show(const Message &message) override
    {
        const MessageAnswer answer = mRecorded.show(message);
        if (mThief) {
            mThief->show();
            QApplication::setActiveWindow(mThief);
        }
        return answer;
    }
    const std::vector<Message> &shown() const { return mRecorded.shown(); }
    // Not owned; a test sets it and must clear it before the widget it points to is destroyed.
    QWidget *mThief = nullptr;

private:
    RecordingMessages mRecorded;
};

// The panel in a stand-in for the main window, over a real store file with a
// row for board.sch.
class TitleBlockPanelTest : public ::testing::Test {
protected:
    // Each test gets its own writable copy of DATABASE.mdb in a fresh temporary directory, so
    // writes never leak between tests. The panel's name callback reads mName on each call, so
    // changing mName changes which row a later opening uses.
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mDatabase = mDir.filePath(kDocStoreFileName);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), mDatabase));
        QFile::setPermissions(mDatabase, QFile::ReadOwner | QFile::WriteOwner);
        // A failed ASSERT here aborts the test before any widget is built.
        ASSERT_TRUE(RegisterSchematic(mDatabase, kSchematic, mMessages));

        mWindow.setFixedWidth(TwipsToPixels(7965));
        // A button outside the panel; clicking it takes the focus out of whatever box is in edit,
        // which is how leave() triggers a write.
        mElsewhere = new QPushButton(QStringLiteral("Осн. надпись"), &mWindow);
        mElsewhere->setGeometry(10, 10, 100, 25);
        // The panel is given mRecord, and ReopeningShowsWhatWasStored expects it to hold the
        // values read at opening.
        mPanel = new TitleBlockPanel(
            &mWindow, [this] { return mName; }, mDatabase, mMessages, [] { return kToday; }, mRecord);
        mPanel->showClosed();
        mWindow.show();
        QApplication::setActiveWindow(&mWindow);
        // Waiting for activation matters: focus-in and focus-out events, which drive editing and
        // storing, reach only widgets of the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mWindow));
    }

    // Finds a panel descendant by object name; a miss records a non-fatal failure naming the
    // widget and returns nullptr.
    template <class T = QWidget> T *child(const QString &name)
    {
        T *widget = mPanel->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // Opens its own connection each call, so the panel's state is bypassed. The column name is
    // spliced in with arg because identifiers cannot be bound. With nullopt, parameter 1 stays
    // unbound and SQLite stores NULL: setColumn("SPRA", nullopt) runs "UPDATE DOCS SET SPRA = ?
    // WHERE FILE = ?" with only the file bound.
    void setColumn(const QString &code, const std::optional<QString> &value)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(mDatabase).constData(), &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QStringLiteral("UPDATE DOCS SET %1 = ? WHERE FILE = ?;").arg(code).toUtf8();
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK);
        const QByteArray text = value.value_or(QString()).toUtf8(), name = kSchematic.toUtf8();
        if (value)
            sqlite3_bind_text(st, 1, text.constData(), -1, SQLITE_TRANSIENT);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local QByteArrays need not outlive
        // the statement.
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        // DONE also comes back when no row matched, so this does not prove the row exists.
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // The column as stored; nullopt for NULL.
    std::optional<QString> column(const QString &code)
    {
        // A failed open, a failed prepare or a missing row all give nullopt too, so a missing file
        // reads the same as a NULL column.
        sqlite3 *db = nullptr;
        std::optional<QString> result;
        if (sqlite3_open(QFile::encodeName(mDatabase).constData(), &db) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            const QByteArray sql = QStringLiteral("SELECT %1 FROM DOCS WHERE FILE = ?;").arg(code).toUtf8();
            const QByteArray name = kSchematic.toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
                // Checking the type first separates NULL from empty text, which
                // sqlite3_column_text would both turn into "".
                if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
                    result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            }
            sqlite3_finalize(st);
        }
        // Called even when the open failed, since sqlite3_open can still hand back a handle, and
        // closing nullptr is harmless.
        sqlite3_close(db);
        return result;
    }

    // Closes an open panel first, so every call is a fresh opening that re-reads the store. The
    // tip returned on opening is the hide tip.
    void open()
    {
        if (mPanel->isOpen())
            mPanel->toggle();
        EXPECT_EQ(mPanel->toggle(), kHideTitleBlockTip);
    }

    // A click as the user makes it: the widget on top at that spot gets it.
    void clickAt(QWidget *box, std::optional<QPoint> at = std::nullopt)
    {
        // Clicks whatever childAt reports at that window point, not the named box itself. An
        // overlapping widget, such as a combo box raised in front or txtIzml over the right of
        // txtIzme, therefore gets the click, just as it would for a real user.
        const QPoint inWindow = box->mapTo(&mWindow, at.value_or(box->rect().center()));
        QWidget *target = mWindow.childAt(inWindow);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&mWindow, inWindow));
    }
    void doubleClick(QWidget *box)
    {
        QWidget *target = box;
        // A QPlainTextEdit receives mouse events on its viewport, so the double click is sent
        // there.
        if (auto *lines = qobject_cast<QPlainTextEdit *>(box))
            target = lines->viewport();
        QTest::mouseDClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    void leave() { clickAt(mElsewhere); }
    // Acts on the focus widget, which may be a combo box the click redirected to. Ctrl+A then
    // Backspace empties it first; with empty text the box is just cleared.
    void typeOver(const QString &text)
    {
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        type(editor, text);
    }
    // Key by key; Cyrillic letters come as key events that carry only their text.
    static void type(QWidget *editor, const QString &text)
    {
        for (const QChar ch : text) {
            // A newline is sent as Return so multi-line boxes get a real line break.
            if (ch == QLatin1Char('\n'))
                QTest::keyClick(editor, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }

    QColor base(const QWidget *w) const { return w->palette().color(QPalette::Base); }
    // The window's ToolTipBase colour, which a box and its companions take while in edit.
    QColor highlight() const { return mWindow.palette().color(QPalette::ToolTipBase); }
    QColor idle() const { return mWindow.palette().color(QPalette::Base); }
    // Later children of a parent paint over earlier siblings, so a higher index in the parent's
    // child list means in front. Both widgets must share a parent.
    static bool inFront(const QWidget *a, const QWidget *b)
    {
        const QObjectList &stack = a->parent()->children();
        return stack.indexOf(a) > stack.indexOf(b);
    }

    QTemporaryDir mDir;
    QString mDatabase;
    QString mName = kSchematic;
    WindowMessages mMessages;
    TitleBlockRecord mRecord;
    // Declared after the directory, messages and record the panel was given, so the window and its
    // child panel are destroyed before them.
    QWidget mWindow;
    // Owned by mWindow, as is mPanel.
    QPushButton *mElsewhere = nullptr;
    TitleBlockPanel *mPanel = nullptr;
};

TEST_F(TitleBlockPanelTest, OpeningAndClosingSetTheWindowHeightAndTooltip)
{
    EXPECT_FALSE(mPanel->isOpen());
    // Closed, the client height comes from kWindowClosedTwips; toggle returns the tooltip text for
    // the control that opens or closes the panel.
    EXPECT_EQ(mWindow.height(), WindowClientHeight(kWindowClosedTwips));
    // Closed, the panel lies wholly below the window's lower edge.
    EXPECT_GE(mPanel->y(), mWindow.height());

    EXPECT_EQ(mPanel->toggle(), kHideTitleBlockTip);
    EXPECT_TRUE(mPanel->isOpen());
    EXPECT_EQ(mWindow.height(), WindowClientHeight(kWindowOpenTwips));
    // Open, the panel must fit wholly inside the taller window.
    EXPECT_LE(mPanel->geometry().bottom(), mWindow.height());

    EXPECT_EQ(mPanel->toggle(), kShowTitleBlockTip);
    EXPECT_FALSE(mPanel->isOpen());
    EXPECT_EQ(mWindow.height(), WindowClientHeight(kWindowClosedTwips));
}

// Out of sight, the boxes are out of the Tab key's reach too: an unseen box
// left again would overwrite its column.
TEST_F(TitleBlockPanelTest, ClosedPanelTakesNoFocus)
{
    // Plants a value so that any stray write from an unseen box, even of empty text, would show up
    // as a change.
    setColumn(QStringLiteral("SPRA"), QStringLiteral("АБВГ.1"));
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened and closed again" : "never opened");
        if (opened) {
            open();
            // Putting the focus in txtSpra before closing checks that closing also gives that
            // focus up.
            clickAt(child(QStringLiteral("txtSpra")));
            mPanel->toggle();
        }
        for (int i = 0; i < 4; ++i) {
            // With nothing focused, the Tab goes to the window itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &mWindow, Qt::Key_Tab);
            EXPECT_FALSE(mPanel->isAncestorOf(QApplication::focusWidget()));
        }
        // The column is unchanged, which proves no box was entered and left while hidden.
        EXPECT_EQ(column(QStringLiteral("SPRA")), QStringLiteral("АБВГ.1"));
    }
    open();
    clickAt(mElsewhere);
    QTest::keyClick(mElsewhere, Qt::Key_Tab);
    // Once open again, txtSpra follows the outside button in the Tab order.
    EXPECT_EQ(QApplication::focusWidget(), child(QStringLiteral("txtSpra")));
}

// Every kind of field writes its column on leaving, the unchanged text too,
// and an emptied box writes NULL.
TEST_F(TitleBlockPanelTest, LeavingABoxWritesItsColumn)
{
    struct Case {
        const char *box, *code, *value;
        // Some fields highlight a companion too, such as the lblOboz frame or the txtTdoc box; an
        // empty list checks no colour.
        std::vector<const char *> highlighted; // while the field is edited
    };
    const Case cases[] = {
        {"txtSpra", "SPRA", "АБВГ.301412.005", {"txtSpra"}},
        {"txtIcus", "ICUS", "XX-17", {"txtIcus"}},
        {"txtLite", "LITE", "О1", {"txtLite"}},
        {"txtIzmd", "IZMD", "12.05.04", {"txtIzmd"}},
        {"txtAppd", "APPD", "01.02.03", {"txtAppd"}},
        {"txtDesi", "DESI", "Иванов", {}},
        {"txtAddb", "ADDB", "Согл.", {}},
        {"txtInde", "INDE", "И-2", {}},
        {"txtOboz", "OBOZ", "АБВГ.123456.001 ПЭ3", {"txtOboz", "lblOboz"}},
        {"txtNaim", "NAIM", "Усилитель\r\nмощности", {"txtNaim", "txtTdoc"}},
        {"txtFirm", "FIRM", "ООО\r\n\"Ромашка\"", {"txtFirm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        const QString code = QString::fromLatin1(c.code), value = QString::fromUtf8(c.value);
        setColumn(code, value);
        open();
        // After opening has read the value, the row is changed directly, so leaving without typing
        // must still write the box's text back over "stale".
        setColumn(code, QStringLiteral("stale")); // changed behind the panel's back

        QWidget *box = child(QString::fromLatin1(c.box));
        clickAt(box);
        for (const char *name : c.highlighted)
            EXPECT_EQ(base(child(QString::fromLatin1(name))), highlight()) << name;
        leave();
        // The multi-line values keep their stored CR LF pairs on the way back.
        EXPECT_EQ(column(code), value);
        for (const char *name : c.highlighted)
            EXPECT_EQ(base(child(QString::fromLatin1(name))), idle()) << name;

        clickAt(box);
        typeOver(QString());
        leave();
        // An emptied box stores NULL, not an empty string, and shows no message.
        EXPECT_EQ(column(code), std::nullopt);
        EXPECT_TRUE(mMessages.shown().empty());
    }
}

// The darkest grey level painted in the widget.
int darkest(QWidget *widget)
{
    // Starts at 255, so a blank widget reports 255; the lower the result, the darker the darkest
    // pixel.
    const QImage image = widget->grab().toImage();
    int level = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            level = std::min(level, qGray(image.pixel(x, y)));
    return level;
}

TEST_F(TitleBlockPanelTest, PlainFieldLabelDarkensWhileEdited)
{
    open();
    for (const char *name : {"Spra", "Perv", "Lite"}) {
        SCOPED_TRACE(name);
        auto *label = child<QLabel>(QStringLiteral("lbl") + QLatin1String(name));
        // Idle, the label is painted in a grey unlike the window's text colour.
        const QColor grey = label->palette().color(QPalette::WindowText);
        EXPECT_NE(grey, mWindow.palette().color(QPalette::WindowText));
        const int idleLevel = darkest(label);
        clickAt(child(QStringLiteral("txt") + QLatin1String(name)));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), mWindow.palette().color(QPalette::WindowText));
        // A margin of 60 grey levels shows the label was repainted, not merely given a new
        // palette.
        EXPECT_LT(darkest(label) + 60, idleLevel); // painted in that colour, too
        leave();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), grey);
    }
}

// The combo box comes in front for editing, passes each change on to its text
// box at once, and goes behind the text box and the date box when left.
TEST_F(TitleBlockPanelTest, ComboFieldsEditInFrontAndStoreWhenLeft)
{
    struct Case {
        const char *code, *label, *date;
    };
    // Addb and Addf have no label to check; a date entry names the date box that must also sit in
    // front of the combo box after leaving.
    const Case cases[] = {
        {"Inde", "lblInde", nullptr}, {"Desi", "lblDesi", "txtDesd"}, {"Chec", "lblChec", "txtChed"},
        {"Addb", nullptr, nullptr},   {"Addf", nullptr, "txtAddd"},   {"Ncon", "lblNcon", "txtNcod"},
        {"Appr", "lblAppr", "txtAppd"},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto *box = child<QLineEdit>(QStringLiteral("txt") + QLatin1String(c.code));
        auto *combo = child<QComboBox>(QStringLiteral("cbo") + QLatin1String(c.code));
        auto *label = c.label ? child<QLabel>(QLatin1String(c.label)) : nullptr;
        EXPECT_TRUE(inFront(box, combo));

        // The click on the text box ends on its combo box, which is raised above the text box.
        clickAt(box);
        EXPECT_EQ(QApplication::focusWidget(), combo);
        EXPECT_TRUE(inFront(combo, box));
        if (label) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), mWindow.palette().color(QPalette::WindowText));
        }
        // typeOver types into the combo box, since that now has the focus; the text box mirrors
        // every change at once.
        typeOver(QStringLiteral("Петр"));
        EXPECT_EQ(box->text(), QStringLiteral("Петр"));
        type(combo, QStringLiteral("ов"));
        EXPECT_EQ(box->text(), QStringLiteral("Петров"));
        QTest::keyClick(combo, Qt::Key_Return);
        // Enter does not store; the column stays NULL until the field is left.
        EXPECT_EQ(column(QString::fromLatin1(c.code).toUpper()), std::nullopt);

        leave();
        EXPECT_EQ(column(QString::fromLatin1(c.code).toUpper()), QStringLiteral("Петров"));
        EXPECT_TRUE(inFront(box, combo));
        if (c.date) {
            EXPECT_TRUE(inFront(child(QLatin1String(c.date)), combo));
        }
        if (label) {
            EXPECT_NE(label->palette().color(QPalette::WindowText), mWindow.palette().color(QPalette::WindowText));
        }
        EXPECT_EQ(combo->count(), 0); // Enter adds nothing to the list
    }

    // The Tab key goes to the combo box directly, which comes in front.
    clickAt(child(QStringLiteral("txtIcus")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *inde = child<QComboBox>(QStringLiteral("cboInde"));
    EXPECT_EQ(QApplication::focusWidget(), inde);
    EXPECT_TRUE(inFront(inde, child(QStringLiteral("txtInde"))));

    // Shift+Tab leaves the field instead of landing on its text box, which
    // would give the focus straight back to the combo box.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto *box = child(QStringLiteral("txt") + QLatin1String(c.code));
        auto *combo = child(QStringLiteral("cbo") + QLatin1String(c.code));
        clickAt(box);
        ASSERT_EQ(QApplication::focusWidget(), combo);
        // Back-tab from the combo box must skip its own text box; landing there would send the
        // focus straight back.
        QTest::keyClick(combo, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), combo);
        EXPECT_NE(QApplication::focusWidget(), box);
        EXPECT_TRUE(inFront(box, combo));
    }
}

// A text box hands the focus on to its combo box at once, by click or by Tab:
// it keeps no blinking text cursor of its own behind the combo box.
TEST_F(TitleBlockPanelTest, ATextBoxLeftForItsComboBoxShowsNoCursor)
{
    open();
    for (const char *code : {"Inde", "Desi", "Chec", "Addb", "Addf", "Ncon", "Appr"}) {
        SCOPED_TRACE(code);
        auto *box = child<QLineEdit>(QStringLiteral("txt") + QLatin1String(code));
        auto *combo = child<QComboBox>(QStringLiteral("cbo") + QLatin1String(code));
        box->setText(QStringLiteral("Иванов"));
        // Snapshot of the box with text and without focus, to compare against once its combo box
        // has the focus.
        const QImage idle = box->grab().toImage();
        for (const bool byTab : {false, true}) {
            if (byTab) {
                leave();
                // Puts the focus just before the box in the focus chain, so the next Tab arrives
                // at the box as a user's Tab would.
                box->previousInFocusChain()->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            } else {
                clickAt(box);
            }
            ASSERT_EQ(QApplication::focusWidget(), combo);
            // Pixel-equal images mean the box draws no text cursor and no focus change of its own.
            EXPECT_EQ(box->grab().toImage(), idle) << (byTab ? "Tab" : "click");
        }
        leave();
    }
}

TEST_F(TitleBlockPanelTest, ClickOnTheDesignationFrameEditsTheDesignation)
{
    open();
    QWidget *frame = child(QStringLiteral("lblOboz"));
    QWidget *oboz = child(QStringLiteral("txtOboz"));
    // Clicks three pixels above the frame's bottom edge; whatever widget lies on top there, the
    // focus must end in txtOboz.
    clickAt(frame, QPoint(frame->width() / 2, frame->height() - 3));
    EXPECT_EQ(QApplication::focusWidget(), oboz);
    EXPECT_EQ(base(frame), highlight());
    EXPECT_EQ(base(oboz), highlight());
    leave();
    EXPECT_EQ(base(frame), idle());
}

TEST_F(TitleBlockPanelTest, DocumentKindFollowsTheDesignation)
{
    const QString kind = QStringLiteral("Перечень элементов");
    // The kind shows only for a designation ending in a blank then "ПЭ3", with or without more
    // words after it; no blank, a shorter code or empty text gives no kind.
    const std::pair<const char *, bool> cases[] = {
        {"АБВГ.123456.001 ПЭ3", true}, {"АБВГ.123456.001 ПЭ3 изм.1", true}, {"АБВГ.123456.001 Э3", false},
        {"АБВГ.123456.001ПЭ3", false}, {"АБВГ.123456.001 ПЭ", false},      {"", false},
    };
    open();
    auto *tdoc = child<QLineEdit>(QStringLiteral("txtTdoc"));
    for (const auto &[designation, isList] : cases) {
        SCOPED_TRACE(designation);
        clickAt(child(QStringLiteral("txtOboz")));
        typeOver(QString::fromUtf8(designation));
        // The kind follows the designation while it is typed, before the box is left.
        EXPECT_EQ(tdoc->text(), isList ? kind : QString());
        leave();
    }
    // The kind reaches the store through the product name only.
    clickAt(child(QStringLiteral("txtOboz")));
    typeOver(QStringLiteral("АБВГ.123456.001 ПЭ3"));
    leave();
    // Leaving the designation alone stores no kind; only leaving txtNaim writes TDOC, while NAIM
    // stays NULL because its box is empty.
    EXPECT_EQ(column(QStringLiteral("TDOC")), std::nullopt);
    clickAt(child(QStringLiteral("txtNaim")));
    leave();
    EXPECT_EQ(column(QStringLiteral("TDOC")), kind);
    EXPECT_EQ(column(QStringLiteral("NAIM")), std::nullopt);
}

TEST_F(TitleBlockPanelTest, OpeningFillsTheStoredKindOverTheComputedOne)
{
    setColumn(QStringLiteral("OBOZ"), QStringLiteral("АБВГ.123456.001 ПЭ3"));
    open();
    // With OBOZ stored and TDOC NULL, opening shows the stored empty kind instead of computing one
    // from the designation.
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("txtTdoc"))->text(), QString());
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("txtOboz"))->text(), QStringLiteral("АБВГ.123456.001 ПЭ3"));
}

TEST_F(TitleBlockPanelTest, ChangeNumberStepsByTheMouseHalf)
{
    enum Spot { Left, Middle, Right };
    struct Case {
        std::optional<QString> stored;
        Spot spot;
        std::optional<QString> number, sheet;
    };
    const QString replaced = QStringLiteral("Зам.");
    // Left half steps the number down and the right half steps it up. An empty or non-numeric
    // number counts as 0, and a step down from 0 or 1 empties both boxes. Any step to a number of
    // 1 or more sets the sheet to "Зам.". For example, stored "3" clicked on the left gives "2".
    const Case cases[] = {
        {std::nullopt, Left, std::nullopt, std::nullopt},
        {std::nullopt, Right, QStringLiteral("1"), replaced},
        {std::nullopt, Middle, QStringLiteral("1"), replaced},
        {QStringLiteral("1"), Left, std::nullopt, std::nullopt},
        {QStringLiteral("1"), Right, QStringLiteral("2"), replaced},
        {QStringLiteral("3"), Left, QStringLiteral("2"), replaced},
        {QStringLiteral("а"), Left, std::nullopt, std::nullopt},
        {QStringLiteral("а"), Right, QStringLiteral("1"), replaced},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(empty)")).toStdString() + " " + std::to_string(c.spot));
        setColumn(QStringLiteral("IZME"), c.stored);
        // A stored number comes with the "Зам." sheet, and none with NULL.
        setColumn(QStringLiteral("IZML"), c.stored ? std::optional(replaced) : std::nullopt);
        open();
        auto *izme = child<QLineEdit>(QStringLiteral("txtIzme"));
        EXPECT_EQ(izme->contextMenuPolicy(), Qt::NoContextMenu); // the right button steps too
        // txtIzml covers the right edge of the box.
        const int x = c.spot == Left ? 1 : c.spot == Middle ? (izme->width() + 1) / 2 : izme->width() * 3 / 4;
        // For a 100-pixel box, x is 1 for Left, 50 for Middle (counted as the right half) and 75
        // for Right, clear of txtIzml.
        clickAt(izme, QPoint(x, izme->height() / 2));
        EXPECT_EQ(izme->text(), c.number.value_or(QString()));
        EXPECT_EQ(child<QLineEdit>(QStringLiteral("txtIzml"))->text(), c.sheet.value_or(QString()));
        leave();
        EXPECT_EQ(column(QStringLiteral("IZME")), c.number);
        // Leaving stores both boxes, and a box stepped to empty stores NULL.
        EXPECT_EQ(column(QStringLiteral("IZML")), c.sheet);
    }
}

TEST_F(TitleBlockPanelTest, DoubleClickOnADateBoxTogglesToday)
{
    open();
    for (const char *name : {"txtIzmd", "txtDesd", "txtChed", "txtAddd", "txtNcod", "txtAppd"}) {
        SCOPED_TRACE(name);
        auto *box = child<QLineEdit>(QLatin1String(name));
        doubleClick(box);
        // An empty date box takes today's date as day, month and two-digit year.
        EXPECT_EQ(box->text(), QStringLiteral("12.05.04"));
        leave();
        // name + 3 skips "txt": "txtDesd" becomes "Desd", and then the column "DESD".
        EXPECT_EQ(column(QString::fromLatin1(name + 3).toUpper()), QStringLiteral("12.05.04"));
        doubleClick(box);
        EXPECT_EQ(box->text(), QString());
        leave();
        EXPECT_EQ(column(QString::fromLatin1(name + 3).toUpper()), std::nullopt);
    }
}

TEST_F(TitleBlockPanelTest, DoubleClickOnPervTakesTheDesignationBeforeItsFirstBlank)
{
    // Copies the designation up to its first blank, replacing whatever the box held; with no
    // blank, or a leading blank, the result is empty.
    const std::pair<const char *, const char *> cases[] = {
        {"АБВГ.123456.001 ПЭ3", "АБВГ.123456.001"},
        {"АБВГ.123456.001  ПЭ3 изм", "АБВГ.123456.001"},
        {"АБВГ.123456.001ПЭ3", ""},
        {" ПЭ3", ""},
    };
    open();
    auto *perv = child<QLineEdit>(QStringLiteral("txtPerv"));
    for (const auto &[designation, expected] : cases) {
        SCOPED_TRACE(designation);
        child<QLineEdit>(QStringLiteral("txtOboz"))->setText(QString::fromUtf8(designation));
        perv->setText(QStringLiteral("прежнее"));
        doubleClick(perv);
        EXPECT_EQ(perv->text(), QString::fromUtf8(expected));
    }
}

TEST_F(TitleBlockPanelTest, EnterpriseComboTextIsStoredOnlyWhenTxtFirmIsLeft)
{
    setColumn(QStringLiteral("FIRM"), QStringLiteral("Прежнее"));
    open();
    auto *firm = child<QPlainTextEdit>(QStringLiteral("txtFirm"));
    auto *combo = child<QComboBox>(QStringLiteral("cboFirm"));
    EXPECT_TRUE(inFront(firm, combo));

    // A double click on the enterprise box brings its combo box in front with the focus.
    doubleClick(firm);
    EXPECT_EQ(QApplication::focusWidget(), combo);
    EXPECT_TRUE(inFront(combo, firm));
    typeOver(QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(firm->toPlainText(), QStringLiteral("ООО Ромашка"));
    // Not even when the window loses the activation, as every box in edit
    // otherwise is.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Unlike every other box in edit, deactivating the window stores nothing here.
    EXPECT_EQ(column(QStringLiteral("FIRM")), QStringLiteral("Прежнее"));
    QApplication::setActiveWindow(&mWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mWindow));
    EXPECT_EQ(QApplication::focusWidget(), combo);
    leave();
    EXPECT_TRUE(inFront(firm, combo));
    // Leaving the combo box stores nothing either, even though the text box shows the new text.
    EXPECT_EQ(column(QStringLiteral("FIRM")), QStringLiteral("Прежнее"));

    clickAt(firm);
    leave();
    // Only entering and leaving txtFirm itself stores the text it shows.
    EXPECT_EQ(column(QStringLiteral("FIRM")), QStringLiteral("ООО Ромашка"));
}

TEST_F(TitleBlockPanelTest, ReopeningShowsWhatWasStored)
{
    open();
    const std::pair<const char *, const char *> typed[] = {
        {"txtNdoc", "АБВГ.12-04"}, {"txtChec", "Сидоров"}, {"txtAlit", "Реш. 5/04"}, {"txtNaim", "Блок\nпитания"}};
    for (const auto &[name, text] : typed) {
        clickAt(child(QLatin1String(name)));
        typeOver(QString::fromUtf8(text));
    }
    // A single leave is needed: clicking each next box already took the focus from the one before,
    // storing it.
    leave();
    // A typed line break is stored as CR LF.
    EXPECT_EQ(column(QStringLiteral("NAIM")), QStringLiteral("Блок\r\nпитания"));
    mPanel->toggle();
    EXPECT_FALSE(mPanel->isOpen());
    mPanel->toggle();
    for (const auto &[name, text] : typed) {
        SCOPED_TRACE(name);
        QWidget *box = child(QLatin1String(name));
        const auto *line = qobject_cast<QLineEdit *>(box);
        EXPECT_EQ(line ? line->text() : qobject_cast<QPlainTextEdit *>(box)->toPlainText(), QString::fromUtf8(text));
    }
    // The record given to the panel holds the value read at the latest opening.
    EXPECT_EQ(mRecord.CHEC, QStringLiteral("Сидоров"));

    // Each opening reads afresh and overwrites every box, also those whose
    // combo box already holds the stored text.
    mPanel->toggle();
    setColumn(QStringLiteral("CHEC"), QStringLiteral("Орлов"));
    setColumn(QStringLiteral("FIRM"), std::nullopt);
    child<QLineEdit>(QStringLiteral("txtNdoc"))->setText(QStringLiteral("не сохранено"));
    child<QPlainTextEdit>(QStringLiteral("txtFirm"))->setPlainText(QStringLiteral("не сохранено"));
    // Reopening replaces the scribbled boxes with the row as stored now: CHEC as changed, NDOC as
    // last saved, and FIRM, now NULL, as empty.
    mPanel->toggle();
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("txtChec"))->text(), QStringLiteral("Орлов"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("txtNdoc"))->text(), QStringLiteral("АБВГ.12-04"));
    EXPECT_EQ(child<QPlainTextEdit>(QStringLiteral("txtFirm"))->toPlainText(), QString());

    // A schematic without a row shows the record as last read, and writes for
    // it change nothing and show nothing.
    mName = QStringLiteral("other.sch");
    mPanel->toggle();
    mPanel->toggle();
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("txtChec"))->text(), QStringLiteral("Орлов"));
    clickAt(child(QStringLiteral("txtNdoc")));
    typeOver(QString());
    leave();
    // Emptying NDOC for the rowless schematic leaves the stored value untouched and shows no
    // message.
    EXPECT_EQ(column(QStringLiteral("NDOC")), QStringLiteral("АБВГ.12-04"));
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(TitleBlockPanelTest, UnreachableStoreWarnsAndTheBoxKeepsItsText)
{
    open();
    const QString aside = mDatabase + QStringLiteral(".aside");
    // Renaming the file away makes the next write fail.
    ASSERT_TRUE(QFile::rename(mDatabase, aside));
    auto *spra = child<QLineEdit>(QStringLiteral("txtSpra"));
    clickAt(spra);
    typeOver(QStringLiteral("АБВГ.9"));
    leave();
    ASSERT_EQ(mMessages.shown().size(), 1u);
    const Message &shown = mMessages.shown().front();
    EXPECT_EQ(shown.text, QStringLiteral("Что-то не сложилось с соединением..."));
    EXPECT_EQ(shown.title, kProgramTitle);
    EXPECT_EQ(shown.icon, MessageIcon::Exclamation);
    // After the failure, the box keeps the typed text rather than being reset.
    EXPECT_EQ(spra->text(), QStringLiteral("АБВГ.9"));

    // The text reaches the store the next time the box is left.
    ASSERT_TRUE(QFile::rename(aside, mDatabase));
    // Restored, the file takes the kept text on the next leave without any retyping, and no second
    // message appears.
    clickAt(spra);
    leave();
    EXPECT_EQ(column(QStringLiteral("SPRA")), QStringLiteral("АБВГ.9"));
    EXPECT_EQ(mMessages.shown().size(), 1u);
}

// What a box holds is stored when the window loses the activation: closing
// the window by its close box does not move the focus out of the box.
TEST_F(TitleBlockPanelTest, DeactivatingTheWindowStoresTheFieldInEdit)
{
    open();
    QWidget other;
    auto *spra = child<QLineEdit>(QStringLiteral("txtSpra"));
    clickAt(spra);
    typeOver(QStringLiteral("АБВГ.1"));
    other.show();
    QApplication::setActiveWindow(&other);
    // Activating another window stores the box in edit while it stays in edit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(column(QStringLiteral("SPRA")), QStringLiteral("АБВГ.1"));
    EXPECT_EQ(base(spra), highlight()); // still in edit

    struct Case {
        const char *box, *code, *text;
    };
    const Case cases[] = {
        {"txtChec", "CHEC", "Петров"}, // typed into cboChec
        {"txtNaim", "NAIM", "Усилитель"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        QApplication::setActiveWindow(&mWindow);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mWindow));
        clickAt(child(QLatin1String(c.box)));
        typeOver(QString::fromUtf8(c.text));
        // Closing the window deactivates it, which must store the field just typed, whether
        // through a combo box or into a multi-line box.
        mWindow.close();
        EXPECT_EQ(column(QLatin1String(c.code)), QString::fromUtf8(c.text));
        // Shown again so the next case can activate the window.
        mWindow.show();
    }
    EXPECT_EQ(column(QStringLiteral("TDOC")), std::nullopt);
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(TitleBlockPanelTest, AFailedWriteWarnsOnceThoughItsBoxTakesTheActivation)
{
    open();
    QWidget thief;
    mMessages.mThief = &thief;
    // With the file removed, leaving txtSpra fails. The thief then takes the activation from the
    // window while txtAlit has just been entered, yet only one warning may appear.
    ASSERT_TRUE(QFile::remove(mDatabase));
    clickAt(child(QStringLiteral("txtSpra")));
    typeOver(QStringLiteral("АБВГ.1"));
    clickAt(child(QStringLiteral("txtAlit")));
    EXPECT_EQ(mMessages.shown().size(), 1u);
    // Cleared before the local thief goes out of scope.
    mMessages.mThief = nullptr;
}

// The open panel on a filled record, grabbed as the user would see it; saved
// for a look when PERECHEN_PANEL_SHOT names a file.
TEST_F(TitleBlockPanelTest, OpenPanelPaintsTheTitleBlock)
{
    const std::pair<const char *, const char *> demo[] = {
        {"SPRA", "АБВГ.468157.001"}, {"PERV", "АБВГ.468157.001"}, {"INDE", "ДЕМО"},
        {"IZME", "1"}, {"IZML", "Зам."}, {"NDOC", "АБВГ.12-04"}, {"IZMD", "12.05.04"},
        {"DESI", "Иванов"}, {"DESD", "10.05.04"}, {"CHEC", "Петров"}, {"CHED", "11.05.04"},
        {"ADDB", "Согл."}, {"ADDF", "Смирнов"}, {"NCON", "Кузнецова"}, {"APPR", "Сидоров"},
        {"APPD", "12.05.04"}, {"ALIT", "Реш. 5 от 2004"}, {"ADOC", "Реш. 7 от 2004"},
        {"OBOZ", "АБВГ.468157.001 ПЭ3"}, {"NAIM", "Усилитель\r\nмощности"}, {"TDOC", "Перечень элементов"},
        {"LITE", "О1"}, {"FIRM", "ООО \"Демо\"\r\nг. Москва"},
    };
    // Fills every column so the grab shows a complete title block.
    for (const auto &[code, value] : demo)
        setColumn(QLatin1String(code), QString::fromUtf8(value));
    mWindow.setFixedHeight(WindowClientHeight(kWindowClosedTwips));
    open();
    const QImage shot = mWindow.grab().toImage();
    // Saved only when the variable is set and not empty.
    if (const QByteArray path = qgetenv("PERECHEN_PANEL_SHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));

    // The designation is painted in the centre box: some of its pixels are dark.
    auto *oboz = child(QStringLiteral("txtOboz"));
    // The designation box's area in window coordinates, for reading pixels out of the window grab.
    const QRect area(oboz->mapTo(&mWindow, QPoint(0, 0)), oboz->size());
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    // More than 50 pixels darker than grey 100 means text is actually painted there.
    EXPECT_GT(dark, 50);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("txtDesi"))->text(), QStringLiteral("Иванов"));
    // The stored CR LF shows in the plain-text box as a single line break.
    EXPECT_EQ(child<QPlainTextEdit>(QStringLiteral("txtFirm"))->toPlainText(), QStringLiteral("ООО \"Демо\"\nг. Москва"));
}

} // namespace
