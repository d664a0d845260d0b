#include "naming/composename.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

#include <span>

using namespace perechen;

namespace {

struct ComposeCase {
    const char *refDes, *title, *type, *sType, *value, *addit, *docum;
    const char *name;
};

class ComposeNameTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeNameTest, JoinsTheAttributes)
{
    const ComposeCase &c = GetParam();
    EXPECT_EQ(ComposeName(q(c.refDes), q(c.title), q(c.type), q(c.sType), q(c.value), q(c.addit), q(c.docum)),
              q(c.name));
}

const ComposeCase kExamples[] = {
    // Empty Addit and Docum still bring their separating blanks.
    ComposeCase{"R1", "Резистор", "R_0805", "", "10k 5%", "", "", "Резистор 0805 10 кОм ± 5%  "},
    // The point in the type becomes a comma, the points in Docum stay.
    ComposeCase{"R2", "Резистор", "Р1-12-0.125", "", "10k 5%", "", "ШКАБ.434110.002 ТУ",
                "Резистор Р1-12-0,125 10 кОм ± 5%  ШКАБ.434110.002 ТУ"},
    ComposeCase{"C1", "Конденсатор", "C_0805", "X7R", "0.1u 50V 10%", "", "EPCOS",
                "Конденсатор B379415104K060 (0805 X7R 0,1 мкФ 50 В ± 10% ) EPCOS"},
    ComposeCase{"C3", "Конденсатор", "TPS-B", "", "10u 16V 10%", "R0800", "AVX",
                "Конденсатор TPSB106K016R0800 (3528-21 10 мкФ 16 В ± 10%) AVX"},
    // A document designation keeps its points.
    ComposeCase{"DD1", "Микросхема", "АБВГ.431110.001", "", "{Value}", "", "", "Микросхема АБВГ.431110.001   "},
    // The placeholder goes after trimming, so its separating blank stays.
    ComposeCase{"R5", "Резистор", "{Value}", "", "1k", "", "", "Резистор  1 кОм  "},
    ComposeCase{"C1", "Конденсатор", "C_0805", "X7R", "0.1u 50V 10%", "", "Epcos",
                "Конденсатор 0805 X7R 0,1 мкФ 50 В ± 10%  Epcos"},
    ComposeCase{"C3", "Конденсатор", "TPS-B", "", "10u 16V 10%", "R0800", "avx",
                "Конденсатор 3528-21 10 мкФ 16 В ± 10% R0800 avx"}};

INSTANTIATE_TEST_SUITE_P(Examples, ComposeNameTest, testing::ValuesIn(kExamples));

const ComposeCase kBase[] = {
    ComposeCase{"", "", "", "", "", "", "", "   "},
    // Double blanks collapse in one pass: three leave two.
    ComposeCase{"X1", "T", "", "", "a   b", "", "", "T a  b  "},
    ComposeCase{"X1", "T", "", "a", "  b", "", "", "T a  b  "},
    ComposeCase{"X1", "T", "{ID}", "{Value}", "x", "", "", "T  x  "},
    ComposeCase{"X1", "T", "", "", "{{ID}Value}", "", "", "T   "},
    ComposeCase{"X1", "T", "АБВГ.43111.001", "", "", "", "", "T АБВГ,43111,001  "},
    // Title, Addit and Docum enter untouched: points, blanks and all.
    ComposeCase{"X1", " T.1 ", "", "", "", " a.b  c ", "ГОСТ 1.2  ", " T.1    a.b  c  ГОСТ 1.2  "},
    ComposeCase{"L1", "Дроссель", "L_1210", "", "4.7u", "", "", "Дроссель L 4,7 мкГн  "},
    ComposeCase{"C1", "Конденсатор", "C_0603", "COG", "22p 50V 5%", "", "EPCOS",
                "Конденсатор B379305220J060 (0603 COG 22 пФ 50 В ± 5% ) EPCOS"},
    ComposeCase{"C2", "Конденсатор", "C_0805", "X7R", "0.1u 50V 10%", "(SMD)", "EPCOS",
                "Конденсатор B379415104K060 (0805 X7R 0,1 мкФ 50 В ± 10% (SMD)) EPCOS"},
    ComposeCase{"C2", "Конденсатор", "CT_B", "", "10u 16V 10%", "", "AVX", "Конденсатор ?106K016 (CT 10 мкФ 16 В ± 10%) AVX"}};

