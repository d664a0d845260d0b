#include "output/findings.h"

#include "printers.h"

#include <QStringList>

#include <gtest/gtest.h>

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

} // namespace
