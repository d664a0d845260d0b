#include "schematic/componentlist.h"

#include "../startup/schhost.h"
#include "naming/composename.h"
#include "naming/textrules.h"

#include <gtest/gtest.h>

using namespace perechen;
using perechen::testing::Attrs;
using perechen::testing::ReadBytes;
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

// A KiCad design is UTF-8: what KiCad users type for micro and ohm reaches the
// names in the list read through the connector, and the file stays as it was.
TEST_F(ComponentList, KicadUnitSignsAreReadInTheNamesAndLeftInTheDesign)
{
    const struct {
        const char *refDes, *value, *name;
    } parts[] = {
        {"C1", "100\u00B5F", "100 мкФ"},
        {"C2", "4\u03BC7", "4,7 мкФ"},
        {"R1", "10k\u03A9", "10 кОм"},
        {"R2", "4k7\u2126", "4,7 кОм"},
    };
    QByteArray text = "(kicad_sch (version 20231120) (generator \"eeschema\")\n"
                      "  (uuid \"00000000-0000-4000-8000-000000000001\")\n";
    int n = 0;
    for (const auto &p : parts) {
        const QByteArray uuid = "10000000-0000-4000-8000-00000000000" + QByteArray::number(++n);
        text += "  (symbol (lib_id \"Device:X\") (at 10 10 0) (unit 1) (in_bom yes) (on_board yes)\n"
                "    (uuid \"" + uuid + "\")\n"
                "    (property \"Reference\" \"" + QByteArray(p.refDes) + "\" (at 0 0 0))\n"
                "    (property \"Value\" \"" + QByteArray(p.value) + "\" (at 0 0 0))\n"
                "    (property \"Title\" \"Элемент\" (at 0 0 0) (effects (hide yes)))\n"
                "    (instances (project \"p\" (path \"/00000000-0000-4000-8000-000000000001\" (reference \""
                + QByteArray(p.refDes) + "\") (unit 1))))\n  )\n";
    }
    text += ")\n";
    const QString path = mDir.filePath(QStringLiteral("board.kicad_sch"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    ASSERT_TRUE(mHost.serve(path)) << mHost.error().toStdString();

    const std::vector<ListRow> rows = ReadComponentList(mDbx, mMessages);
    ASSERT_EQ(rows.size(), std::size(parts));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(parts[i].refDes);
        EXPECT_EQ(rows[i].refDes, QString::fromUtf8(parts[i].refDes));
        // the empty Addit and Docum leave their blanks at the end
        EXPECT_EQ(trimBlanks(rows[i].name), QStringLiteral("Элемент ") + QString::fromUtf8(parts[i].name));
    }
    EXPECT_TRUE(mMessages.shown().empty());
    mHost.stop();
    EXPECT_EQ(ReadBytes(path), text);
}