INSTANTIATE_TEST_SUITE_P(Base, ComposeNameTest, testing::ValuesIn(kBase));

// Order codes keep their points, Russian type names and values take commas.
const ComposeCase kOrderCodes[] = {
    ComposeCase{"DA1", "Микросхема", "", "", "LM2596S-5.0", "", "", "Микросхема LM2596S-5.0  "},
    ComposeCase{"DA2", "Микросхема", "SOT-223", "", "AMS1117-3.3", "", "", "Микросхема SOT-223 AMS1117-3.3  "},
    ComposeCase{"R1", "Резистор", "MF-0.25", "", "4.7k 1%", "", "", "Резистор MF-0.25 4,7 кОм ± 1%  "},
    ComposeCase{"R2", "Резистор", "Р1-12-0.125", "", "4.7k", "", "", "Резистор Р1-12-0,125 4,7 кОм  "}};

INSTANTIATE_TEST_SUITE_P(OrderCodes, ComposeNameTest, testing::ValuesIn(kOrderCodes));

// One composer over every case, twice, each case's attributes also under
// designators of the other letters: a name it gives again must be the name
// composed afresh for that designator.
TEST(NameComposer, GivesWhatComposeNameGives)
{
    NameComposer compose;
    for (int round = 0; round < 2; ++round) {
        for (const std::span<const ComposeCase> table : {std::span<const ComposeCase>(kExamples),
                                                           std::span<const ComposeCase>(kBase),
                                                           std::span<const ComposeCase>(kOrderCodes)}) {
            for (const ComposeCase &c : table) {
                for (const char *refDes : {c.refDes, "R7", "C7", "L7", "X7", "VD7", "r7", ""}) {
                    const QString args[] = {q(refDes), q(c.title), q(c.type), q(c.sType),
                                            q(c.value), q(c.addit), q(c.docum)};
                    EXPECT_EQ(compose(args[0], args[1], args[2], args[3], args[4], args[5], args[6]),
                              ComposeName(args[0], args[1], args[2], args[3], args[4], args[5], args[6]))
                        << refDes << " " << c.value << " round " << round;
                }
            }
        }
    }
}

TEST(CaseSizeFromType, DerivesTheCaseSize)
{
    const struct {
        const char *type, *caseSize;
    } cases[] = {
        {"C_0805", "0805"}, {"R_1206", "1206"}, {"L_0805", "L"}, {"C_08051", "C"}, {"C_080A", "C"},
        {"SOT23_A", "SOT23"}, {"SO_8_W", "SO"}, {"_X", ""}, {"c_0805", "c"},
        {"TPS-A", "3216-18"}, {"TPS-B", "3528-21"}, {"TPS-C", "6032-28"}, {"TPS-D", "7343-31"},
        {"TPS-E", "7343-43"}, {"TPS-R", "2012-12"}, {"TPS-S", "3216-12"}, {"TPS-T", "3528-12"},
        {"TPS-V", "7361-38"}, {"TPS-W", "6032-15"}, {"TPS-X", "7343-15"}, {"TPS-Y", "7343-20"},
        {"TPS-F", "TPSF"}, {"TPS-Z", "TPSZ"}, {"TPS-b", "TPS-b"}, {"TPS-BB", "TPS-BB"}, {"TPS_B", "TPS"},
        {"0805", "0805"}, {"", ""}, {"Р1-12-0.125", "Р1-12-0.125"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CaseSizeFromType(q(c.type)), q(c.caseSize));
    }
}

TEST(SubtypeForName, PassesTheSubtypeThrough)
{
    for (const char *sType : {"", " X7R ", "{Value}", "КТ315"})
        EXPECT_EQ(SubtypeForName(q(sType)), q(sType));
}

} // namespace
