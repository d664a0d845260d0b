#include "output/spdocument.h"
#include "output/spsheet.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace perechen;

namespace perechen {

void PrintTo(const SpEntry &e, std::ostream *os)
{
    *os << "{" << e.format.toStdString() << "|" << e.position << "|" << e.designation.toStdString() << "|"
        << e.name.toStdString() << "|" << e.quantity << "|" << e.note.join(u'/').toStdString() << "}";
}

void PrintTo(const SpGroup &g, std::ostream *os)
{
    *os << g.title.toStdString() << ":";
    for (const SpEntry &e : g.entries)
        PrintTo(e, os);
}

} // namespace perechen

TEST(SpDocument, AssemblyDesignationDropsTheDocumentCodeOnly)
{
    const struct {
        QString given;
        QString assembly;
    } cases[] = {
        {"ПРЧН.468332.004 ПЭ3", "ПРЧН.468332.004"},
        {"ПРЧН.468332.004ПЭ3", "ПРЧН.468332.004"},
        {"ПРЧН.468332.004 Э3", "ПРЧН.468332.004"},
        {"  ПРЧН.468332.004Э3 ", "ПРЧН.468332.004"},
        {"ПРЧН.468332.004 Э4", "ПРЧН.468332.004"}, // another kind of schematic
        {"ПРЧН.468332.004", "ПРЧН.468332.004"},
        {"АБВГ.1 ТЭ3", "АБВГ.1 ТЭ3"}, // not a schematic's code
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AssemblyDesignation(c.given), c.assembly) << c.given.toStdString();
}

