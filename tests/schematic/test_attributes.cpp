#include "schematic/attributes.h"

#include "../startup/schhost.h"
#include "schematic/cp1251.h"
#include "schematic/dbxstatus.h"

#include <gtest/gtest.h>

using namespace perechen;
using perechen::testing::Attrs;
using perechen::testing::TestComponent;

namespace {

class Attributes : public perechen::testing::HostedDesignTest {
protected:
    // The component's attributes as the editor holds them, in order.
    Attrs attributesOf(const QString &refDes)
    {
        DbxConversation c(mDbx);
        EXPECT_EQ(c.open(), 0);
        Attrs out;
        AttributeRecord r{};
        const QByteArray d = refDes.toLatin1();
        for (int s = mDbx.TGetFirstCompAttribute(c.handle(), d.constData(), &r); s == 0;
             s = mDbx.TGetNextCompAttribute(c.handle(), &r))
            out.emplace_back(TrimFixedText(r.name, sizeof r.name), TrimFixedText(r.value, sizeof r.value));
        return out;
    }

    ComponentAttributes read(const QString &refDes)
    {
        DbxConversation c(mDbx);
        EXPECT_EQ(c.open(), 0);
        return ReadComponentAttributes(c, refDes);
    }

};

QStringList names(const Attrs &attrs)
{
    QStringList out;
    for (const auto &a : attrs)
        out << a.first;
    return out;
}

} // namespace

TEST_F(Attributes, PreparingAddsTheMissingNamingAttributesOnceAndDropsID)
{
    serve({{QStringLiteral("R1"), {{QStringLiteral("ID"), QStringLiteral("17")},
                                   {QStringLiteral("Value"), QStringLiteral("10k")}}},
           {QStringLiteral("C1"), {{QStringLiteral("Addit"), QStringLiteral("X7R")}}},
           {QStringLiteral("C2"), {}},
           {QStringLiteral("r5"), {{QStringLiteral("ID"), QStringLiteral("3")}}}});
    AttribsAdd(mDbx, mMessages, QString(), QString());

    const QStringList created = {QStringLiteral("Title"), QStringLiteral("SType"), QStringLiteral("Addit"),
                                 QStringLiteral("Docum"), QStringLiteral("Note")};
    for (const QString &refDes : {QStringLiteral("R1"), QStringLiteral("C1"), QStringLiteral("C2")}) {
        SCOPED_TRACE(refDes.toStdString());
        const Attrs attrs = attributesOf(refDes);
        EXPECT_FALSE(names(attrs).contains(QStringLiteral("ID")));
        for (const QString &name : created)
            EXPECT_EQ(names(attrs).count(name), 1) << name.toStdString();
    }
    EXPECT_EQ(read(QStringLiteral("C1")).Addit, QStringLiteral("X7R"));
    EXPECT_EQ(read(QStringLiteral("R1")).Value, QStringLiteral("10k"));
    EXPECT_TRUE(read(QStringLiteral("C2")).Title.isEmpty());
    EXPECT_EQ(names(attributesOf(QStringLiteral("r5"))), QStringList{QStringLiteral("ID")});
    EXPECT_TRUE(mMessages.shown().empty());
}

TEST_F(Attributes, AGroupTitleReachesOnlyThatPrefix)
{
    serve({{QStringLiteral("R1"), {{QStringLiteral("Title"), QStringLiteral("старое")}}},
           {QStringLiteral("R2"), {}},
           {QStringLiteral("RK1"), {{QStringLiteral("Title"), QStringLiteral("терморезистор")}}},
           {QStringLiteral("C1"), {{QStringLiteral("Title"), QStringLiteral("Конденсатор")}}}});
    AttribsAdd(mDbx, mMessages, QStringLiteral("R7"), QStringLiteral("Резистор С2-33"));
    EXPECT_EQ(read(QStringLiteral("R1")).Title, QStringLiteral("Резистор С2-33"));
    // A member without Title gets an empty one in the same pass.
    EXPECT_EQ(names(attributesOf(QStringLiteral("R2"))).count(QStringLiteral("Title")), 1);
    EXPECT_TRUE(read(QStringLiteral("R2")).Title.isEmpty());
    EXPECT_EQ(read(QStringLiteral("RK1")).Title, QStringLiteral("терморезистор"));
    EXPECT_EQ(read(QStringLiteral("C1")).Title, QStringLiteral("Конденсатор"));
    EXPECT_TRUE(mMessages.shown().empty());

    // A title Windows-1251 cannot hold is refused, not written as question marks.
    AttribsAdd(mDbx, mMessages, QStringLiteral("R7"), QStringLiteral("Резистор ✓"));
    EXPECT_EQ(read(QStringLiteral("R1")).Title, QStringLiteral("Резистор С2-33"));
    ASSERT_EQ(mMessages.shown().size(), 1u);
    EXPECT_EQ(mMessages.shown()[0].text, QStringLiteral("AttribsAdd: Invalid Attribute Value"));
    EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Exclamation);
}

