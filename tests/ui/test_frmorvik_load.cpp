// The load sequence of the main window, its gates and registration, and the
// ways out: "Выход" and the close box.
#include "frmorvik_fixture.h"
#include "../testfiles.h"


#include <QRadioButton>

using namespace perechen;
using namespace perechen::testing;

namespace {

class Load : public WindowTest {};

} // namespace

TEST_F(Load, MissingSupportFilesAreListedAndTheEditorIsNeverAsked)
{
    QFile::remove(mProgram + QStringLiteral("/MSFLXGRD.OCA"));
    QFile::remove(mProgram + QStringLiteral("/MSFLXGRD.DEP"));
    serve(TwelveComponents());
    ASSERT_EQ(mHost.command({QStringLiteral("busy"), QStringLiteral("on")}), 0);

    EXPECT_FALSE(load());
    // A busy editor would have answered any conversation with a message.
    ASSERT_EQ(mMessages.shown().size(), 1u);
    const Message &m = mMessages.shown()[0];
    EXPECT_EQ(m.text, QStringLiteral("Do not find MSFLXGRD.OCA   MSFLXGRD.DEP"));
    EXPECT_EQ(m.icon, MessageIcon::None);
    EXPECT_TRUE(m.title.isEmpty());
    EXPECT_TRUE(mWindow->hasEnded());
    EXPECT_FALSE(mWindow->isVisible());
    EXPECT_EQ(mWindow->grid(), nullptr);
}

TEST_F(Load, SupportFilesBesideTheProgramAreCopiedSilently)
{
    serve(TwelveComponents());
    mMessages.answerNext(MessageAnswer::No);
    ASSERT_TRUE(load());
    for (const QString &name : {QStringLiteral("DBX32.dll"), QStringLiteral("MSFLXGRD.OCX"),
                                QStringLiteral("MSFLXGRD.OCA"), QStringLiteral("MSFLXGRD.DEP")})
        EXPECT_TRUE(QFile::exists(mWindows + QStringLiteral("/System32/") + name)) << name.toStdString();
    EXPECT_EQ(mWindow->dbx()->path(), mWindows + QStringLiteral("/System32/DBX32.dll"));
    EXPECT_EQ(texts().size(), 1); // the registration question only
}

TEST_F(Load, ADamagedGridControlStopsStartUp)
{
    QFile ocx(mProgram + QStringLiteral("/MSFLXGRD.OCX"));
    ASSERT_TRUE(ocx.open(QIODevice::Append));
    ocx.write("tail");
    ocx.close();
    serve(TwelveComponents());
    EXPECT_FALSE(load());
    ASSERT_EQ(mMessages.shown().size(), 1u);
    EXPECT_TRUE(texts()[0].startsWith(QStringLiteral("MSFLXGRD.OCX"))) << texts()[0].toStdString();
}

TEST_F(Load, AnEditorThatDoesNotAnswerGivesOneMessage)
{
    EXPECT_FALSE(load());
    EXPECT_EQ(texts(), QStringList{QStringLiteral("SchematicIsAccessible: Connection Error")});
    EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(mMessages.shown()[0].title, kProgramTitle);
    EXPECT_TRUE(mWindow->hasEnded());
}

TEST_F(Load, AnUnsavedDesignEndsTheProgram)
{
    for (const QString &name : {QStringLiteral("Untitled/board.sch"), QStringLiteral("Untitled3.sch"),
                               QStringLiteral("projects/MyUntitled design.sch")}) {
        SCOPED_TRACE(name.toStdString());
        mMessages.clear();
        serve(TwelveComponents(), name);
        EXPECT_FALSE(load());
        EXPECT_EQ(texts(), QStringList{QStringLiteral("Sch-файл не найден")});
        EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Exclamation);
    }
}

