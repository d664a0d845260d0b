#include "naming/normalizevalue.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

using perechen::NormalizeValue;
using perechen::SetValueTolerance;

namespace {

struct NormalizeCase {
    const char *refDes;
    const char *value;
    const char *normalized;
};

class NormalizeValueTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeValueTest, Rewrites)
{
    const NormalizeCase &c = GetParam();
    EXPECT_EQ(NormalizeValue(q(c.refDes), q(c.value)), q(c.normalized))
        << "designator " << c.refDes << ", value \"" << c.value << '"';
}

// Tolerance form and final form, for every kind of designator.
INSTANTIATE_TEST_SUITE_P(Tolerance, NormalizeValueTest, testing::Values(
    NormalizeCase{"R1", "10k 5%", "10 кОм ± 5%"},
    NormalizeCase{"R1", "10k 5 %", "10 кОм ± 5%"},
    NormalizeCase{"R1", "10k   5%", "10 кОм ± 5%"},
    NormalizeCase{"R1", "10k 0,5%", "10 кОм ± 0,5%"},
    NormalizeCase{"R1", "10k 0.5%", "10 кОм ± 0,5%"}, // a point in the tolerance becomes a comma first
    NormalizeCase{"R1", "15%", "15%"},                  // a bare tolerance
    NormalizeCase{"R1", "  15%", " ± 15%"}, // the number stops short of the first character
    NormalizeCase{"R1", "%5", "%5 Ом"},
    NormalizeCase{"R1", "  %5", "  %5 Ом"},
    NormalizeCase{"R1", "10k ± 5%", "10 кОм ± 5%"},      // already in list form
    NormalizeCase{"R1", "10k 5% 0.25W", "10 кОм 0,25 Вт ± 5%"}, // words after the tolerance go before it
    NormalizeCase{"R1", "10k 5%%", "10 кОм ± 5%"},
    NormalizeCase{"R1", "10kx%", "10 кОм ± x%"},  // the character before "%" is taken whatever it is
    NormalizeCase{"R1", "10k 𝄞%", "10 кОм ± 𝄞%"}, // ... also outside the BMP, whole
    NormalizeCase{"C1", "0.1uF 10% 50V", "0,1 мкФ 50 В  ± 10%"},
    NormalizeCase{"C1", "0.1uF 50V 10%", "0,1 мкФ 50 В  ± 10%"},
    NormalizeCase{"C1", "100 5%", "100 ± 5%"}, // no capacitance row matches a text ending in "%"
    NormalizeCase{"VD1", "1N4148", "1N4148"},
    NormalizeCase{"VD1", "BAS 5.1 5%", "BAS 5,1 ± 5%"},
    NormalizeCase{"r1", "10k", "10k"}, // lower case is no resistor
    NormalizeCase{"", "4.7", "4,7"},
    NormalizeCase{"X1", "*4.7*", "4,7"}));

// The worked examples of the unit tables.
INSTANTIATE_TEST_SUITE_P(Examples, NormalizeValueTest, testing::Values(
    NormalizeCase{"R1", "10k", "10 кОм"},
    NormalizeCase{"R1", "4.7k", "4,7 кОм"},
    NormalizeCase{"R1", "330R", "330 Ом"},
    NormalizeCase{"R1", "4k7", "4,7 кОм"},
    NormalizeCase{"R1", "100 5%", "100 Ом ± 5%"},
    NormalizeCase{"R1", "1,5MOm", "1,5 МОм"},
    NormalizeCase{"R1", "*10k", "10 кОм"},
    NormalizeCase{"RK1", "10k", "10 кОм"},
    NormalizeCase{"R1", "10kOm 1M", "10 кОм 1M"}, // only the first matching row applies
    NormalizeCase{"C1", "100p", "100 пФ"},
    NormalizeCase{"C1", "1000", "1000 пФ"},
    NormalizeCase{"C1", "0.1u", "0,1 мкФ"},
    NormalizeCase{"C1", "22nF", "22 нФ"},
    NormalizeCase{"C1", "4n7", "4,7 нФ"},
    NormalizeCase{"C1", "10uF 16v", "10 мкФ 16 В "},
    NormalizeCase{"C1", "1kV 100p", "1 кВ  100 пФ"},
    NormalizeCase{"L1", "10uH", "10 мкГн"},
    NormalizeCase{"L1", "4.7mH", "4,7 мГн"},
    NormalizeCase{"L1", "100n", "100 нГн "},
    NormalizeCase{"L1", "100", "100"}));