TEST_F(Attributes, WritingChangesOnlyAnExistingAttributeAndSaysWhyNot)
{
    serve({{QStringLiteral("R1"), {{QStringLiteral("Value"), QStringLiteral("10k")}}}});
    const QString longValue(300, u'x');
    const struct {
        const char *what;
        QString refDes, name, value;
        int status;
    } cases[] = {
        {"value written", QStringLiteral("R1"), QStringLiteral("Value"), QStringLiteral("4k7 1%"), 0},
        {"missing attribute", QStringLiteral("R1"), QStringLiteral("Note"), QStringLiteral("n"), DBX_ITEM_NOT_FOUND},
        {"lower-case designator", QStringLiteral("r1"), QStringLiteral("Value"), QStringLiteral("1"),
         DBX_COMPONENT_NOT_FOUND},
        {"text outside Windows-1251", QStringLiteral("R1"), QStringLiteral("Value"), QStringLiteral("1 ✓"),
         DBX_INVALID_ATTRIBUTE_VALUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WriteComponentAttributeStatus(mDbx, mMessages, c.refDes, c.name, c.value), c.status);
        EXPECT_EQ(read(QStringLiteral("R1")).Value, QStringLiteral("4k7 1%"));
    }
    EXPECT_EQ(names(attributesOf(QStringLiteral("R1"))), QStringList{QStringLiteral("Value")});

    EXPECT_TRUE(WriteComponentAttribute(mDbx, mMessages, QStringLiteral("R1"), QStringLiteral("Value"), longValue));
    EXPECT_EQ(read(QStringLiteral("R1")).Value, longValue.left(255));
    EXPECT_TRUE(mMessages.shown().empty());

    mHost.stop();
    bool shown = false;
    EXPECT_NE(WriteComponentAttributeStatus(mDbx, mMessages, QStringLiteral("R1"), QStringLiteral("Value"),
                                            QStringLiteral("1"), &shown), 0);
    EXPECT_TRUE(shown);
    ASSERT_EQ(mMessages.shown().size(), 1u);
    EXPECT_EQ(mMessages.shown()[0].text, QStringLiteral("AttribWrite: Connection Error"));
}

TEST_F(Attributes, GroupValuesAreTheDistinctValuesOfOnePrefixInOrdinalOrder)
{
    serve({{QStringLiteral("R1"), {{QStringLiteral("Value"), QStringLiteral("10 кОм")},
                                   {QStringLiteral("Docum"), QStringLiteral("ОЖ0.467.093 ТУ")}}},
           {QStringLiteral("C1"), {{QStringLiteral("Value"), QStringLiteral("5 пФ")}}},
           {QStringLiteral("R2"), {{QStringLiteral("Value"), QStringLiteral("1 кОм")}}},
           {QStringLiteral("R3"), {{QStringLiteral("Value"), QStringLiteral("10 кОм")}}},
           {QStringLiteral("R4"), {{QStringLiteral("Value"), QString()}}}});
    DbxConversation c(mDbx);
    ASSERT_EQ(c.open(), 0);
    EXPECT_EQ(GroupAttributeValues(c, QStringLiteral("R9"), QStringLiteral("Value")),
              (QStringList{QStringLiteral("1 кОм"), QStringLiteral("10 кОм")}));
    const auto lists = GroupAttributeValueLists(c, QStringLiteral("R1"),
                                                {QStringLiteral("Docum"), QStringLiteral("Value"), QStringLiteral("Title")});
    EXPECT_EQ(lists[0], QStringList{QStringLiteral("ОЖ0.467.093 ТУ")});
    EXPECT_EQ(lists[1], (QStringList{QStringLiteral("1 кОм"), QStringLiteral("10 кОм")}));
    EXPECT_TRUE(lists[2].isEmpty());
    EXPECT_EQ(GroupAttributeValues(c, QStringLiteral("C3"), QStringLiteral("Value")), QStringList{QStringLiteral("5 пФ")});
}