TEST(SpDocument, StandardItemsAreThoseNamedByAStateOrIndustryStandard)
{
    const struct {
        QString name;
        bool standard;
    } cases[] = {
        {"Резистор С2-33Н-0,25-1 кОм ±5 % ГОСТ Р 11.111", true},
        {"Винт М3-6g×8.58.016 ГОСТ 17473-80", true},
        {"Шайба 3 ОСТ 4.111.222", true},
        {"Конденсатор К10-17б ОЖ0.460.107 ТУ", false},
        {"Микросхема ПОСТ-1", false},
        {"Разъём ГОСТРУС", false},
        {"0603 10 кОм", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsStandardItem(c.name), c.standard) << c.name.toStdString();
}

namespace {

std::vector<ListComponent> parts(std::initializer_list<std::pair<const char *, const char *>> list)
{
    std::vector<ListComponent> out;
    for (const auto &[designator, name] : list)
        out.push_back({QString::fromUtf8(designator), QString::fromUtf8(name), {}});
    return out;
}

} // namespace

// The list's components (sorted, as the list sorts them): the documents, then
// each distinct name once under its section and group, positions in order.
TEST(SpDocument, CountsEachDistinctNameOnceWithItsDesignators)
{
    const std::vector<ListComponent> components = parts({
        {"C1", "Конденсатор 0603 10 нФ"},
        {"C2", "Конденсатор 0603 10 нФ"},
        {"C3", "Конденсатор 0603 1 мкФ"},
        {"C4", "Конденсатор 0603 10 нФ"},
        {"C5", "Конденсатор 0603 10 нФ"},
        {"DA1", "Микросхема LM317"},
        {"R1", "Резистор С2-33Н-0,25-1 кОм ±5 % ГОСТ 111"},
        {"R2", "Резистор 0603 1 кОм"},
        {"R3", "Резистор С2-33Н-0,25-1 кОм ±5 % ГОСТ 111"},
        {"X1", "Вилка PLS-10"},
    });
    const std::vector<SpSection> sp = BuildSp(components, QStringLiteral("ПРЧН.468332.004 ПЭ3"));
    ASSERT_EQ(sp.size(), 3u);

    EXPECT_EQ(sp[0].title, "Документация");
    ASSERT_EQ(sp[0].groups.size(), 1u);
    const std::vector<SpEntry> documents{
        {"А4", 0, "ПРЧН.468332.004 Э3", "Схема электрическая принципиальная", 0, {}},
        {"А4", 0, "ПРЧН.468332.004 ПЭ3", "Перечень элементов", 0, {}},
    };
    EXPECT_EQ(sp[0].groups[0].entries, documents);

    EXPECT_EQ(sp[1].title, "Стандартные изделия");
    const std::vector<SpGroup> standard{{"Резисторы", {{{}, 1, {}, "С2-33Н-0,25-1 кОм ±5 % ГОСТ 111", 2, {"R1,R3"}}}}};
    EXPECT_EQ(sp[1].groups, standard);

    EXPECT_EQ(sp[2].title, "Прочие изделия");
    const std::vector<SpGroup> other{
        {"Конденсаторы", {{{}, 2, {}, "0603 10 нФ", 4, {"C1,C2,", "C4,C5"}}, {{}, 3, {}, "0603 1 мкФ", 1, {"C3"}}}},
        {"Микросхемы", {{{}, 4, {}, "LM317", 1, {"DA1"}}}},
        {"Резисторы", {{{}, 5, {}, "0603 1 кОм", 1, {"R2"}}}},
        {"", {{{}, 6, {}, "Вилка PLS-10", 1, {"X1"}}}},
    };
    EXPECT_EQ(sp[2].groups, other);
}

// Runs of designators become ranges as on the list; the board opens the
// positions; reserved numbers follow each section of items.
TEST(SpDocument, RangesBoardAndReservedPositions)
{
    std::vector<ListComponent> components;
    for (int i = 1; i <= 5; ++i)
        components.push_back({"R" + QString::number(i), QStringLiteral("Резистор 0603 1 кОм"), {}});
    components.push_back({QStringLiteral("R6"), QStringLiteral("Резистор 0603 1 кОм"), QStringLiteral("Подбирают")});
    components.push_back({QStringLiteral("XS1"), QStringLiteral("Гнездо ГОСТ 1"), {}});

    SpOptions options;
    options.dashRanges = true;
    options.reservedPositions = 3;
    const std::vector<SpSection> sp =
        BuildSp(components, QStringLiteral("АБВГ.1 Э3"), SpBoard{QStringLiteral("АБВГ.2"), QStringLiteral("Плата печатная")},
                options);
    ASSERT_EQ(sp.size(), 4u);
    EXPECT_EQ(sp[1].title, "Детали");
    EXPECT_EQ(sp[1].groups[0].entries, (std::vector<SpEntry>{{{}, 1, "АБВГ.2", "Плата печатная", 1, {}}}));
    EXPECT_EQ(sp[2].groups[0].entries[0].position, 5);
    EXPECT_EQ(sp[3].groups[0].entries[0].position, 9);
    EXPECT_EQ(sp[3].groups[0].entries[0].note, (QStringList{"R1 – R6", "Подбирают"}));
    EXPECT_EQ(sp[0].groups[0].entries[0].designation, "АБВГ.1 Э3");
}

TEST(SpDocument, TitleBlockIsTheAssemblys)
{
    TitleBlockRecord list;
    list.OBOZ = QStringLiteral("ПРЧН.468332.004 ПЭ3");
    list.NAIM = QStringLiteral("Контроллер");
    list.TDOC = QStringLiteral("Перечень элементов");
    list.DESI = QStringLiteral("Кузнецов");
    const TitleBlockRecord sp = SpTitleBlock(list);
    EXPECT_EQ(sp.OBOZ, "ПРЧН.468332.004");
    EXPECT_EQ(sp.NAIM, "Контроллер");
    EXPECT_TRUE(sp.TDOC.isEmpty());
    EXPECT_EQ(sp.DESI, "Кузнецов");
}

namespace {

// Which sheet line `index` lies on, and whether it is a sheet's last.
int sheetOf(std::size_t index, int first, int following)
{
    return int(index) < first ? 1 : 2 + (int(index) - first) / following;
}

} // namespace

// Whatever the number of entries and of their rows: no title ends a sheet
// without its first entry, no entry is torn by a sheet's end, no sheet opens
// with an empty row, and every entry is there once.
TEST(SpSheetLines, KeepsTitlesAndEntriesTogether)
{
    const auto longNames = [](const QString &text) { return text.size() <= 12; };
    const SpFits fits{longNames, longNames, [](const QString &) { return true; }};
    for (int count = 1; count <= 70; count += 3) {
        SCOPED_TRACE(count);
        std::vector<ListComponent> components;
        for (int i = 1; i <= count; ++i) {
            // Every fourth name takes three rows; groups change every seventh.
            const QString title = i % 14 < 7 ? QStringLiteral("Резистор") : QStringLiteral("Конденсатор");
            const QString name = i % 4 == 0 ? QStringLiteral("длинное имя в три строки %1").arg(i) : QString::number(i);
            components.push_back({"R" + QString::number(i), title + u' ' + name, {}});
        }
        const SpLines lines = SpSheetLines(BuildSp(components, QStringLiteral("А.1 ПЭ3")), fits, 6, 8);
        std::set<QString> positions;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const SpLine &line = lines[i];
            const bool opensSheet = i == 0 || sheetOf(i, 6, 8) != sheetOf(i - 1, 6, 8);
            if (opensSheet && i > 0) {
                EXPECT_FALSE(line.isEmpty() && i + 1 < lines.size() && lines[i + 1].kind == SpLine::Kind::SectionTitle)
                    << "a sheet opens with an empty row before a title, line " << i;
            }
            if (!line.position.isEmpty()) {
                EXPECT_TRUE(positions.insert(line.position).second) << line.position.toStdString();
            }
            if (line.kind == SpLine::Kind::Plain)
                continue;
            // The title and the first entry's row are on one sheet.
            std::size_t next = i + 1;
            while (next < lines.size() && lines[next].kind == SpLine::Kind::Plain && lines[next].name.isEmpty())
                ++next;
            while (next < lines.size() && lines[next].kind != SpLine::Kind::Plain)
                ++next;
            ASSERT_LT(next, lines.size());
            EXPECT_EQ(sheetOf(i, 6, 8), sheetOf(next, 6, 8)) << "title at line " << i;
        }
        // An entry's continuation rows stay on its sheet.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].kind == SpLine::Kind::Plain && lines[i].position.isEmpty() && !lines[i].name.isEmpty()
                && lines[i].format.isEmpty() && lines[i - 1].kind == SpLine::Kind::Plain && !lines[i - 1].name.isEmpty()) {
                EXPECT_EQ(sheetOf(i, 6, 8), sheetOf(i - 1, 6, 8)) << "entry torn at line " << i;
            }
        }
        std::set<QString> names;
        for (const ListComponent &c : components)
            names.insert(c.name);
        EXPECT_EQ(positions.size(), names.size());
    }
}