// One value per table row that no earlier row catches, so that each row's
// pattern and rewrite are checked where they stand.
INSTANTIATE_TEST_SUITE_P(ResistorRows, NormalizeValueTest, testing::Values(
    NormalizeCase{"R1", "10 kOm", "10 кОм"},
    NormalizeCase{"R1", "10 KOm", "10 кОм"},
    NormalizeCase{"R1", "10kOm", "10 кОм"},
    NormalizeCase{"R1", "10KOm", "10 кОм"},
    NormalizeCase{"R1", "1 MOm", "1 МОм"},
    NormalizeCase{"R1", "1M 1W", "1 МОм 1 Вт"},
    NormalizeCase{"R1", "1 M", "1 МОм"},
    NormalizeCase{"R1", "1M", "1 МОм"},
    NormalizeCase{"R1", "10 Om", "10 Ом"},
    NormalizeCase{"R1", "10Om", "10 Ом"},
    NormalizeCase{"R1", "10 R", "10 Ом"},
    NormalizeCase{"R1", "1R 5", "1 Ом 5"},
    NormalizeCase{"R1", "4R7", "4,7 Ом"},
    NormalizeCase{"R1", "100 ± 5%", "100 Ом ± 5%"},
    NormalizeCase{"R1", "10k 1W", "10 кОм 1 Вт"},
    NormalizeCase{"R1", "10K 1W", "10 кОм 1 Вт"},
    NormalizeCase{"R1", "10 k", "10 кОм"},
    NormalizeCase{"R1", "10 K", "10 кОм"},
    NormalizeCase{"R1", "10k", "10 кОм"},
    NormalizeCase{"R1", "10K", "10 кОм"},
    NormalizeCase{"R1", "4k7F", "4 кОм7F"},
    NormalizeCase{"R1", "4K7F", "4 кОм7F"},
    NormalizeCase{"R1", "100", "100 Ом"},
    NormalizeCase{"R1", "100 ", "100 Ом"},
    NormalizeCase{"R1", "SMD", "SMD"}));

// Capacitor values pass both lookups: voltage first, then capacitance.
INSTANTIATE_TEST_SUITE_P(CapacitorVoltageRows, NormalizeValueTest, testing::Values(
    NormalizeCase{"C1", "16kv", "16 кВ "},
    NormalizeCase{"C1", "16kV", "16 кВ "},
    NormalizeCase{"C1", "1 kv", "1 кВ"},
    NormalizeCase{"C1", "1 kV", "1 кВ"},
    NormalizeCase{"C1", "Xkv 1", "X кВ 1 пФ"},
    NormalizeCase{"C1", "XkV 1", "X кВ 1 пФ"},
    NormalizeCase{"C1", "16v", "16 В "},
    NormalizeCase{"C1", "16V", "16 В "},
    NormalizeCase{"C1", "1 v", "1 В"},
    NormalizeCase{"C1", "1 V", "1 В"},
    NormalizeCase{"C1", "Xv 1", "X В  1 пФ"},
    NormalizeCase{"C1", "XV 1", "X В  1 пФ"}));

INSTANTIATE_TEST_SUITE_P(CapacitanceRows, NormalizeValueTest, testing::Values(
    NormalizeCase{"C1", "10 uF", "10 мкФ"},
    NormalizeCase{"C1", "10uF", "10 мкФ"},
    NormalizeCase{"C1", "10 u", "10 мкФ"},
    NormalizeCase{"C1", "10u X", "10 мкФ X"},
    NormalizeCase{"C1", "10u", "10 мкФ"},
    NormalizeCase{"C1", "4u7F", "4 мкФ7F"},
    NormalizeCase{"C1", "4U7", "4 мкФ7"},
    NormalizeCase{"C1", "10 nF", "10 нФ"},
    NormalizeCase{"C1", "10nF", "10 нФ"},
    NormalizeCase{"C1", "10 n", "10 нФ"},
    NormalizeCase{"C1", "10n", "10 нФ"},
    NormalizeCase{"C1", "10n X", "10 нФ X"},
    NormalizeCase{"C1", "4n7F", "4 нФ 7F"},
    NormalizeCase{"C1", "10 pF", "10 пФ"},
    NormalizeCase{"C1", "10pF", "10 пФ"},
    NormalizeCase{"C1", "10 p", "10 пФ"},
    NormalizeCase{"C1", "10p X", "10 пФ X"},
    NormalizeCase{"C1", "10p", "10 пФ"},
    NormalizeCase{"C1", "10", "10 пФ"},
    NormalizeCase{"C1", "10 ", "10 пФ"}));

