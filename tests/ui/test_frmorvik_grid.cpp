// The component grid and the attribute editor of the main window, against a
// real sch-host.
#include "frmorvik_fixture.h"

#include "naming/composename.h"
#include "ui/windowstyle.h"

using namespace perechen;
using namespace perechen::testing;

namespace {

class Grid : public WindowTest {
protected:
    // Opens the field's edit list with a click on its display box, types
    // `text` after what it holds, and leaves it.
    void edit(const char *attribute, const QString &text, bool leave = true)
    {
        auto *display = child<QLineEdit>(("txt" + std::string(attribute)).c_str());
        auto *list = child<QComboBox>(("cbo" + std::string(attribute)).c_str());
        clickOnTop(display);
        ASSERT_TRUE(list->hasFocus());
        pressKey(Qt::Key_End);
        typeKeys(text);
        if (leave)
            mWindow->grid()->widget()->setFocus(Qt::OtherFocusReason);
    }
};

} // namespace

TEST_F(Grid, AClickOnTheHeaderDoesNothingAndAsksNoEditor)
{
    open(TwelveComponents());
    mHost.stop();
    clickCell(0, 1);
    EXPECT_TRUE(mMessages.shown().empty());
    EXPECT_EQ(refDes(), QStringLiteral("C1"));
    EXPECT_EQ(child<QLabel>("lblSch")->text(), QStringLiteral("board.sch"));
}

TEST_F(Grid, AClickHandsTheRowToTheEditor)
{
    open(TwelveComponents());
    const int r3 = rowOf("R3");
    clickCell(r3, 1);
    EXPECT_TRUE(mMessages.shown().empty());
    EXPECT_EQ(refDes(), QStringLiteral("R3"));
    EXPECT_EQ(child<QLineEdit>("txtValue")->text(), QStringLiteral("4k7"));
    EXPECT_EQ(child<QLineEdit>("txtType")->text(), QStringLiteral("R_0805"));
    // The edit lists hold the group's values, and their tooltips list them.
    EXPECT_EQ(child<QComboBox>("cboValue")->count(), 5);
    EXPECT_EQ(child<QLineEdit>("txtValue")->toolTip(), QStringLiteral("100   10k   10k 10%   1k   4k7"));
    EXPECT_EQ(child<QLabel>("lblTitle")->toolTip(), QStringLiteral("Резистор"));
    EXPECT_TRUE(mWindow->grid()->cellFont(r3, 0).bold());
    EXPECT_FALSE(mWindow->grid()->cellFont(1, 0).bold());
    EXPECT_EQ(mWindow->grid()->row(), r3);
    EXPECT_TRUE(child<QLineEdit>("txtNote")->isHidden());
}

TEST_F(Grid, TheNoteBoxOpensOverTheNoteCellAndWritesTheNote)
{
    open(TwelveComponents());
    const int r1 = rowOf("R1");
    clickCell(r1, 2);
    auto *note = child<QLineEdit>("txtNote");
    ASSERT_TRUE(note->isVisible());
    EXPECT_EQ(refDes(), QStringLiteral("R1"));
    EXPECT_EQ(note->text(), QStringLiteral("подбор"));
    EXPECT_TRUE(note->hasFocus());
    QTableView *v = view();
    const QRect cellRect(v->viewport()->mapTo(mWindow.get(), v->visualRect(v->model()->index(r1 - 1, 2)).topLeft()),
                         v->visualRect(v->model()->index(r1 - 1, 2)).size());
    EXPECT_EQ(note->x(), TwipsToPixels(6527));
    EXPECT_EQ(note->width(), TwipsToPixels(1020));
    EXPECT_TRUE(cellRect.contains(note->geometry().center())) << cellRect.y() << " " << note->y();

    note->selectAll();
    TypeText(note, QStringLiteral("подобрать"));
    mWindow->grid()->widget()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(design(QStringLiteral("R1")).Note, QStringLiteral("подобрать"));
    EXPECT_EQ(cell(r1, 2), QStringLiteral("подобрать"));
    EXPECT_TRUE(mMessages.shown().empty());

    // Scrolling closes an open note box; what was typed in it is kept.
    clickCell(r1, 2);
    ASSERT_TRUE(note->isVisible());
    TypeText(note, QStringLiteral(" 1%"));
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(design(QStringLiteral("R1")).Note, QStringLiteral("подобрать 1%"));
    EXPECT_EQ(cell(r1, 2), QStringLiteral("подобрать 1%"));

    // So does a reload while the box is open; the note stays with its component.
    clickCell(r1, 2);
    ASSERT_TRUE(note->isVisible());
    TypeText(note, QStringLiteral("!"));
    mMessages.answerNext(MessageAnswer::Yes);
    QTest::mouseDClick(child<QLabel>("lblTitle"), Qt::LeftButton);
    mWindow->grid()->widget()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(design(QStringLiteral("R1")).Note, QStringLiteral("подобрать 1%!"));
    EXPECT_TRUE(design(QStringLiteral("C1")).Note.isEmpty());
}

