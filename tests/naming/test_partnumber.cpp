#include "naming/partnumber.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

using namespace perechen;

namespace {

struct CodeCase {
    const char *base;
    const char *code;
};

// Applies one text operation to every row of a table.
void expectCodes(QString (*operation)(QString), std::initializer_list<CodeCase> cases)
{
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(operation(q(c.base)), q(c.code));
    }
}

QString epcos(QString base)
{
    return BuildPartNumber(base, QStringLiteral("EPCOS"));
}

QString avx(QString base)
{
    return BuildPartNumber(base, QStringLiteral("AVX"));
}

TEST(BuildPartNumber, Epcos)
{
    expectCodes(epcos, {
        {"0805 X7R 0,1 мкФ 50 В ± 10%", "B379415104K060"},
        {"0603 COG 22 пФ 50 В ± 5%", "B379305220J060"},
        {"0603 COG 1 нФ 50 В ± 5%", "B379305102J560"}, // no " пФ": counts as below 10 pF
        {"0402 HQF 100 пФ 50 В ± 5%", "B379235101J*60"},
        {"0402 HQF 4,7 пФ 50 В ± 0,25 пФ", "B3792354,1C060"},
        {"0805 Y5V 0,1 мкФ", "??10460"}, // no dielectric row: no tail either
        {"1206 0,47 мкФ 25 В", "?047460"},
        {"0805 X7R 1 пФ", "B37941?1-1060"},
        // Every series of the table, with the size tests from the left.
        {"0402 X5R 1 мкФ 6,3 В ± 10%", "B376217105K060"},
        {"0603 X5R 1 мкФ", "B37631?105060"},
        {"0805 X5R 1 мкФ", "B37641?105060"},
        {"1206 X5R 1 мкФ", "B37572?105060"},
        {"1210 X5R 1 мкФ", "B37650?105060"},
        {"1812 X5R 1 мкФ", "B37653?105060"},
        {"2220 X5R 1 мкФ", "??105060"},
        {"0402 C0G 1 нФ", "B37920?102560"},
        {"0805 NPO 1 нФ", "B37940?102560"},
        {"1206 NP0 22 пФ", "B37871?220060"},
        {"1210 COG 1 нФ", "B37949?102560"},
        {"1812 COG 1 нФ", "??102560"},
        {"0805 N P O 1 нФ", "??10260"},
        {"0805 CoG 1 нФ", "??10260"},
        {"0402 X7R 1 нФ", "B37921?102060"},
        {"0603 X7R 1 нФ 100 В ± 20%", "B379311102M060"},
        {"1206 X7R 1 нФ 200 В ± 1%", "B378722102F060"},
        {"1210 X7R 1 нФ 500 В ± 2%", "B379503102G060"},
        {"1812 X7R 1 нФ 16 В", "B379539102060"},
        {"2220 X7R 1 нФ 10 В", "B379568102060"},
        {"0603 HQF 2,2 пФ ± 0,1 пФ", "B37933?2,1B060"},
        {"0805 HQF 10 пФ", "??100*60"},
        {"0402 CPPS 10 пФ", "??100060"},
        {"0603 CPPS 10 пФ", "B37937?100060"},
        {"0805 CPPS 1 нФ ± 0,5 пФ", "B37947?0,1D060"}, // " пФ" of the tolerance is found first
        {"X7R 1 нФ", "??102060"},           // no size at all
        {"0805 X5R X7R 1 нФ", "B37641?102060"}, // the first dielectric row wins
    });
}

TEST(BuildPartNumber, Avx)
{
    expectCodes(avx, {
        {"3528-21 10 мкФ 16 В ± 10%", "TPSB106K016"},
        {"7343-31 100 мкФ 10 В ± 20%", "TPSD107M010"},
        {"3216-18 1 мкФ 35 В", "TPSA105035"},
        {"6032-28 1 мкФ 25 В", "TPSC105025"},
        {"7343-43 1 мкФ 20 В", "TPSE105020"},
        {"2012-12 1 мкФ 6,3 В", "TPSR105006"},
        {"3216-12 1 мкФ 4 В", "TPSS105004"},
        {"3528-12 1 мкФ 2,5 В", "TPST105002"},
        {"7361-38 1 мкФ 50 В", "TPSV105050"},
        {"6032-15 1 мкФ", "TPSW105?"},
        {"7343-15 1 мкФ", "TPSX105?"},
        {"7343-20 1 мкФ", "TPSY105?"},
        {"TPSB 10 мкФ", "?106?"},
        {"", "??"},
    });
}