INSTANTIATE_TEST_SUITE_P(InductorRows, NormalizeValueTest, testing::Values(
    NormalizeCase{"L1", "10 nH", "10 нГн"},
    NormalizeCase{"L1", "10nH X", "10 нГн  X"},
    NormalizeCase{"L1", "10nH", "10 нГн"},
    NormalizeCase{"L1", "10 uH", "10 мкГн"},
    NormalizeCase{"L1", "10uH X", "10 мкГн  X"},
    NormalizeCase{"L1", "10uH", "10 мкГн"},
    NormalizeCase{"L1", "10 mH", "10 мГн"},
    NormalizeCase{"L1", "10mH X", "10 мГн X"},
    NormalizeCase{"L1", "10mH", "10 мГн"},
    NormalizeCase{"L1", "10n X", "10 нГн X"},
    NormalizeCase{"L1", "10n", "10 нГн "},
    NormalizeCase{"L1", "10u X", "10 мкГн X"},
    NormalizeCase{"L1", "10u", "10 мкГн "},
    NormalizeCase{"L1", "10m X", "10 мГн X"},
    NormalizeCase{"L1", "10m", "10 мГн "}));

// The notation designers type, brought into the tables' notation first:
// resistors, capacitors and inductors only, each with its own unit letters.
INSTANTIATE_TEST_SUITE_P(DesignerNotation, NormalizeValueTest, testing::Values(
    NormalizeCase{"R1", "4k7 5%", "4,7 кОм ± 5%"},
    NormalizeCase{"R1", "1M5", "1,5 МОм"},
    NormalizeCase{"R1", "R47", "0,47 Ом"},
    NormalizeCase{"R1", "R47k", "R47 кОм"},   // not "R" and digits only
    NormalizeCase{"R1", "4n7", "4n7"},        // a capacitor's letter: a code, no unit
    NormalizeCase{"R1", "1,5MOm 5%", "1,5 МОм ± 5%"},
    NormalizeCase{"R1", "2k2 0.1% 0.25W", "2,2 кОм 0,25 Вт ± 0,1%"},
    NormalizeCase{"R1", "10k 5 % 1W", "10 кОм 1 Вт ± 5%"},
    NormalizeCase{"R1", "10k5% 1W", "10 кОм ± 5%"}, // no blank before the number: nothing moves
    NormalizeCase{"R1", "10k 5% 10%", "10 кОм ± 5%"},
    NormalizeCase{"R1", "10k 5%  ", "10 кОм ± 5%"},
    NormalizeCase{"R1", "10k ± 5% 0.25W", "10 кОм ± 5% 0,25 Вт"}, // nothing would be dropped: nothing moves
    NormalizeCase{"C1", "0.1uF  10%   50V", "0,1 мкФ 50 В  ± 10%"},
    NormalizeCase{"C1", "4p7", "4,7 пФ"},
    NormalizeCase{"C1", "4u7 16V", "4,7 мкФ 16 В "},
    NormalizeCase{"C1", "4k7", "4k7"}, // a resistor's letter: a code, no unit
    NormalizeCase{"L1", "4u7", "4,7 мкГн "},
    NormalizeCase{"L1", "2m2", "2,2 мГн "},
    NormalizeCase{"L1", "4n7", "4,7 нГн "},
    NormalizeCase{"L1", "4R7", "4R7"},
    NormalizeCase{"VD1", "4k7 0.5%", "4k7 0, ± 5%"},
    NormalizeCase{"VD1", "5V1 1% 0.5W", "5V1 ± 1%"}));

