#include "output/vpdocument.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace perechen;

namespace perechen {

void PrintTo(const VpEntry &e, std::ostream *os)
{
    *os << "{" << e.name.toStdString() << "|" << e.productCode.toStdString() << "|" << e.supplyDocument.toStdString()
        << "|" << e.supplier.toStdString() << "|" << e.whereUsed.toStdString() << "|" << e.perProduct << "|" << e.total
        << "|" << e.note.join(u'/').toStdString() << "}";
}

} // namespace perechen

// One row for each distinct bought item: the name without its document of
// supply, which has its column, the supplier and product code from their
// fields, the quantity and designators; items of one name bought from two
// suppliers are two rows. Groups gather as on the СП.
TEST(VpDocument, OneRowForEachDistinctBoughtItem)
{
    const QString capacitor = QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ ОЖ0.460.107 ТУ");
    const QString resistor = QStringLiteral("Резистор Р1-12-0,125-1 кОм ±5 % ШКАБ.434110.002 ТУ");
    const std::vector<ListComponent> components{
        {"C1", capacitor, {}, "ОЖ0.460.107 ТУ", "Элекон", "1234"},
        {"C2", capacitor, {}, "ОЖ0.460.107 ТУ", "Элекон", "1234"},
        {"C3", capacitor, {}, "ОЖ0.460.107 ТУ", "Элекон", "1234"},
        {"DA1", "Микросхема LM317T", {}, {}, {}, {}},
        {"R1", resistor, {}, "ШКАБ.434110.002 ТУ", "Резистор", {}},
        {"R2", resistor, {}, "ШКАБ.434110.002 ТУ", "Другой поставщик", {}},
        {"R3", resistor, {}, "ШКАБ.434110.002 ТУ", "Резистор", {}},
        {"C4", capacitor, {}, "ОЖ0.460.107 ТУ", "Элекон", "1234"},
    };
    const std::vector<VpEntry> vp = BuildVp(components, QStringLiteral("ПРЧН.468332.004 ПЭ3"));
    const QString where = QStringLiteral("ПРЧН.468332.004");
    const std::vector<VpEntry> expected{
        {"Конденсатор К10-17б-Н90-0,1 мкФ", "1234", "ОЖ0.460.107 ТУ", "Элекон", where, 4, 4, {"C1...C4"}},
        {"Микросхема LM317T", {}, {}, {}, where, 1, 1, {"DA1"}},
        {"Резистор Р1-12-0,125-1 кОм ±5 %", {}, "ШКАБ.434110.002 ТУ", "Резистор", where, 2, 2, {"R1,R3"}},
        {"Резистор Р1-12-0,125-1 кОм ±5 %", {}, "ШКАБ.434110.002 ТУ", "Другой поставщик", where, 1, 1, {"R2"}},
    };
    EXPECT_EQ(vp, expected);
}

TEST(VpDocument, TitleBlockIsTheAssemblysWithTheCode)
{
    TitleBlockRecord list;
    list.OBOZ = QStringLiteral("ПРЧН.468332.004 ПЭ3");
    list.TDOC = QStringLiteral("Перечень элементов");
    const TitleBlockRecord vp = VpTitleBlock(list);
    EXPECT_EQ(vp.OBOZ, "ПРЧН.468332.004 ВП");
    EXPECT_EQ(vp.TDOC, "Ведомость покупных изделий");
    EXPECT_TRUE(VpTitleBlock({}).OBOZ.isEmpty());
}

// An entry's broken texts take as many rows as its longest column, its
// number and quantities in the first; no entry is cut by a sheet's end.
TEST(VpDocument, SheetLinesKeepEntriesWhole)
{
    std::vector<VpEntry> entries;
    for (int i = 1; i <= 9; ++i)
        entries.push_back({"короткое", {}, "документ в две строки", {}, "А.1", i, i, {}});
    const auto fits = [](int) { return TextFits([](const QString &text) { return text.size() <= 12; }); };
    const TableLines lines = VpSheetLines(entries, fits, 5, 6);
    // 5 rows: two entries and an empty row; then 6 a sheet: three entries.
    ASSERT_EQ(lines.size(), 5u + 6 + 6 + 2);
    EXPECT_EQ(lines[0].texts.value(0), "1");
    EXPECT_EQ(lines[0].texts.value(3), "документ в");
    EXPECT_EQ(lines[1].texts.value(3), "две строки");
    EXPECT_TRUE(lines[4].texts.isEmpty());
    EXPECT_EQ(lines[5].texts.value(0), "3");
    EXPECT_EQ(lines[5].texts.value(6), "3");
    EXPECT_EQ(lines[5].texts.value(9), "3");
}
