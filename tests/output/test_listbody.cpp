#include "output/listbody.h"
#include "../recordingmessages.h"

#include "naming/composename.h"
#include "schematic/attributes.h"
#include "schematic/dbxstatus.h"
#include "spreadsheet/worksheet.h"
#include "testdesign.h"

#include <QStringList>

#include <string>

#include "printers.h"

#include <gtest/gtest.h>

using namespace perechen;

namespace {

ListSheetRow entry(const QString &designators, const QString &name, int quantity, const QString &note = {})
{
    return ListSheetRow{designators, name, quantity, note, false};
}

ListSheetRow continuation(const QString &designators) { return ListSheetRow{designators, {}, 0, {}, false}; }

std::vector<ListComponent> components(const QStringList &designators, const QStringList &names)
{
    std::vector<ListComponent> list;
    for (qsizetype i = 0; i < designators.size(); ++i)
        list.push_back({designators[i], names[i], "n" + designators[i]});
    return list;
}

} // namespace

TEST(ListBodyPairing, JoinsNeighboursOfEqualName)
{
    struct Case {
        const char *what;
        QStringList designators;
        QStringList names;
        ListSheetRows rows;
    };
    const Case cases[] = {
        {"two", {"R1", "R2"}, {"A", "A"}, {entry("R1, R2", "A", 2, "nR1")}},
        {"three", {"R1", "R2", "R3"}, {"A", "A", "A"}, {entry("R1, R2, ", "A", 3, "nR1"), continuation("R3")}},
        {"four", {"R1", "R2", "R3", "R4"}, {"A", "A", "A", "A"},
         {entry("R1, R2, ", "A", 4, "nR1"), continuation("R3, R4")}},
        {"five", {"R1", "R2", "R3", "R4", "R5"}, {"A", "A", "A", "A", "A"},
         {entry("R1, R2, ", "A", 5, "nR1"), continuation("R3, R4, "), continuation("R5")}},
        {"not neighbours", {"R1", "R2", "R3"}, {"A", "B", "A"},
         {entry("R1", "A", 1, "nR1"), entry("R2", "B", 1, "nR2"), entry("R3", "A", 1, "nR3")}},
        {"entries in a row", {"R1", "R2", "R3", "C1"}, {"A", "A", "B", "B"},
         {entry("R1, R2", "A", 2, "nR1"), entry("R3, C1", "B", 2, "nR3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PairedRows(components(c.designators, c.names)), c.rows);
    }
}

TEST(ListBodyPairing, SortsByPrefixThenNumber)
{
    struct Case {
        QStringList read;
        QStringList sorted;
    };
    const Case cases[] = {
        {{"R10", "C2", "R2", "C10"}, {"C2", "C10", "R2", "R10"}},
        // D5 before DA1: the shorter prefix sorts first
        {{"DA1", "D5", "DA2", "C1"}, {"C1", "D5", "DA1", "DA2"}},
        {{"R5A", "R007", "R6"}, {"R5A", "R6", "R007"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.read.join(u' ').toStdString());
        std::vector<ListComponent> list = components(c.read, c.read);
        SortListComponents(list);
        QStringList got;
        for (const ListComponent &x : list)
            got.push_back(x.designator);
        EXPECT_EQ(got, c.sorted);
    }
}

namespace {

using perechen::testing::ServedDesign;
using perechen::testing::TestPart;

// Column B (designators) and D (quantities) from row 3 to the last used row.
QStringList listColumn(const Worksheet &sheet, int column)
{
    QStringList texts;
    for (int r = kListFirstRow; r <= sheet.lastUsedRow(); ++r)
        texts.push_back(sheet.displayText(r, column));
    return texts;
}

QStringList designators(const Worksheet &sheet) { return listColumn(sheet, kListDesignatorColumn); }

} // namespace

TEST(WriteListBody, KeepsOnlyListedComponents)
{
    const ServedDesign design({
        {"1R", "Резистор"}, {"R", "Резистор"}, {"r5", "Резистор"}, {"?1", "Резистор"},
        {"R5A", "Резистор", "0805"}, {"R7", "Резистор", "AGND"}, {"R8", ""}, {"R9", "Резистор {1}"},
        {"R10", "Резистор", "", "", "ном."},
    });
    Worksheet sheet;
    RecordingMessages messages;
    WriteListBody(sheet, design.dbx(), messages);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(designators(sheet), (QStringList{"R5A", "R10"}));
    EXPECT_EQ(sheet.displayText(4, kListNoteColumn), "ном.");
    EXPECT_EQ(sheet.displayText(3, kListQuantityColumn), "1");
    // the subtype enters the name padded with blanks, but the printed name
    // keeps no blank at its end nor two in a row
    ASSERT_EQ(ComposeName("R5A", "Резистор", "0805", " ", "", "", ""), "Резистор 0805  ");
    EXPECT_EQ(sheet.displayText(3, kListNameColumn), "Резистор 0805");

    const QStringList heading{"Зона", "Поз.\nобозна-\nчение", "Наименование", "Кол.", "Примечание"};
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(sheet.displayText(1, c), heading[c - 1]);
    EXPECT_EQ(sheet.displayText(2, 2), "");
    EXPECT_EQ(sheet.format(1, 1).orientation, 90);
    EXPECT_EQ(sheet.format(1, 3).font.size, 12);
    EXPECT_EQ(sheet.format(3, 3).hAlign, HAlign::Left);
    EXPECT_EQ(sheet.format(3, 3).font.name, "Arial Cyr");
    EXPECT_TRUE(sheet.format(3, 3).font.italic);
    EXPECT_EQ(sheet.format(3, 4).hAlign, HAlign::Center);
    EXPECT_EQ(sheet.rowHeight(1), 45);
    EXPECT_EQ(sheet.rowHeight(3), 26);
    EXPECT_EQ(sheet.columnWidth(3), 56);
    EXPECT_EQ(sheet.columnWidth(4), 4.8);
    EXPECT_EQ(sheet.window().frozenRows, 1);
}

TEST(WriteListBody, SortsAndPairsOnTheSheet)
{
    struct Case {
        const char *what;
        std::vector<TestPart> parts;
        QStringList designators;
        QStringList quantities;
    };
    const Case cases[] = {
        {"order", {{"R10", "A"}, {"C2", "B"}, {"R2", "C"}, {"C10", "D"}}, {"C2", "C10", "R2", "R10"},
         {"1", "1", "1", "1"}},
        {"D5 before DA1", {{"DA1", "A"}, {"D5", "B"}}, {"D5", "DA1"}, {"1", "1"}},
        {"three equal", {{"R3", "A"}, {"R1", "A"}, {"R2", "A"}}, {"R1, R2, ", "R3"}, {"3", ""}},
        {"four equal", {{"R1", "A"}, {"R2", "A"}, {"R3", "A"}, {"R4", "A"}}, {"R1, R2, ", "R3, R4"}, {"4", ""}},
        {"not neighbours", {{"R1", "A"}, {"R2", "B"}, {"R3", "A"}}, {"R1", "R2", "R3"}, {"1", "1", "1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ServedDesign design(c.parts);
        Worksheet sheet;
        RecordingMessages messages;
        WriteListBody(sheet, design.dbx(), messages);
        EXPECT_EQ(designators(sheet), c.designators);
        EXPECT_EQ(listColumn(sheet, kListQuantityColumn), c.quantities);
    }
}

TEST(WriteListBody, NothingQualifiesLeavesTheHeadingOnly)
{
    const ServedDesign design({{"R1", ""}, {"X1", "Вилка", "GND"}});
    Worksheet sheet;
    RecordingMessages messages;
    WriteListBody(sheet, design.dbx(), messages);
    EXPECT_EQ(sheet.lastUsedRow(), 1);
    EXPECT_EQ(sheet.displayText(1, 3), "Наименование");
}

TEST(WriteListBody, UnreachableDesignIsReportedAndTheSheetLeftAlone)
{
    qputenv("PERECHEN_SCH_HOST_SOCKET", "/nonexistent/perechen-test.sock");
    const DbxLibrary dbx(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"));
    ASSERT_TRUE(dbx.isLoaded());
    dbx.serveDesignFile(QString());
    Worksheet sheet;
    sheet.setValue(5, 5, QStringLiteral("keep"));
    RecordingMessages messages;
    ListCounts counts;
    WriteListBody(sheet, dbx, messages, nullptr, &counts);
    EXPECT_FALSE(counts.read);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Orvik: " + DbxStatusText(32001));
    EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(sheet.displayText(5, 5), "keep");
    EXPECT_EQ(sheet.lastUsedRow(), 5);
}

// The walk that builds the list names every component it leaves out and the
// rule that did; the list it writes is the same with or without findings.
// KiCad's power symbols and flags ("#...") are left out without a finding,
// and are counted neither as listed nor as left out.
TEST(WriteListBody, ReportsWhatItLeavesOutAndWhy)
{
    const ServedDesign design({
        {"1R", "Резистор"}, {"R", "Резистор"}, {"R5A", "Резистор", "0805"}, {"R7", "Резистор", "AGND"},
        {"R8", ""}, {"R9", "Резистор {1}"}, {"C2", "Конденсатор", "CT_B", "10u 16V 10%", "", "", "", "AVX"},
        {"#PWR01", "", "GND"}, {"#FLG01", "Резистор"}, {"X#1", ""},
    });
    Worksheet plain;
    Worksheet checked;
    RecordingMessages messages;
    ListCounts plainCounts;
    WriteListBody(plain, design.dbx(), messages, nullptr, &plainCounts);
    Findings findings;
    ListCounts checkedCounts;
    WriteListBody(checked, design.dbx(), messages, &findings, &checkedCounts);
    EXPECT_TRUE(messages.shown().empty());
    for (const ListCounts &counts : {plainCounts, checkedCounts}) {
        EXPECT_TRUE(counts.read);
        EXPECT_EQ(counts.listed, 2);
        EXPECT_EQ(counts.leftOut, 6);
    }
    EXPECT_EQ(designators(checked), designators(plain));
    EXPECT_EQ(designators(checked), (QStringList{"C2", "R5A"}));

    std::vector<std::pair<QString, FindingKind>> found;
    for (const Finding &f : findings)
        found.emplace_back(f.designator, f.kind);
    const std::vector<std::pair<QString, FindingKind>> expected{
        {"1R", FindingKind::DesignatorWithoutNumber}, {"R", FindingKind::DesignatorWithoutNumber},
        {"R5A", FindingKind::EmptyName}, // listed, but "Резистор 0805" names no part
        {"R7", FindingKind::GroundType},              {"R8", FindingKind::EmptyTitle},
        {"R9", FindingKind::PlaceholderTitle},        {"C2", FindingKind::UnknownCode},
        {"X#1", FindingKind::EmptyTitle},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(findings[0].message,
              "Не вошёл в перечень: позиционное обозначение не начинается с заглавной латинской буквы");
    EXPECT_EQ(findings[1].message, "Не вошёл в перечень: в позиционном обозначении нет номера");
}

namespace {

// The connector's attribute walk, with the value of every "Value" attribute
// flagged as one the design holds in characters Windows-1251 cannot: what a
// connector serving a UTF-8 design does.
TGetFirstCompAttributeFn gRealFirst = nullptr;
TGetNextCompAttributeFn gRealNext = nullptr;

std::int32_t flagValue(std::int32_t status, AttributeRecord *record)
{
    if (status == DBX_OK && std::string(record->name) == "Value")
        record->numbers[DBX_ATTRIBUTE_FLAGS_INDEX] |= DBX_ATTRIBUTE_VALUE_NOT_HELD;
    return status;
}
std::int32_t flaggingFirst(std::int32_t *conv, const char *refDes, AttributeRecord *record)
{
    return flagValue(gRealFirst(conv, refDes, record), record);
}
std::int32_t flaggingNext(std::int32_t *conv, AttributeRecord *record)
{
    return flagValue(gRealNext(conv, record), record);
}

} // namespace

TEST(WriteListBody, ReportsAttributesTheConnectorCouldNotHold)
{
    const ServedDesign design({{"R1", "Резистор", "0805", "10k"}, {"R2", "Резистор", "0805"}});
    DbxLibrary dbx(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"));
    ASSERT_TRUE(dbx.isLoaded());
    ASSERT_TRUE(dbx.serveDesignFile(design.path()));
    gRealFirst = dbx.TGetFirstCompAttribute;
    gRealNext = dbx.TGetNextCompAttribute;
    dbx.TGetFirstCompAttribute = flaggingFirst;
    dbx.TGetNextCompAttribute = flaggingNext;

    DbxConversation conversation(dbx);
    ASSERT_EQ(conversation.open(), DBX_OK);
    Findings findings;
    const std::vector<ListComponent> listed = ReadListComponents(conversation, &findings);
    EXPECT_EQ(listed.size(), 2u);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0], (Finding{"R1", FindingKind::UnheldAttribute,
                                    "Атрибут Value содержит знаки, которых нет в кодировке Windows-1251"}));
    // R2 without a value is named by its class and case alone
    EXPECT_EQ(findings[1], (Finding{"R2", FindingKind::EmptyName,
                                    "В наименовании только класс и тип: нет ни значения, ни подтипа, ни документа"}));
    EXPECT_EQ(findings[2].designator, "R2");
    EXPECT_EQ(findings[2].kind, FindingKind::UnheldAttribute);
    dbx.serveDesignFile(QString());
}

// A part not fitted ("DNP", "NC") is an entry of its own, never merged with
// fitted parts of its name, with «Не устанавливать» in the note; asked to,
// the list leaves it out.
TEST(ReadListComponents, PartsNotFittedAreListedApartOrLeftOut)
{
    const ServedDesign design({{"R1", "Резистор", "0805", "10k"},
                               {"R2", "Резистор", "0805", "DNP"},
                               {"R3", "Резистор", "0805", "dnp", "подбор"},
                               {"R4", "Резистор", "0805", "NC"},
                               {"C1", "Конденсатор", "0805", ""}});
    for (const bool omit : {false, true}) {
        DbxConversation conversation(design.dbx());
        ASSERT_EQ(conversation.open(), DBX_OK);
        Findings findings;
        std::vector<ListComponent> listed = ReadListComponents(conversation, &findings, omit);
        SortListComponents(listed);
        QStringList rows;
        for (const ListSheetRow &row : PairedRows(listed))
            rows << row.designators + u'|' + row.name.simplified() + u'|' + row.note;
        if (omit)
            EXPECT_EQ(rows, (QStringList{"C1|Конденсатор 0805|", "R1|Резистор 0805 10 кОм|"}));
        else
            EXPECT_EQ(rows, (QStringList{"C1|Конденсатор 0805|", "R1|Резистор 0805 10 кОм|",
                                         "R2, R3, |Резистор 0805|Не устанавливать", "R4||"}));
        // the capacitor without a value is named by class and case alone; the parts not fitted are not
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].designator, "C1");
        EXPECT_EQ(findings[0].kind, FindingKind::EmptyName);
    }
}