// Values typed the Russian way: the multipliers and units in Russian letters
// read as the Latin ones, and a unit written in Russian not written twice.
INSTANTIATE_TEST_SUITE_P(RussianNotation, NormalizeValueTest, testing::Values(
    NormalizeCase{"R1", "330к", "330 кОм"},
    NormalizeCase{"R1", "4к7", "4,7 кОм"},
    NormalizeCase{"R1", "1.5кОм", "1,5 кОм"},
    NormalizeCase{"R1", "1,5 кОм", "1,5 кОм"},
    NormalizeCase{"R1", "100Ом", "100 Ом"},
    NormalizeCase{"R1", "1М", "1 МОм"},
    NormalizeCase{"R1", "2,2МОм 1%", "2,2 МОм ± 1%"},
    NormalizeCase{"R1", "330к 5% 0,25Вт", "330 кОм 0,25 Вт ± 5%"},
    NormalizeCase{"R1", "330мк", "330мк"}, // no resistor multiplier: as typed
    NormalizeCase{"C1", "4.7мк", "4,7 мкФ"},
    NormalizeCase{"C1", "4,7мкФ 16В", "4,7 мкФ 16 В "},
    NormalizeCase{"C1", "1н2", "1,2 нФ"},
    NormalizeCase{"C1", "100п", "100 пФ"},
    NormalizeCase{"C1", "22нФ", "22 нФ"},
    NormalizeCase{"C1", "1кВ 100п", "1 кВ  100 пФ"},
    NormalizeCase{"L1", "10мкГн", "10 мкГн"},
    NormalizeCase{"L1", "4,7мГн", "4,7 мГн"},
    NormalizeCase{"L1", "100н", "100 нГн "},
    NormalizeCase{"VD1", "КД522Б", "КД522Б"},
    NormalizeCase{"F1", "0,5А", "0,5 А"},
    NormalizeCase{"ZQ1", "8МГц", "8 МГц"},
    NormalizeCase{"DD1", "10к", "10к"})); // no kind reads a bare multiplier

// More of the notation designers type: ohms spelled out, a leading point,
// the multiplier as the decimal mark, units of any part, and codes that get
// no unit appended.
INSTANTIATE_TEST_SUITE_P(MoreNotation, NormalizeValueTest, testing::Values(
    NormalizeCase{"R1", "4.7kOhm", "4,7 кОм"},
    NormalizeCase{"R1", "4.7 kOhm", "4,7 кОм"},
    NormalizeCase{"R1", "10 ohm", "10 Ом"},
    NormalizeCase{"R1", "1MOhm 1%", "1 МОм ± 1%"},
    NormalizeCase{"C1", ".1u", "0,1 мкФ"},
    NormalizeCase{"C1", "u1", "0,1 мкФ"},
    NormalizeCase{"C1", "4n7", "4,7 нФ"},
    NormalizeCase{"L1", "u47", "0,47 мкГн "},
    NormalizeCase{"R1", "4R7", "4,7 Ом"},
    NormalizeCase{"R1", "R47", "0,47 Ом"},
    NormalizeCase{"F1", "0.5A", "0,5 А"},
    NormalizeCase{"F1", "500mA", "500 мА"},
    NormalizeCase{"Y1", "8MHz", "8 МГц"},
    NormalizeCase{"ZQ1", "32.768kHz", "32,768 кГц"},
    NormalizeCase{"R1", "10k 1/4W", "10 кОм 0,25 Вт"},
    NormalizeCase{"R1", "10k 1/8W 1%", "10 кОм 0,125 Вт ± 1%"},
    NormalizeCase{"R1", "10k 1/3W", "10 кОм 1/3W"}, // no finite decimal: as typed
    NormalizeCase{"VD1", "3.3V", "3,3 В"},
    NormalizeCase{"VD1", "5V1", "5V1"},
    NormalizeCase{"R1", "CM4", "CM4"},
    NormalizeCase{"C1", "47053-1000", "47053-1000"},
    NormalizeCase{"R1", "CM4 5%", "CM4 ± 5%"},
    NormalizeCase{"C1", "100", "100 пФ"}));

