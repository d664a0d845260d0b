#include "naming/fieldsets.h"

#include "naming/composename.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

#include <vector>

using namespace perechen;

namespace {

// A KiCad symbol as the connector shows it: every own naming attribute it
// lacks is derived (Title from the designator, Type from the footprint).
struct Symbol {
    const char *refDes;
    const char *value;
    std::vector<std::pair<const char *, const char *>> fields; // other fields, Footprint among them
    std::vector<std::pair<const char *, const char *>> own = {}; // own naming fields the symbol has
};

struct Named {
    FieldSetNaming naming;
    QString name; // composed, blanks collapsed and trimmed as the printed list shows it
};

Named name(const Symbol &s)
{
    NamingAttributes own;
    own.Value = q(s.value);
    own.Title = QStringLiteral("Derived title");
    own.Type = QStringLiteral("Derived type");
    QStringList derived{QStringLiteral("Title"), QStringLiteral("Type"), QStringLiteral("SType"),
                        QStringLiteral("Addit"), QStringLiteral("Docum"), QStringLiteral("Note")};
    for (const auto &[field, text] : s.own) {
        const QString f = q(field);
        derived.removeAll(f);
        QString NamingAttributes::*member = f == u"Title" ? &NamingAttributes::Title
            : f == u"Type"                                 ? &NamingAttributes::Type
            : f == u"SType"                                ? &NamingAttributes::SType
            : f == u"Docum"                                ? &NamingAttributes::Docum
                                                           : &NamingAttributes::Note;
        own.*member = q(text);
    }
    std::vector<SymbolField> fields;
    for (const auto &[field, text] : s.fields)
        fields.push_back({q(field), q(text)});
    Named out{ApplyFieldSets(q(s.refDes), own, derived, fields), {}};
    const NamingAttributes &a = out.naming.attributes;
    out.name = ComposeName(q(s.refDes), a.Title, a.Type, a.SType, a.Value, a.Addit, a.Docum).simplified();
    return out;
}

struct NameCase {
    const char *what;
    Symbol symbol;
    const char *name;
    const char *groupTitle;
    const char *note;
};

class FieldSetNames : public testing::TestWithParam<NameCase> {};

TEST_P(FieldSetNames, ComposeAsTheOtherToolPrints)
{
    const NameCase &c = GetParam();
    const Named n = name(c.symbol);
    EXPECT_EQ(n.name, q(c.name));
    EXPECT_EQ(n.naming.groupTitle, q(c.groupTitle));
    EXPECT_EQ(n.naming.attributes.Note, q(c.note));
    EXPECT_TRUE(n.naming.selfReference.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Sets, FieldSetNames,
    testing::Values(
        NameCase{"no other field: own naming untouched",
                 {"R1", "10k", {{"Footprint", "Resistor_SMD:R_0805_2012Metric"}}},
                 "Derived title Derived type 10 кОм", "", ""},
        NameCase{"ESKD: Тип with plural, Наименование, Документ, Примечание",
                 {"R1", "330к",
                  {{"Footprint", "Resistor_SMD:R_0805_2012Metric"},
                   {"Тип", "Резистор {Резисторы}"},
                   {"Наименование", "МЛТ-0,125-330 кОм±5%-В"},
                   {"Документ", "ОЖО.467.180 ТУ"},
                   {"Примечание", "подбор"}}},
                 "Резистор МЛТ-0,125-330 кОм±5%-В ОЖО.467.180 ТУ", "Резисторы", "подбор"},
        NameCase{"ESKD: Тип without braces serves as both; empty Наименование gives the value, no footprint type",
                 {"C1", "4.7мк", {{"Footprint", "Capacitor_SMD:C_0805_2012Metric"}, {"Тип", "Конденсатор"}, {"Наименование", ""}}},
                 "Конденсатор 4,7 мкФ", "Конденсатор", ""},
        NameCase{"ESKD: Наименование without Тип is printed whole",
                 {"C2", "100n", {{"Наименование", "Конденсатор керамический 100 нФ 0603"}}},
                 "Конденсатор керамический 100 нФ 0603", "", ""},
        NameCase{"ESKD: a template with the value in list notation",
                 {"R2", "330к", {{"Тип", "Резистор {Резисторы}"}, {"Наименование", "МЛТ-0,125-${Значение}±5%-В"}}},
                 "Резистор МЛТ-0,125-330 кОм±5%-В", "Резисторы", ""},
        NameCase{"ESKD: prefix and suffix only around a field with text; escapes",
                 {"R3", "1k",
                  {{"Тип", "Резистор"},
                   {"Наименование", "${Value}${ (|Мощность|)}${\\{|Нет|\\}} \\{a\\|b\\}"},
                   {"Мощность", "0,25 Вт"},
                   {"Footprint", "Resistor_SMD:R_0805_2012Metric"}}},
                 "Резистор 1 кОм (0,25 Вт) {a|b}", "Резистор", ""},
        NameCase{"ESKD: standard fields by Russian and English names, footprint without library",
                 {"R4", "1k",
                  {{"Тип", "Резистор"},
                   {"Наименование", "${Обозначение}/${Reference} ${Посад.место!} ${Посад.место}"},
                   {"Footprint", "Resistor_SMD:R_0805"}}},
                 "Резистор R4/R4 R_0805 Resistor_SMD:R_0805", "Резистор", ""},
        NameCase{"ESKD: a field naming another field that holds a template",
                 {"R5", "2k2", {{"Тип", "Резистор"}, {"Наименование", "${Серия}"}, {"Серия", "С2-33Н-${Значение}"}}},
                 "Резистор С2-33Н-2,2 кОм", "Резистор", ""},
        NameCase{"own fields win field by field",
                 {"R6", "10k",
                  {{"Тип", "Резистор {Резисторы}"}, {"Документ", "ОЖО.467.180 ТУ"}, {"Примечание", "x"}},
                  {{"Title", "Чип-резистор"}, {"Docum", "ГОСТ 1"}}},
                 "Чип-резистор 10 кОм ГОСТ 1", "Резисторы", "x"},
        NameCase{"kicadbom2spec: Марка-Значение-Класс точности-Тип",
                 {"R7", "10k",
                  {{"Группа", "Резистор"},
                   {"Марка", "С2-29В-0,125"},
                   {"Класс точности", "±1%"},
                   {"Тип", "А"},
                   {"Стандарт", "ОЖО.467.099 ТУ"},
                   {"Примечание", "n"},
                   {"Footprint", "Resistor_SMD:R_0805_2012Metric"}}},
                 "Резистор С2-29В-0,125-10 кОм-±1%-А ОЖО.467.099 ТУ", "", "n"},
        NameCase{"kicadbom2spec: only the parts present, each with its dash",
                 {"C3", "100n", {{"Марка", "К10-17б"}, {"Группа", "Конденсатор"}}},
                 "Конденсатор К10-17б-100 нФ", "", ""}));

TEST(FieldSets, MarksAndExclusions)
{
    const struct {
        Symbol symbol;
        bool adjusted;
        const char *excludedBy;
    } cases[] = {
        {{"R1", "1k", {{"Тип", "Резистор"}, {"Подбирают при регулировании", ""}}}, true, ""},
        {{"R1", "1k", {{"Тип", "Резистор"}, {"Исключить", ""}}}, false, "Исключить"},
        {{"R1", "1k", {{"Группа", "Резистор"}, {"Исключён из ПЭ", "1"}}}, false, "Исключён из ПЭ"},
        {{"R1", "1k", {{"Тип", "Резистор"}}}, false, ""},
    };
    for (const auto &c : cases) {
        const Named n = name(c.symbol);
        EXPECT_EQ(n.naming.adjusted, c.adjusted);
        EXPECT_EQ(n.naming.excludedBy, q(c.excludedBy));
    }
}

// A template that reaches its own field, directly or through others, is
// refused by name and never looped on.
TEST(FieldSets, SelfReferenceIsNamedNotLoopedOn)
{
    const Symbol cases[] = {
        {"R1", "1k", {{"Тип", "Резистор"}, {"Наименование", "a${Наименование}b"}}},
        {"R1", "1k", {{"Тип", "Резистор"}, {"Наименование", "${A}"}, {"A", "${B}"}, {"B", "x${Наименование}"}}},
        {"R1", "1k", {{"Тип", "${Тип}"}}},
    };
    for (const Symbol &s : cases) {
        const Named n = name(s);
        EXPECT_FALSE(n.naming.selfReference.isEmpty()) << s.fields.back().second;
    }
    EXPECT_EQ(name(cases[0]).name, q("Резистор ab"));
    EXPECT_EQ(name(cases[1]).naming.selfReference, q("Наименование"));
}

} // namespace

namespace {

// The names a design's fields are first sorted by are those of the table.
TEST(FieldSets, EveryNameOfTheTableIsKnown)
{
    for (const char *name : {"Тип", "Наименование", "Документ", "Примечание", "Подбирают при регулировании",
                             "Исключить", "Группа", "Марка", "Класс точности", "Стандарт", "Исключён из ПЭ"})
        EXPECT_TRUE(IsOtherToolField(q(name))) << name;
    for (const char *name : {"Title", "Value", "Footprint", "тип", "Тип "})
        EXPECT_FALSE(IsOtherToolField(q(name))) << name;
}

} // namespace

namespace {

// A chain of fields naming fields, longer than any designer writes, ends
// quietly instead of running the stack out.
TEST(FieldSets, AVeryLongChainOfFieldsEnds)
{
    std::vector<SymbolField> fields{{"Тип", "Резистор"}, {"Наименование", "x${F0}"}};
    for (int i = 0; i < 5000; ++i)
        fields.push_back({QStringLiteral("F%1").arg(i), QStringLiteral("${F%1}").arg(i + 1)});
    fields.push_back({QStringLiteral("F5000"), QStringLiteral("end")});
    const FieldSetNaming n = ApplyFieldSets(QStringLiteral("R1"), {}, {}, fields);
    EXPECT_EQ(n.attributes.SType, QStringLiteral("x"));
    EXPECT_TRUE(n.selfReference.isEmpty());
}

} // namespace

namespace {

TEST(FieldSets, ValuesThatSayNotFitted)
{
    for (const char *v : {"DNP", "dnp", " DNP ", "NC", "nc", "Nc"})
        EXPECT_TRUE(IsNotFittedValue(q(v))) << v;
    for (const char *v : {"", "DNP1", "N C", "10k", "NC7SZ04", "\tDNP"})
        EXPECT_FALSE(IsNotFittedValue(q(v))) << v;
}

} // namespace
