#include "output/findings.h"

#include "printers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace perechen;

namespace {

// Each message agrees with the field it names: "не заполнено обозначение",
// "не заполнена фамилия".
TEST(ReportTitleBlock, NamesEachEmptyPrintedFieldInAgreement)
{
    TitleBlockRecord record;
    Findings findings;
    ReportTitleBlock(true, QStringLiteral("a.sch"), record, findings);
    QStringList messages;
    for (const Finding &f : findings) {
        EXPECT_EQ(f.kind, FindingKind::TitleBlockEmpty);
        messages << f.message;
    }
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Основная надпись: не заполнено обозначение документа (OBOZ)"),
                                     QStringLiteral("Основная надпись: не заполнено наименование изделия (NAIM)"),
                                     QStringLiteral("Основная надпись: не заполнена фамилия разработчика (DESI)"),
                                     QStringLiteral("Основная надпись: не заполнена фамилия проверившего (CHEC)")}));
}

// One line for what the list left out unasked, its words agreeing with the
// number; a part a field excludes is asked for and not in it.
TEST(LeftOutWarning, OneLineAgreeingWithTheNumber)
{
    const auto designators = [](int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << QStringLiteral("J%1").arg(i);
        return out;
    };
    EXPECT_EQ(LeftOutWarning({}), QString());
    EXPECT_EQ(LeftOutWarning({"J1"}), QStringLiteral("1 элемент не вошёл в перечень: J1 — подробнее: perechen check"));
    EXPECT_EQ(LeftOutWarning({"J1", "J2", "RX"}),
              QStringLiteral("3 элемента не вошли в перечень: J1, J2, RX — подробнее: perechen check"));
    for (const auto &[n, words] : std::vector<std::pair<int, const char *>>{
             {5, "элементов не вошли"}, {11, "элементов не вошли"}, {12, "элементов не вошли"},
             {21, "элемент не вошёл"}, {22, "элемента не вошли"}, {111, "элементов не вошли"}})
        EXPECT_TRUE(LeftOutWarning(designators(n)).startsWith(QStringLiteral("%1 %2 в перечень: J1, ").arg(n).arg(QString::fromUtf8(words))))
            << n;

    const Findings findings = {
        {"J1", FindingKind::EmptyTitle, "x"},
        {"J2", FindingKind::ExcludedByField, "x"},
        {"R1", FindingKind::NameTooWide, "x"},
        {"RX", FindingKind::DesignatorWithoutNumber, "x"},
        {"GND1", FindingKind::GroundType, "x"},
    };
    EXPECT_EQ(LeftOutUnasked(findings), (QStringList{"J1", "RX"}));
}

} // namespace
