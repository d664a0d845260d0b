#include "output/listoutput.h"
#include "../recordingmessages.h"

#include "output/frame.h"
#include "schematic/dbxstatus.h"
#include "spreadsheet/workbook.h"
#include "store/docstore.h"
#include "testdesign.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "printers.h"

#include <gtest/gtest.h>

using namespace perechen;
using perechen::testing::ServedDesign;
using perechen::testing::TestPart;

namespace {

class FailingLauncher final : public SpreadsheetLauncher {
public:
    std::shared_ptr<SpreadsheetApplication> start() override { return nullptr; }
};

class PreviewCounter : public SpreadsheetApplication {
public:
    void printPreview(Worksheet &) override { ++previews; }
    int previews = 0;
};

// A spreadsheet whose new workbooks open on a sheet that already holds
// data, as one started with a filled template would.
class FilledSheetApplication final : public PreviewCounter {
public:
    void show() override
    {
        PreviewCounter::show();
        activeWorkbook()->activeSheet().setValue(5, 2, QStringLiteral("чужие данные"));
    }
};

template <typename Application = PreviewCounter>
class CountingLauncher final : public SpreadsheetLauncher {
public:
    std::shared_ptr<SpreadsheetApplication> start() override
    {
        last = std::make_shared<Application>();
        return last;
    }
    std::shared_ptr<Application> last;
};

// The list as it reads from top to bottom: designators, "#" and the text of
// a title row, "" for an empty row. Rows from 3 to the end of the list (or of
// the first sheet's list rows when framed).
QStringList listShape(const Worksheet &sheet, bool framed)
{
    const int designatorColumn = framed ? 4 : 2;
    const int nameColumn = framed ? 6 : 3;
    // A list row the margin strip split is two sheet rows, the second merged
    // into the first.
    const int last = framed ? FirstSheetRow(kFirstSheetLastListRow + 1) - 1 : sheet.lastUsedRow();
    QStringList shape;
    for (int r = 3; r <= last; ++r) {
        if (sheet.mergeArea(r, designatorColumn).top != r)
            continue;
        const QString d = sheet.displayText(r, designatorColumn);
        const QString n = sheet.displayText(r, nameColumn);
        shape.push_back(d.isEmpty() && !n.isEmpty() ? "#" + n : d);
    }
    while (!shape.isEmpty() && shape.back().isEmpty())
        shape.pop_back();
    return shape;
}

const std::vector<TestPart> kGroups = {
    {"C3", "Конденсатор", "K10-17", "1n"}, {"C1", "Конденсатор", "K10-17", "1n"},
    {"C2", "Конденсатор", "K10-17", "1n"}, {"R5", "Резистор", "0805", "1k"},
    {"R1", "Резистор", "0805", "1k"},    {"R2", "Резистор", "0805", "1k"},
    {"R3", "Резистор", "0805", "1k"},    {"R4", "Резистор", "0805", "1k"},
    {"R7", "Резистор", "0805", "2k"},    {"RK1", "Резистор", "СП3-19", "10k"},
    {"VD1", "Диод", "КД522Б"},
};

QString databaseCopy(const QString &folder)
{
    const QString path = folder + "/DATABASE.mdb";
    QFile::copy(QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

} // namespace

TEST(RunListOutput, SpreadsheetThatCannotStartIsTheOneMessage)
{
    const ServedDesign design(kGroups);
    FailingLauncher launcher;
    RecordingMessages messages;
    TitleBlockRecord record;
    EXPECT_EQ(RunListOutput("board.sch", {}, {design.dbx(), launcher, messages, {}}, record), nullptr);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Невозможно запустить MS Excel");
    EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(messages.shown()[0].title, "Генератор перечней");
}

// A sheet that holds data is announced before anything is written; Cancel
// leaves it as it was, OK goes on and the list replaces the data.
TEST(RunListOutput, SheetHoldingDataIsWarnedAbout)
{
    for (const MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
        const bool goesOn = answer == MessageAnswer::Ok;
        SCOPED_TRACE(goesOn ? "OK" : "Cancel");
        const ServedDesign design(kGroups);
        CountingLauncher<FilledSheetApplication> launcher;
        RecordingMessages messages;
        messages.answerNext(answer);
        TitleBlockRecord record;
        const auto app = RunListOutput("board.sch", {}, {design.dbx(), launcher, messages, {}}, record);
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(messages.shown().size(), 1u);
        const Message &warning = messages.shown()[0];
        EXPECT_EQ(warning.text, "     ВНИМАНИЕ! Активный лист Excel содержит данные.\n"
                                "При дальнейшей работе программы все данные \n"
                                "на этом листе будут уничтожены.\n"
                                "     Если Вы подтверждаете продолжение работы,\n"
                                "нажмите ОК. В противном случае, нажмите Cancel.");
        EXPECT_EQ(warning.icon, MessageIcon::Exclamation);
        EXPECT_EQ(warning.buttons, MessageButtons::OkCancel);
        EXPECT_EQ(warning.title, "Генератор перечней");
        ASSERT_EQ(app->workbooks().size(), 1u);
        EXPECT_TRUE(app->isVisible());
        const Worksheet &sheet = app->activeWorkbook()->activeSheet();
        EXPECT_EQ(sheet.displayText(5, 2) == "чужие данные", !goesOn);
        EXPECT_EQ(sheet.lastUsedRow() == 5, !goesOn);
        EXPECT_EQ(sheet.displayText(1, 6), goesOn ? "Наименование" : "");
        EXPECT_EQ(launcher.last->previews, goesOn ? 1 : 0);
    }
}

TEST(RunListOutput, OptionsShapeTheList)
{
    struct Case {
        const char *what;
        ListOutputOptions options;
        QStringList shape;
    };
    const Case cases[] = {
        {"all", {true, true, true},
         {"#Конденсаторы", "C1...C3", "", "#Резисторы", "R1...R5", "R7", "", "#Резисторы", "RK1", "",
          "#Диоды", "VD1"}},
        {"none", {false, false, false}, {"C1...C3", "R1...R5", "R7", "RK1", "VD1"}},
        {"no frame", {true, true, false},
         {"#Конденсаторы", "C1...C3", "", "#Резисторы", "R1...R5", "R7", "", "#Резисторы", "RK1", "",
          "#Диоды", "VD1"}},
        // R and RK share one title when nothing separates them
        {"titles only", {false, true, false},
         {"#Конденсаторы", "C1...C3", "#Резисторы", "R1...R5", "R7", "RK1", "#Диоды", "VD1"}},
        {"separation only", {true, false, false}, {"C1...C3", "", "R1...R5", "R7", "", "RK1", "", "VD1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ServedDesign design(kGroups);
        CountingLauncher<> launcher;
        RecordingMessages messages;
        TitleBlockRecord record;
        const auto app = RunListOutput("board.sch", c.options, {design.dbx(), launcher, messages, {}}, record);
        ASSERT_NE(app, nullptr);
        EXPECT_TRUE(messages.shown().empty());
        EXPECT_TRUE(app->isVisible());
        const Worksheet &sheet = app->activeWorkbook()->activeSheet();
        EXPECT_EQ(listShape(sheet, c.options.frame), c.shape);
        EXPECT_EQ(launcher.last->previews, c.options.frame ? 1 : 0);
        EXPECT_EQ(sheet.window().firstVisibleRow, 2);
        if (c.options.frame) {
            EXPECT_EQ(sheet.displayText(4, 10), "3"); // quantity of C1...C3
            EXPECT_EQ(sheet.columnWidth(9), DrawingGridWidth(9));
        } else {
            EXPECT_EQ(sheet.lastUsedColumn(), 5);
            EXPECT_EQ(sheet.columnWidth(3), 56);
        }
        // titles take the class word out of the names below them
        const int nameColumn = c.options.frame ? 6 : 3;
        const QString firstName = sheet.displayText(c.options.titles ? 4 : 3, nameColumn);
        EXPECT_EQ(firstName.startsWith(u"Конденсатор"), !c.options.titles) << firstName.toStdString();
    }
}

// The two faults mended in the list stages: equal names across two prefixes
// (R8, R9, RK1) make one entry that separation must not tear; designators
// that hold commas make an entry need more rows than it had, and the next
// entry must keep its own.
TEST(RunListOutput, EntriesStayWholeThroughSeparationAndRanges)
{
    struct Case {
        const char *what;
        std::vector<TestPart> parts;
        QStringList shape;
        int quantityRow;
        QString quantity;
    };
    const Case cases[] = {
        {"across two prefixes",
         {{"R7", "Резистор", "0805", "1k"}, {"R8", "Резистор", "0805", "2k"}, {"R9", "Резистор", "0805", "2k"},
          {"RK1", "Резистор", "0805", "2k"}, {"RK2", "Резистор", "0805", "3k"}},
         {"R7", "R8,R9,", "RK1", "RK2"}, 4, "3"},
        {"commas in designators",
         {{"R1,5", "Резистор", "", "1k"}, {"R2,7", "Резистор", "", "1k"}, {"R3,9", "Резистор", "", "1k"},
          {"R10", "Резистор", "", "2k"}, {"R11", "Резистор", "", "2k"}},
         {"R1,5,", "R2,7,", "R3,9", "R10, R11"}, 6, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ServedDesign design(c.parts);
        CountingLauncher<> launcher;
        RecordingMessages messages;
        TitleBlockRecord record;
        const auto app =
            RunListOutput("board.sch", {true, false, false}, {design.dbx(), launcher, messages, {}}, record);
        const Worksheet &sheet = app->activeWorkbook()->activeSheet();
        EXPECT_EQ(listShape(sheet, false), c.shape);
        EXPECT_EQ(sheet.displayText(c.quantityRow, 4), c.quantity);
        EXPECT_FALSE(sheet.displayText(c.quantityRow, 3).isEmpty());
    }
}

TEST(RunListOutput, TitleBlockComesFromTheStoreForTheFileName)
{
    const ServedDesign design(kGroups);
    const QString database = databaseCopy(design.folder());
    RecordingMessages messages;
    ASSERT_TRUE(RegisterSchematic(database, "board.sch", messages));
    ASSERT_TRUE(UpdateDocField(database, "АБВГ.123456.001 ПЭ3", u"OBOZ", "board.sch", messages));
    ASSERT_TRUE(UpdateDocField(database, "Иванов", u"DESI", "board.sch", messages));
    CountingLauncher<> launcher;
    TitleBlockRecord record;
    const auto app = RunListOutput("board.sch", {}, {design.dbx(), launcher, messages, database}, record);
    EXPECT_EQ(record.OBOZ, "АБВГ.123456.001 ПЭ3");
    const Worksheet &sheet = app->activeWorkbook()->activeSheet();
    EXPECT_EQ(sheet.displayText(FirstSheetRow(28), 9), "АБВГ.123456.001 ПЭ3");
    EXPECT_EQ(sheet.displayText(FirstSheetRow(31), 5), "Иванов");
    EXPECT_EQ(sheet.displayText(FirstSheetRow(31), 3), "Разраб.");
}

// The KiCad example's root carries its title block in the GOST way; what the
// store's row holds wins field by field, the design fills the rest.
TEST(RunListOutput, TitleBlockOfTheStoreWinsFieldByFieldAndTheDesignFillsTheRest)
{
    QTemporaryDir folder;
    const QString database = databaseCopy(folder.path());
    const DbxLibrary dbx(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"));
    QString reason;
    ASSERT_TRUE(dbx.serveDesignFile(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad/board.kicad_sch"), &reason))
        << reason.toStdString();
    const struct {
        const char *what;
        bool registered;
        const char *OBOZ;
        const char *CHEC;
    } cases[] = {
        {"no row: all of it from the design", false, "АБВГ.436111.001 ПЭ3", "Петров"},
        {"a row: its filled fields win", true, "АБВГ.000000.009 ПЭ3", "Кузнецов"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        if (c.registered) {
            ASSERT_TRUE(RegisterSchematic(database, "board.kicad_sch", messages));
            ASSERT_TRUE(UpdateDocField(database, "АБВГ.000000.009 ПЭ3", u"OBOZ", "board.kicad_sch", messages));
            ASSERT_TRUE(UpdateDocField(database, "Кузнецов", u"CHEC", "board.kicad_sch", messages));
        }
        CountingLauncher<> launcher;
        TitleBlockRecord record;
        const auto app = RunListOutput("board.kicad_sch", {}, {dbx, launcher, messages, database}, record);
        ASSERT_TRUE(app);
        const Worksheet &sheet = app->activeWorkbook()->activeSheet();
        const std::pair<std::pair<int, int>, QString> cells[] = {
            {{28, 9}, c.OBOZ},        {{35, 9}, "Перечень элементов"}, {{31, 9}, "Блок питания БП-12"},
            {{33, 11}, "ООО «Перечень»"}, {{31, 5}, "Иванов"},           {{32, 5}, c.CHEC},
            {{35, 5}, "Сидоров"},      {{31, 8}, "05.03.26"},          {{32, 11}, ""},
        };
        for (const auto &[at, text] : cells)
            EXPECT_EQ(sheet.displayText(FirstSheetRow(at.first), at.second), text) << at.first << "," << at.second;
        EXPECT_EQ(record.OBOZ, c.OBOZ);
        EXPECT_TRUE(record.LITE.isEmpty()) << "KiCad's rev is no litera";
    }
    dbx.serveDesignFile(QString());
}

// The design cannot be reached: the one message, then the later stages run
// on the empty sheet and the frame is drawn with no list.
TEST(RunListOutput, UnreachableDesignStillGetsItsFrame)
{
    qputenv("PERECHEN_SCH_HOST_SOCKET", "/nonexistent/perechen-test.sock");
    const DbxLibrary dbx(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"));
    dbx.serveDesignFile(QString());
    CountingLauncher<> launcher;
    RecordingMessages messages;
    TitleBlockRecord record;
    const auto app = RunListOutput("board.sch", {}, {dbx, launcher, messages, {}}, record);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Orvik: " + DbxStatusText(32001));
    const Worksheet &sheet = app->activeWorkbook()->activeSheet();
    EXPECT_EQ(sheet.displayText(FirstSheetRow(32), 14), "1");
    EXPECT_EQ(sheet.displayText(1, 6), "");
    EXPECT_EQ(sheet.displayText(FirstSheetRow(36), 11), "Формат А4");
    EXPECT_EQ(launcher.last->previews, 1);
}