TEST_F(Grid, AnotherDesignOpenedInTheEditorIsLoadedAfterANotice)
{
    open(TwelveComponents());
    clickCell(rowOf("R2"), 1);
    const QString other = mDir.filePath(QStringLiteral("other.sch"));
    ASSERT_TRUE(WriteDesign(other, {Part("R1", {{QStringLiteral("Value"), QStringLiteral("1M")}}), Part("L1")}));
    // Start-up changed the design (it added the naming attributes): discard that.
    ASSERT_EQ(mHost.command({QStringLiteral("open"), other, QStringLiteral("--discard")}), 0);

    clickCell(rowOf("R5"), 2);
    ASSERT_EQ(mMessages.shown().size(), 1u);
    EXPECT_EQ(mMessages.shown()[0].text, QStringLiteral("Сейчас работаем с файлом \"other.sch\""));
    EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Information);
    EXPECT_EQ(child<QLabel>("lblSch")->text(), QStringLiteral("other.sch"));
    EXPECT_EQ(mWindow->CurrentSchematicName(), QStringLiteral("other.sch"));
    EXPECT_EQ(child<QLabel>("lblAll")->text(), QStringLiteral("Всего - 2"));
    EXPECT_EQ(mWindow->grid()->rows(), 3);
    EXPECT_EQ(refDes(), QStringLiteral("L1"));
    // The row under the mouse belongs to the new list: no note is opened there.
    EXPECT_TRUE(child<QLineEdit>("txtNote")->isHidden());

    // The editor lost its design: the grid empties itself.
    mMessages.clear();
    mHost.stop();
    clickCell(1, 1);
    ASSERT_GE(mMessages.shown().size(), 2u);
    EXPECT_EQ(mMessages.shown()[0].text, QStringLiteral("schFileName_1: Connection Error"));
    EXPECT_EQ(mMessages.shown()[1].text, QStringLiteral("Нет доступа к sch-файлу"));
    EXPECT_EQ(mMessages.shown()[1].icon, MessageIcon::Critical);
    EXPECT_TRUE(child<QLabel>("lblSch")->text().isEmpty());
    EXPECT_EQ(mWindow->grid()->rows(), 10);
}

TEST_F(Grid, ABusyEditorChangesNothing)
{
    open(TwelveComponents());
    ASSERT_EQ(mHost.command({QStringLiteral("busy"), QStringLiteral("on")}), 0);
    clickCell(rowOf("R4"), 1);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("schFileName_1: Server Busy"),
                                    QStringLiteral("P-CAD2002 Schematic  не доступен")}));
    EXPECT_EQ(refDes(), QStringLiteral("C1"));
    EXPECT_EQ(child<QLabel>("lblSch")->text(), QStringLiteral("board.sch"));
}