TEST_F(Attributes, SelectionFindsOnlyComponentSymbols)
{
    serve({{QStringLiteral("R1"), {}}, {QStringLiteral("r5"), {}}});
    const struct {
        const char *select;
        const char *refDes;
        const char *message;
    } cases[] = {
        {"R1", "R1", nullptr},
        {"none", "", "Выделенный символ не найден"},
        {"--other-item", "", "Выделен не символ схемы"},
        {"r5", "", "Выделен не символ схемы"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.select);
        mMessages.clear();
        ASSERT_EQ(mHost.command({QStringLiteral("select"), QString::fromLatin1(c.select)}), 0);
        EXPECT_EQ(SelectedComponent(mDbx, mMessages), QString::fromLatin1(c.refDes));
        if (c.message) {
            ASSERT_EQ(mMessages.shown().size(), 1u);
            EXPECT_EQ(mMessages.shown()[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Exclamation);
        } else {
            EXPECT_TRUE(mMessages.shown().empty());
        }
    }
}

TEST_F(Attributes, SavingWritesTheFileAndReportsEitherWay)
{
    const QString design = serve({{QStringLiteral("R1"), {{QStringLiteral("Value"), QStringLiteral("10k")}}}});
    ASSERT_TRUE(WriteComponentAttribute(mDbx, mMessages, QStringLiteral("R1"), QStringLiteral("Value"),
                                        QStringLiteral("22k")));
    EXPECT_TRUE(SaveSchematic(mDbx, mMessages));
    EXPECT_TRUE(perechen::testing::ReadBytes(design).contains("\"22k\""));
    ASSERT_EQ(mMessages.shown().size(), 1u);
    EXPECT_EQ(mMessages.shown()[0].text, QStringLiteral("Схема сохранена успешно!"));
    EXPECT_EQ(mMessages.shown()[0].icon, MessageIcon::Information);

    mHost.stop();
    EXPECT_FALSE(SaveSchematic(mDbx, mMessages));
    ASSERT_EQ(mMessages.shown().size(), 2u);
    EXPECT_EQ(mMessages.shown()[1].text, QStringLiteral("Схема не сохранена!\nПричина: Connection Error"));
    EXPECT_EQ(mMessages.shown()[1].icon, MessageIcon::Exclamation);
}

namespace {

std::pair<std::string, std::string> raw(const char *name, const char *value)
{
    return {EncodeCp1251(QString::fromUtf8(name)).bytes.toStdString(), EncodeCp1251(QString::fromUtf8(value)).bytes.toStdString()};
}

// One namer over the parts of a walk, twice: what it gives again is what
// ListNaming gives afresh, also where a template names the designator.
TEST(ListNamer, GivesWhatListNamingGives)
{
    const std::vector<std::pair<std::string, std::string>> sets[] = {
        {raw("Reference", "R1"), raw("Тип", "Резистор"), raw("Наименование", "МЛТ-${Значение}")},
        {raw("Reference", "R1"), raw("Тип", "Резистор"), raw("Наименование", "${Обозначение}-${Value}")},
        {raw("Reference", "R1"), raw("Тип", "Резистор"), raw("Наименование", "${Reference}")},
        {raw("Reference", "R1"), raw("Группа", "Резистор"), raw("Марка", "С2-33")},
        {},
    };
    ListNamer namer;
    for (int round = 0; round < 2; ++round) {
        for (const auto &fields : sets) {
            for (const char *refDes : {"R1", "R2", "C1", "VD1"}) {
                ComponentAttributes a;
                a.Title = QStringLiteral("T");
                a.Value = QStringLiteral("10k");
                a.derived = QStringList{"Title", "Type", "SType", "Addit", "Docum", "Note"};
                a.others = fields;
                if (!a.others.empty())
                    a.others.front().second = refDes;
                const FieldSetNaming x = namer(QString::fromUtf8(refDes), a);
                const FieldSetNaming y = ListNaming(QString::fromUtf8(refDes), a);
                EXPECT_EQ(x.attributes.Title, y.attributes.Title);
                EXPECT_EQ(x.attributes.SType, y.attributes.SType) << refDes;
                EXPECT_EQ(x.attributes.Value, y.attributes.Value);
            }
        }
    }
    ComponentAttributes a;
    a.Value = QStringLiteral("1k");
    a.others = sets[1];
    a.others.front().second = "R9";
    EXPECT_EQ(namer(QStringLiteral("R9"), a).attributes.SType, QStringLiteral("R9-1 кОм"));
}

} // namespace