// A maker's order code keeps its points; a value keeps its decimal comma.
INSTANTIATE_TEST_SUITE_P(OrderCodes, NormalizeValueTest, testing::Values(
    NormalizeCase{"DA1", "LM2596S-5.0", "LM2596S-5.0"},
    NormalizeCase{"DA2", "AMS1117-3.3", "AMS1117-3.3"},
    NormalizeCase{"VD1", "BZX84-C3.3 1.5", "BZX84-C3.3 1,5"},
    NormalizeCase{"DD1", "К1533.ЛА3", "К1533,ЛА3"}));

// Signs KiCad users type. The micro sign U+00B5 arrives as itself; the Greek
// mu and both ohm signs, which Windows-1251 lacks, as the connector's
// readable stand-ins. Both forms are read alike.
INSTANTIATE_TEST_SUITE_P(UnitSigns, NormalizeValueTest, testing::Values(
    NormalizeCase{"C1", "100\u00B5F", "100 мкФ"},
    NormalizeCase{"C1", "100\u03BCF", "100 мкФ"},
    NormalizeCase{"C1", "100<U+03BC>F", "100 мкФ"},
    NormalizeCase{"C1", "4\u00B57 16V", "4,7 мкФ 16 В "},
    NormalizeCase{"C1", "0.1\u00B5F 10% 50V", "0,1 мкФ 50 В  ± 10%"},
    NormalizeCase{"L1", "10\u00B5H", "10 мкГн"},
    NormalizeCase{"L1", "4<U+03BC>7", "4,7 мкГн "},
    NormalizeCase{"R1", "10k\u03A9", "10 кОм"},
    NormalizeCase{"R1", "10k\u2126", "10 кОм"},
    NormalizeCase{"R1", "10k<U+03A9>", "10 кОм"},
    NormalizeCase{"R1", "10k<U+2126>", "10 кОм"},
    NormalizeCase{"R1", "4k7\u03A9", "4,7 кОм"},
    NormalizeCase{"R1", "4k7<U+2126>", "4,7 кОм"},
    NormalizeCase{"R1", "100<U+03A9>", "100 Ом"},
    NormalizeCase{"R1", "10 <U+03A9>", "10 Ом"},
    NormalizeCase{"R1", "0.1\u03A9", "0,1 Ом"},
    NormalizeCase{"R1", "1M\u2126 1%", "1 МОм ± 1%"},
    NormalizeCase{"R1", "R47<U+03A9>", "0,47 Ом"},
    NormalizeCase{"R1", "2k2<U+03A9> 0.1% 0.25W", "2,2 кОм 0,25 Вт ± 0,1%"},
    NormalizeCase{"R1", "100m<U+03A9>", "100m<U+03A9>"}, // no multiplier the tables know
    NormalizeCase{"R1", "<U+03A9>", "<U+03A9>"},
    NormalizeCase{"R1", "10\u00B5", "10\u00B5"},       // micro means nothing to a resistor
    NormalizeCase{"C1", "10k<U+03A9>", "10k<U+03A9>"},   // nor ohm to a capacitor
    NormalizeCase{"VD1", "10\u00B5A", "10 мкА"}, // a current is a current on any part
    NormalizeCase{"VD1", "10\u00B5", "10\u00B5"},
    NormalizeCase{"VD1", "5V1<U+2126>", "5V1<U+2126>"}));

TEST(SetValueTolerance, ReplacesOrAddsTheTolerance)
{
    const struct {
        const char *value, *tolerance, *result;
    } cases[] = {
        {"10k 5%", "10%", "10k 10%"},
        {"10k ± 5%", "1%", "10k 1%"},
        {"10k ±5%", "1%", "10k 1%"},
        {"5%", "10%", "10%"},
        {"10k", "5%", "10k 5%"},
        {"10k ", "5%", "10k  5%"}, // appended without trimming
        {"  10k   5%", "1%", "10k 1%"},
        {"10k 5% 0.25W", "1%", "10k 1%"},
        {"%5", "1%", "1%"},
        {" 5%", "1%", "1%"},
        {"0,1u 50V ± 0,5% x", "0,1%", "0,1u 50V 0,1%"},
        // A "±" only after the "%" is searched for all the same: nothing
        // stands before the tolerance, and the new one replaces the text.
        {"10k 5% ±", "2%", "2%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " with " + c.tolerance);
        EXPECT_EQ(SetValueTolerance(q(c.value), q(c.tolerance)), q(c.result));
    }
}

} // namespace