TEST_F(Grid, SelectedTakesTheEditorsSelection)
{
    open(TwelveComponents());
    const struct {
        const char *select;
        const char *refDes; // the editor afterwards
        const char *message;
        bool red;
    } cases[] = {
        {"R3", "R3", nullptr, false},
        {"--other-item", "R3", "Выделен не символ схемы", false},
        {"none", "R3", "Выделенный символ не найден", false},
        // Listed in the design but not in the grid: a red designator.
        {"P1", "P1", nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.select);
        mMessages.clear();
        ASSERT_EQ(mHost.command({QStringLiteral("select"), QString::fromLatin1(c.select)}), 0);
        QTest::mouseClick(child<QPushButton>("cmdSelect"), Qt::LeftButton);
        EXPECT_EQ(refDes(), QString::fromLatin1(c.refDes));
        EXPECT_EQ(texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        const QColor colour = child<QLineEdit>("txtRefDes")->palette().color(QPalette::Text);
        EXPECT_EQ(colour, c.red ? QColor(Qt::red) : QColor(Qt::black));
    }
}

TEST_F(Grid, ATypedValueRecomposesTheRowAndIsWrittenOnLeaving)
{
    open(TwelveComponents());
    const int r4 = rowOf("R4");
    clickCell(r4, 1);
    edit("Value", QStringLiteral(" 1%"), false);
    // Recomposed after every key, before anything is written.
    EXPECT_TRUE(cell(r4, 1).contains(QStringLiteral("10 кОм ± 1%"))) << cell(r4, 1).toStdString();
    EXPECT_EQ(design(QStringLiteral("R4")).Value, QStringLiteral("10k"));
    EXPECT_EQ(child<QLabel>("lblValue")->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::Active, QPalette::WindowText));

    mWindow->grid()->widget()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(design(QStringLiteral("R4")).Value, QStringLiteral("10k 1%"));
    EXPECT_EQ(child<QLineEdit>("txtValue")->text(), QStringLiteral("10k 1%"));
    EXPECT_EQ(child<QLabel>("lblValue")->palette().color(QPalette::WindowText), GreyText());
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(Grid, ATolerancePickRewritesTheValueAndTheRow)
{
    open(TwelveComponents());
    const int r1 = rowOf("R1");
    clickCell(r1, 1);
    auto *cent = child<QComboBox>("cboCent");
    const struct {
        int entry;
        const char *value;
        const char *inName;
    } cases[] = {{7, "10k 5%", "10 кОм ± 5%"}, {0, "10k", "10 кОм"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        Q_EMIT cent->activated(c.entry);
        EXPECT_EQ(child<QComboBox>("cboValue")->currentText(), QString::fromUtf8(c.value));
        EXPECT_EQ(design(QStringLiteral("R1")).Value, QString::fromUtf8(c.value));
        EXPECT_TRUE(cell(r1, 1).contains(QString::fromUtf8(c.inName))) << cell(r1, 1).toStdString();
    }
    EXPECT_FALSE(cell(r1, 1).contains(QStringLiteral("±")));
    // The row keeps its note although the note box was never opened.
    EXPECT_EQ(cell(r1, 2), QStringLiteral("подбор"));
}

TEST_F(Grid, TheValueFieldLeavesRoomForTolerancesOnlyForCLR)
{
    open(TwelveComponents());
    const int full = child<QComboBox>("cboSType")->width();
    for (const char *d : {"C1", "R2", "VD1", "DD1"}) {
        SCOPED_TRACE(d);
        clickCell(rowOf(d), 0);
        const bool narrow = d[0] == 'C' || d[0] == 'R';
        EXPECT_EQ(child<QComboBox>("cboValue")->width(), full - (narrow ? TwipsToPixels(280) : 0));
        EXPECT_EQ(child<QLineEdit>("txtValue")->width(), child<QComboBox>("cboValue")->width());
    }
}

TEST_F(Grid, APlaceholderTitleIsShownButNotEditedAndTheSuggestedTitleFillsAnEmptyOne)
{
    open(TwelveComponents());
    clickCell(rowOf("DD1"), 1);
    EXPECT_EQ(child<QLineEdit>("txtTitle")->text(), QStringLiteral("{Title}"));
    EXPECT_TRUE(child<QComboBox>("cboTitle")->currentText().isEmpty());
    edit("Title", QString());
    EXPECT_TRUE(design(QStringLiteral("DD1")).Title.isEmpty());

    // The empty title takes the class of the designator from its label...
    QTest::mouseClick(child<QLabel>("lblTitle"), Qt::LeftButton);
    EXPECT_EQ(design(QStringLiteral("DD1")).Title, QStringLiteral("Микросхема"));
    EXPECT_TRUE(cell(rowOf("DD1"), 1).startsWith(QStringLiteral("Микросхема")));
    // ...and a title present stays.
    clickCell(rowOf("VD1"), 1);
    QTest::mouseClick(child<QLabel>("lblTitle"), Qt::LeftButton);
    EXPECT_EQ(design(QStringLiteral("VD1")).Title, QStringLiteral("Диод"));
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(Grid, TheGroupTitleReachesOnlyOnePrefix)
{
    open(TwelveComponents());
    clickCell(rowOf("R2"), 1);
    edit("Title", QStringLiteral(" С2-33"), false);
    const QString title = child<QComboBox>("cboTitle")->currentText();
    ASSERT_EQ(title, QStringLiteral("Резистор С2-33"));

    const struct {
        MessageAnswer answer;
        const char *r5Title;
    } cases[] = {{MessageAnswer::No, "Резистор"}, {MessageAnswer::Yes, "Резистор С2-33"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        mMessages.clear();
        mMessages.answerNext(c.answer);
        QTest::mouseDClick(child<QLabel>("lblTitle"), Qt::LeftButton);
        ASSERT_GE(mMessages.shown().size(), 1u);
        const Message &q = mMessages.shown().back();
        EXPECT_EQ(q.text, QStringLiteral("Вы действительно хотите\nвсем копмонентам этой группы\nприсвоить название \"")
                              + title + QStringLiteral("\"?"));
        EXPECT_EQ(q.icon, MessageIcon::Question);
        EXPECT_EQ(q.buttons, MessageButtons::YesNo);
        EXPECT_EQ(design(QStringLiteral("R5")).Title, QString::fromUtf8(c.r5Title));
    }
    EXPECT_EQ(design(QStringLiteral("C1")).Title, QStringLiteral("Конденсатор"));
    EXPECT_EQ(design(QStringLiteral("VD1")).Title, QStringLiteral("Диод"));
    EXPECT_TRUE(cell(rowOf("R5"), 1).startsWith(title));
    EXPECT_EQ(refDes(), QStringLiteral("C1")); // the reload selects the first component
}

TEST_F(Grid, AWriteTheDesignRefusesIsReportedAndTheGridStaysTrue)
{
    // VD2 carries no Value attribute, which start-up never adds.
    std::vector<TestComponent> parts = TwelveComponents();
    parts.push_back(Part("VD2", {{QStringLiteral("Title"), QStringLiteral("Диод")}}));
    open(parts);
    const int vd2 = rowOf("VD2");
    clickCell(vd2, 1);
    const QString before = cell(vd2, 1);

    edit("Value", QStringLiteral("КД521А"));
    ASSERT_EQ(mMessages.shown().size(), 1u);
    const Message &m = mMessages.shown()[0];
    EXPECT_EQ(m.text, QStringLiteral("Атрибут Value компонента VD2 не записан в схему!\nПричина: Item Not Found"));
    EXPECT_EQ(m.icon, MessageIcon::Exclamation);
    EXPECT_EQ(m.title, kProgramTitle);
    EXPECT_EQ(cell(vd2, 1), before);
    EXPECT_TRUE(child<QLineEdit>("txtValue")->text().isEmpty());
    EXPECT_TRUE(design(QStringLiteral("VD2")).Value.isEmpty());
}

TEST_F(Grid, SaveButtonSavesTheDesign)
{
    open(TwelveComponents());
    const QString path = mDir.filePath(QStringLiteral("board.sch"));
    clickCell(rowOf("R5"), 1);
    edit("Docum", QStringLiteral("ОЖ0.467.093 ТУ"));
    QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Схема сохранена успешно!")});
    EXPECT_TRUE(ReadBytes(path).contains(EncodeCp1251(QStringLiteral("ОЖ0.467.093 ТУ")).bytes));
}

// The schematic editor saves beside the program: another process writes
// the design. Its values show at the next load of the grid, and a save that
// would write over what it changed says which attribute and writes nothing.
TEST_F(Grid, WhatTheEditorSavedShowsAtTheNextLoadAndIsNeverWrittenOver)
{
    open(TwelveComponents());
    const QString path = mDir.filePath(QStringLiteral("board.sch"));
    QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton);
    ASSERT_EQ(texts(), QStringList{QStringLiteral("Схема сохранена успешно!")});
    mMessages.clear();
    const auto editorSaves = [&](const QByteArray &from, const QByteArray &to, const char *after) {
        QByteArray bytes = ReadBytes(path);
        const qsizetype at = bytes.indexOf(from, bytes.indexOf(after));
        ASSERT_GE(at, 0) << from.toStdString();
        bytes.replace(at, from.size(), to);
        QFile written(path + QStringLiteral(".new"));
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        ASSERT_EQ(written.write(bytes), bytes.size());
        written.close();
        ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {written.fileName(), path}), 0);
    };

    editorSaves("(attr \"Value\" \"10k\")", "(attr \"Value\" \"12k\")", "(compInst \"R4\"");
    mWindow->FillingGrid();
    EXPECT_TRUE(cell(rowOf("R4"), 1).contains(QStringLiteral("12 кОм"))) << cell(rowOf("R4"), 1).toStdString();

    clickCell(rowOf("R5"), 1);
    edit("Docum", QStringLiteral("ТУ-1"));
    editorSaves("(attr \"Docum\" \"\")", "(attr \"Docum\" \"TU-2\")", "(compInst \"R5\"");
    const QByteArray theirs = ReadBytes(path);
    QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton);
    ASSERT_EQ(mMessages.shown().size(), 1u);
    const QString text = mMessages.shown()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Схема не сохранена!\nПричина: Server Error\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(path + QStringLiteral(": R5, Docum: изменено и здесь, и в редакторе схем")))
        << text.toStdString();
    EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(ReadBytes(path), theirs);
}

// The header looks the same after every load, and its captions fit their
// columns.
TEST_F(Grid, TheHeaderLooksTheSameOnEveryLoad)
{
    open(TwelveComponents());
    QHeaderView *header = view()->horizontalHeader();
    const QImage first = header->grab().toImage();
    const QFont font = header->font();
    for (int i = 0; i < 2; ++i)
        mWindow->FillingGrid();
    EXPECT_EQ(header->font(), font);
    EXPECT_EQ(QFontInfo(header->font()).pixelSize(), QFontInfo(font).pixelSize());
    EXPECT_EQ(header->grab().toImage(), first);
    const QFontMetrics metrics(header->font());
    for (int col = 1; col < 3; ++col)
        EXPECT_LE(metrics.horizontalAdvance(cell(0, col)) + 4, mWindow->grid()->colWidth(col)) << col;
}