TEST_F(Load, DecliningRegistrationShowsTheBannerAndStillLoadsTheList)
{
    serve(TwelveComponents());
    mMessages.answerNext(MessageAnswer::No);
    ASSERT_TRUE(load());
    ASSERT_EQ(mMessages.shown().size(), 1u);
    const Message &q = mMessages.shown()[0];
    EXPECT_EQ(q.text, QStringLiteral("Схема \"board.sch\"\nотсутствует в базе данных\nДобавить ее в базу данных?"));
    EXPECT_EQ(q.icon, MessageIcon::Exclamation);
    EXPECT_EQ(q.buttons, MessageButtons::YesNo);
    EXPECT_EQ(q.title, kProgramTitle);

    EXPECT_TRUE(child<QPushButton>("cmdTitle")->isHidden());
    EXPECT_FALSE(child<QLabel>("imgBaner")->isHidden());
    EXPECT_EQ(child<QLabel>("lblAll")->text(), QStringLiteral("Всего - 12"));
    EXPECT_FALSE(IsSchematicRegistered(DocStorePath(mProgram), QStringLiteral("board.sch")));
}

TEST_F(Load, AcceptedRegistrationShowsTheTitleBlockButton)
{
    serve(TwelveComponents());
    mMessages.answerNext(MessageAnswer::Yes);
    ASSERT_TRUE(load());
    ASSERT_EQ(mMessages.shown().size(), 2u);
    EXPECT_EQ(mMessages.shown()[1].text, QStringLiteral("Схема \"board.sch\"\nдобавлена в базу данных успешно!"));
    EXPECT_EQ(mMessages.shown()[1].icon, MessageIcon::Information);
    EXPECT_FALSE(child<QPushButton>("cmdTitle")->isHidden());
    EXPECT_TRUE(child<QLabel>("imgBaner")->isHidden());
    EXPECT_TRUE(IsSchematicRegistered(DocStorePath(mProgram), QStringLiteral("board.sch")));

    // The button opens and closes the title-block panel below the closed edge.
    auto *title = child<QPushButton>("cmdTitle");
    EXPECT_EQ(title->toolTip(), kShowTitleBlockTip);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_EQ(mWindow->height(), WindowClientHeight(kWindowOpenTwips));
    EXPECT_EQ(title->toolTip(), kHideTitleBlockTip);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_EQ(mWindow->height(), WindowClientHeight(kWindowClosedTwips));
    EXPECT_EQ(title->toolTip(), kShowTitleBlockTip);

    // Known from now on: the next start asks nothing.
    mMessages.clear();
    ASSERT_TRUE(load());
    EXPECT_TRUE(mMessages.shown().empty());
    EXPECT_FALSE(child<QPushButton>("cmdTitle")->isHidden());
}

