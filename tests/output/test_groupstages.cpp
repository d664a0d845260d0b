#include "output/groupstages.h"

#include "printers.h"

#include <gtest/gtest.h>

using namespace perechen;

namespace {

ListSheetRow entry(const QString &designators, const QString &name)
{
    return ListSheetRow{designators, name, 1, {}, false};
}

ListSheetRow continuation(const QString &designators) { return ListSheetRow{designators, {}, 0, {}, false}; }

ListSheetRow title(const QString &text) { return ListSheetRow{{}, text, 0, {}, true}; }

} // namespace

TEST(GroupClass, FirstWordOfTheTableFoundInTheNameDecides)
{
    struct Case {
        QString name;
        QString word;
        QString title;
    };
    const Case cases[] = {
        {"Конденсатор К10-17 0,1 мкФ", "Конденсатор", "Конденсаторы"},
        {"Резистор Р1-12 10 кОм", "Резистор", "Резисторы"},
        // the search for "Резистор" is case-sensitive and misses this one
        {"Чип-резистор 0805 1 кОм", "Чип-резистор", "Чип-резисторы"},
        {"Реле РЭС-49", "Реле", "Реле"},
        {"Переключатель ПД9-1", "Переключатель", "Переключатель"},
        {"Трансформатор ТПП", "Трансформатор", "Трансформаторы"},
        // a word anywhere in the name counts, and the table order decides
        {"Сборка: Диод и Конденсатор", "Конденсатор", "Конденсаторы"},
        {"Кварцевый резонатор", "", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(GroupClassWord(c.name), c.word);
        EXPECT_EQ(GroupTitle(c.name), c.title);
    }
}

TEST(SeparateGroups, EmptyRowWhereThePrefixChangesBetweenEntries)
{
    const ListSheetRows rows{
        entry("C1", "Конденсатор 1"), entry("C2", "Конденсатор 2"),
        entry("R1, R2, ", "Резистор 1"), continuation("R3"),
        entry("RK1", "Резистор 2"), entry("VD1", "Диод"),
    };
    const ListSheetRows expected{
        entry("C1", "Конденсатор 1"), entry("C2", "Конденсатор 2"), ListSheetRow{},
        entry("R1, R2, ", "Резистор 1"), continuation("R3"), ListSheetRow{},
        entry("RK1", "Резистор 2"), ListSheetRow{}, entry("VD1", "Диод"),
    };
    EXPECT_EQ(SeparatedRows(rows), expected);
}

// R8, R9 and RK1 of one name make one entry across two prefixes: no empty
// row may stand between its first row and its continuation row.
TEST(SeparateGroups, NeverTearsAnEntryAcrossTwoPrefixes)
{
    const ListSheetRows rows{
        entry("R7", "Резистор 1"), entry("R8, R9, ", "Резистор 2"), continuation("RK1"),
        entry("RK2", "Резистор 3"),
    };
    EXPECT_EQ(SeparatedRows(rows), rows);
}

TEST(TitleGroups, TitlesAndStripsEachRunOfOneClass)
{
    const ListSheetRows rows{
        entry("C1", "Конденсатор К10-17 1 нФ"), entry("C2, C3", "Конденсатор К10-17 2 нФ"),
        entry("R1, R2, ", "Резистор С2-33 1 кОм"), continuation("R3, R4"),
        entry("RK1", "Резистор СП3-19 10 кОм"),
    };
    const ListSheetRows expected{
        title("Конденсаторы"),
        entry("C1", " К10-17 1 нФ"), entry("C2, C3", " К10-17 2 нФ"),
        title("Резисторы"),
        entry("R1, R2, ", " С2-33 1 кОм"), continuation("R3, R4"),
        entry("RK1", " СП3-19 10 кОм"),
    };
    EXPECT_EQ(TitledRows(rows), expected);
}

// After separation each block follows an empty row and gets its own title,
// also two blocks of one class (R and RK).
TEST(TitleGroups, EachSeparatedBlockGetsItsOwnTitle)
{
    const ListSheetRows rows{
        entry("R1", "Резистор 1"), ListSheetRow{}, entry("RK1", "Резистор 2"), ListSheetRow{},
        entry("VD1", "Диод КД522"), entry("X1", "Вилка"), entry("ZQ1", "Кварц"),
    };
    const ListSheetRows expected{
        title("Резисторы"), entry("R1", " 1"), ListSheetRow{},
        title("Резисторы"), entry("RK1", " 2"), ListSheetRow{},
        title("Диоды"), entry("VD1", " КД522"),
        // outside the table: no title, and "Диод" stays the strip word
        entry("X1", "Вилка"), entry("ZQ1", "Кварц"),
    };
    EXPECT_EQ(TitledRows(rows), expected);
}