TEST(BuildPartNumber, OtherMakersGetNoCode)
{
    for (const char *maker : {"", "Epcos", "avx", "EPCOS ", "ШКАБ.434110.002 ТУ"}) {
        SCOPED_TRACE(maker);
        EXPECT_EQ(BuildPartNumber(q("0805 X7R 0,1 мкФ 50 В ± 10%"), q(maker)), QString());
    }
}

TEST(PartNumberCodes, VoltageCodesFirstMatchingRow)
{
    expectCodes(EpcosVoltageCode, {
        {"6,3 В", "7"}, {"10 В", "8"}, {"16 В", "9"}, {"25 В", "0"}, {"50 В", "5"},
        {"100 В", "1"}, {"200 В", "2"}, {"500 В", "3"}, {"1000 В", "?"}, {"6,3В", "?"},
        {"63 В", "?"}, {"50 В 10 В", "8"},
    });
    expectCodes(AvxVoltageCode, {
        {"2,5 В", "002"}, {"4 В", "004"}, {"6,3 В", "006"}, {"10 В", "010"}, {"16 В", "016"},
        {"20 В", "020"}, {"25 В", "025"}, {"35 В", "035"}, {"50 В", "050"}, {"100 В", "?"},
        {"24 В", "004"}, // "*4 В*" comes first
        {"12,5 В", "002"},
    });
}

TEST(PartNumberCodes, ToleranceLetterFirstMatchingRow)
{
    expectCodes(ToleranceLetter, {
        {"1 пФ ± 0,1 пФ", "B"}, {"1 пФ ± 0,25 пФ", "C"}, {"1 пФ ± 0,5 пФ", "D"},
        {"1 нФ ± 1%", "F"}, {"1 нФ ± 2%", "G"}, {"1 нФ ± 5%", "J"}, {"1 нФ ± 10%", "K"},
        {"1 нФ ± 20%", "M"}, {"1 нФ ± 0,5%", ""}, {"1 нФ ± 15%", ""}, {"1 нФ ±5%", ""},
        {"1 нФ", ""}, {"± 0,1 пФ ± 10%", "B"},
    });
}

TEST(PartNumberCodes, CapacitanceCode)
{
    expectCodes(CapacitanceCode, {
        {"0,1 мкФ", "104"},
        {"4,7 нФ", "472"},
        {"0,47 мкФ", "474"},
        {"22 пФ", "220"},
        {"100 пФ", "101"},
        {"1 пФ", "1-1"},
        {"2,2 пФ", "2,1"},       // below 10 pF the fraction stays, with the list's comma
        {"10 нФ 5 пФ", "5-1"},  // the unit order decides, not the position
        {"X7R 10 нФ 1 мкФ", "103"},
        {"1000 мкФ", "108"},
        {"1000000000000 мкФ", "1017"}, // plain digits, never an exponent
        {"1,2,3 пФ", "1,1"},     // the leading number of "1.2.3"
        {",5 нФ", "501"},
        {"x мкФ", "0-1"},        // a unit without a number reads as 0
        {"мкФ 10", ""},          // the unit needs its blank
        {"10 uF", ""},
        {"", ""},
    });
}

TEST(PartNumberCodes, PicofaradValue)
{
    const struct {
        const char *base;
        float value;
    } cases[] = {
        {"22 пФ", 22.0f}, {"4,7 пФ", 4.7f}, {"0603 COG 1 нФ", 0.0f}, {"x пФ", 0.0f},
        {"1 нФ 9,99 пФ", 9.99f}, {"", 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_FLOAT_EQ(PicofaradValue(q(c.base)), c.value);
    }
}

} // namespace