// The title block comes through the editor, not from a path the design
// information record may have cut: a folder far deeper than its 99 bytes.
TEST_F(Load, RegisteringAKicadDesignPrefillsItsOwnTitleBlock)
{
    QString folder = mDir.path();
    for (const QChar c : {u'a', u'b', u'c'})
        folder += u'/' + QString(100, c);
    copyFiles(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"), folder);
    ASSERT_TRUE(mHost.serve(folder + QStringLiteral("/board.kicad_sch"))) << mHost.error().toStdString();
    mMessages.answerNext(MessageAnswer::Yes);
    ASSERT_TRUE(load());

    TitleBlockRecord stored;
    ASSERT_EQ(ReadTitleBlock(DocStorePath(mProgram), QStringLiteral("board.kicad_sch"), stored), QString());
    TitleBlockRecord expected;
    expected.OBOZ = QStringLiteral("АБВГ.436111.001 ПЭ3");
    expected.TDOC = QStringLiteral("Перечень элементов");
    expected.NAIM = QStringLiteral("Блок питания БП-12");
    expected.FIRM = QStringLiteral("ООО «Перечень»");
    expected.DESI = QStringLiteral("Иванов");
    expected.CHEC = QStringLiteral("Петров");
    expected.APPR = QStringLiteral("Сидоров");
    expected.DESD = QStringLiteral("05.03.26");
    EXPECT_EQ(stored, expected);
}

TEST_F(Load, WithoutAStoreNothingIsAskedAndTheBannerShows)
{
    QFile::remove(DocStorePath(mProgram));
    serve(TwelveComponents());
    ASSERT_TRUE(load());
    EXPECT_TRUE(mMessages.shown().empty());
    EXPECT_TRUE(child<QPushButton>("cmdTitle")->isHidden());
    EXPECT_FALSE(child<QLabel>("imgBaner")->isHidden());
}

TEST_F(Load, TheWindowStartsClosedWithTheListAndTheFirstComponent)
{
    open(TwelveComponents());
    EXPECT_EQ(mWindow->windowTitle(), QStringLiteral("Генератор перечней"));
    EXPECT_EQ(mWindow->height(), WindowClientHeight(kWindowClosedTwips));
    EXPECT_EQ(mWindow->width(), TwipsToPixels(8055 - 90));
    EXPECT_EQ(child<QLabel>("lblSch")->text(), QStringLiteral("board.sch"));
    EXPECT_EQ(mWindow->CurrentSchematicName(), QStringLiteral("board.sch"));
    EXPECT_TRUE(child<QLineEdit>("txtNote")->isHidden());
    EXPECT_TRUE(child<QRadioButton>("optSch")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("optSch")->isHidden());
    EXPECT_TRUE(child<QRadioButton>("optPE")->isHidden());
    EXPECT_TRUE(child<QPushButton>("cmdDalmo")->isEnabled());

    EXPECT_EQ(child<QLabel>("lblAll")->text(), QStringLiteral("Всего - 12"));
    EXPECT_EQ(mWindow->grid()->rows(), 13);
    EXPECT_EQ(cell(0, 0), QStringLiteral("Поз. обозна- чение"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("C1"));
    EXPECT_EQ(cell(12, 0), QStringLiteral("X1"));
    EXPECT_EQ(child<QLineEdit>("txtRefDes")->text(), QStringLiteral("C1"));
    EXPECT_EQ(child<QLineEdit>("txtTitle")->text(), QStringLiteral("Конденсатор"));
    EXPECT_TRUE(child<QPushButton>("cmdOrvik")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdSave")->isEnabled());
    EXPECT_EQ(child<QComboBox>("cboCent")->count(), 11);
    EXPECT_EQ(child<QComboBox>("cboCent")->itemText(7), QStringLiteral("± 5%"));
    EXPECT_TRUE(mWindow->grid()->cellFont(1, 0).bold());
    EXPECT_FALSE(mWindow->grid()->cellFont(2, 0).bold());

    // Start-up prepared every listed component and dropped its ID.
    const ComponentAttributes x1 = design(QStringLiteral("X1"));
    EXPECT_TRUE(x1.Title.isEmpty());
    DbxConversation c(*mWindow->dbx());
    ASSERT_EQ(c.open(), 0);
    AttributeRecord r{};
    QStringList names;
    for (int s = mWindow->dbx()->TGetFirstCompAttribute(c.handle(), "X1", &r); s == 0;
         s = mWindow->dbx()->TGetNextCompAttribute(c.handle(), &r))
        names << TrimFixedText(r.name, sizeof r.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Title"), QStringLiteral("SType"), QStringLiteral("Addit"),
                                  QStringLiteral("Docum"), QStringLiteral("Note")}));
}

TEST_F(Load, ADesignWithoutListedComponentsShowsAnEmptyGrid)
{
    open({Part("r1"), Part("P1", {}, "AGND")});
    EXPECT_EQ(child<QLabel>("lblAll")->text(), QStringLiteral("Всего - 0"));
    EXPECT_EQ(mWindow->grid()->rows(), 10);
    EXPECT_TRUE(child<QLineEdit>("txtRefDes")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("txtTitle")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>("cmdOrvik")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdSave")->isEnabled());
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(Load, ExitAsksAndNeitherCancelNorNoSaves)
{
    const QString path = serve(TwelveComponents());
    mMessages.answerNext(MessageAnswer::No);
    ASSERT_TRUE(load());
    mWindow->show();
    const QByteArray before = ReadBytes(path);
    ASSERT_TRUE(WriteComponentAttribute(*mWindow->dbx(), mMessages, QStringLiteral("R1"), QStringLiteral("Note"),
                                        QStringLiteral("изменено")));

    const struct {
        MessageAnswer answer;
        bool ended;
    } cases[] = {{MessageAnswer::Cancel, false}, {MessageAnswer::No, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        mMessages.clear();
        mMessages.answerNext(c.answer);
        QTest::mouseClick(child<QPushButton>("cmdExit"), Qt::LeftButton);
        ASSERT_GE(mMessages.shown().size(), 1u);
        const Message &q = mMessages.shown()[0];
        EXPECT_EQ(q.text, QStringLiteral("Cохранить схему при выходе?"));
        EXPECT_EQ(q.text.front(), QChar(u'C')); // Latin, not Cyrillic
        EXPECT_EQ(q.icon, MessageIcon::Question);
        EXPECT_EQ(q.buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(mMessages.shown().size(), 1u);
        EXPECT_EQ(mWindow->hasEnded(), c.ended);
        EXPECT_EQ(mWindow->isVisible(), !c.ended);
        EXPECT_EQ(ReadBytes(path), before); // nothing saved
    }
}

TEST_F(Load, ExitWithSaveWritesTheDesignOrSaysWhyNot)
{
    for (const bool editorGone : {false, true}) {
        SCOPED_TRACE(editorGone);
        const QString path = serve(TwelveComponents());
        mMessages.answerNext(MessageAnswer::No);
        ASSERT_TRUE(load());
        mWindow->show();
        ASSERT_TRUE(WriteComponentAttribute(*mWindow->dbx(), mMessages, QStringLiteral("R2"), QStringLiteral("Value"),
                                            QStringLiteral("2k2")));
        if (editorGone)
            mHost.stop();
        mMessages.clear();
        mMessages.answerNext(MessageAnswer::Yes);
        QTest::mouseClick(child<QPushButton>("cmdExit"), Qt::LeftButton);
        ASSERT_EQ(mMessages.shown().size(), 2u);
        const Message &result = mMessages.shown()[1];
        if (editorGone) {
            EXPECT_EQ(result.text, QStringLiteral("Схема не сохранена!\nПричина: Connection Error"));
            EXPECT_EQ(result.icon, MessageIcon::Exclamation);
        } else {
            EXPECT_EQ(result.text, QStringLiteral("Схема успешно сохранена!"));
            EXPECT_EQ(result.icon, MessageIcon::Information);
            EXPECT_TRUE(ReadBytes(path).contains("\"2k2\""));
        }
        EXPECT_TRUE(mWindow->hasEnded());
        EXPECT_FALSE(mWindow->isVisible());
    }
}

TEST_F(Load, TheCloseBoxEndsWithoutAQuestion)
{
    open(TwelveComponents());
    bool ended = false;
    QObject::connect(mWindow.get(), &frmOrvik::ended, [&] { ended = true; });
    mHost.stop();
    mWindow->close();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(Load, TheBannerOpensTheMakersAddress)
{
    open(TwelveComponents());
    QLabel *banner = child<QLabel>("imgBaner");
    EXPECT_EQ(banner->geometry(), QRect(TwipsToPixels(7620), TwipsToPixels(948), TwipsToPixels(7620 + 252) - TwipsToPixels(7620),
                                        TwipsToPixels(948 + 648) - TwipsToPixels(948)));
    QTest::mousePress(banner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(banner->width(), TwipsToPixels(7620 + 350) - TwipsToPixels(7620));
    QTest::mouseRelease(banner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(banner->width(), TwipsToPixels(7620 + 250) - TwipsToPixels(7620));
    EXPECT_EQ(mBrowser.opened, QStringList{kMakerAddress});
    EXPECT_EQ(banner->toolTip(), kMakerAddress);
}
