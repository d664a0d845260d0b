#include "schematic/componentlist.h"

#include "../startup/schhost.h"
#include "naming/composename.h"

#include <gtest/gtest.h>

using namespace perechen;
using perechen::testing::Attrs;
using perechen::testing::TestComponent;

namespace {

class ComponentList : public perechen::testing::HostedDesignTest {
protected:
    std::vector<ListRow> read(const std::vector<TestComponent> &components)
    {
        serve(components);
        return ReadComponentList(mDbx, mMessages);
    }
};

std::vector<QString> designators(const std::vector<ListRow> &rows)
{
    std::vector<QString> out;
    for (const ListRow &row : rows)
        out.push_back(row.refDes);
    return out;
}

} // namespace

TEST_F(ComponentList, NothingListedGivesOneEmptyRowAndNoMessage)
{
    const std::vector<std::vector<TestComponent>> designs = {
        {},
        {{QStringLiteral("1R"), {}}, {QStringLiteral("r5"), {}}, {QStringLiteral("?1"), {}}},
        {{QStringLiteral("P1"), {}, QStringLiteral("GND")},
         {QStringLiteral("P2"), {}, QStringLiteral("AGND")},
         {QStringLiteral("P3"), {}, QStringLiteral("GND_1")}},
    };
    for (std::size_t i = 0; i < designs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read(designs[i]), std::vector<ListRow>(1));
    }
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(ComponentList, RowsComeInDesignatorOrderWithTheirNamesAndNotes)
{
    const Attrs r10 = {{QStringLiteral("Title"), QStringLiteral("Резистор")},
                       {QStringLiteral("Type"), QStringLiteral("R_0805")},
                       {QStringLiteral("Value"), QStringLiteral("10k 5%")},
                       {QStringLiteral("Note"), QStringLiteral("подбор")}};
    const auto rows = read({{QStringLiteral("R10"), r10},
                            {QStringLiteral("C2"), {}},
                            {QStringLiteral("R2"), {}},
                            {QStringLiteral("C10"), {}}});
    EXPECT_EQ(designators(rows), (std::vector<QString>{QStringLiteral("C2"), QStringLiteral("C10"),
                                                       QStringLiteral("R2"), QStringLiteral("R10")}));
    const ListRow &last = rows.back();
    EXPECT_EQ(last.name, ComposeName(QStringLiteral("R10"), QStringLiteral("Резистор"), QStringLiteral("R_0805"),
                                     QString(), QStringLiteral("10k 5%"), QString(), QString()));
    EXPECT_TRUE(last.name.contains(QStringLiteral("10 кОм"))) << last.name.toStdString();
    EXPECT_EQ(last.note, QStringLiteral("подбор"));
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(ComponentList, EachComponentIsNamedFromItsOwnAttributesByExactName)
{
    const auto rows = read({
        {QStringLiteral("C1"), {{QStringLiteral("Title"), QStringLiteral("Конденсатор")},
                                {QStringLiteral("Addit"), QStringLiteral("ТУ 1")}}},
        {QStringLiteral("C2"), {{QStringLiteral("title"), QStringLiteral("Не название")},
                                {QStringLiteral("Value"), QStringLiteral("1u")},
                                {QStringLiteral("Value"), QStringLiteral("10u")}}},
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, ComposeName(QStringLiteral("C2"), QString(), QString(), QString(), QStringLiteral("10u"),
                                        QString(), QString()));
    EXPECT_FALSE(rows[1].name.contains(QStringLiteral("ТУ 1")));
    EXPECT_FALSE(rows[1].name.contains(QStringLiteral("Не название")));
}

TEST_F(ComponentList, AnEditorThatDoesNotAnswerIsReportedAndGivesTheEmptyList)
{
    mHost.stop();
    EXPECT_EQ(ReadComponentList(mDbx, mMessages), std::vector<ListRow>(1));
    ASSERT_EQ(mMessages.shown().size(), 1u);
    EXPECT_EQ(mMessages.shown()[0].text, QStringLiteral("RefDesList : Connection Error"));
    EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(mMessages.shown()[0].title, kProgramTitle);
}
