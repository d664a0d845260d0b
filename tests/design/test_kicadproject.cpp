#include "design/design.h"
#include "design/kicad/kicadschematic.h"
#include "designfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace perechen::design;
using namespace perechen::design::testing;
namespace fs = std::filesystem;

namespace {

// A copy of the KiCad 10 fixture project: two top-level sheets (main with
// amp below it, and power), whose instance paths begin with the project's
// uuids, not the files' own; main and amp are format 20260306, power is
// 20251012, which stored a variant's in_bom inverted.
struct Kicad10 {
    Kicad10() { fs::copy(fs::path(PERECHEN_TEST_DATA) / "kicad10", dir / "p"); }
    std::string file(const std::string &name) const { return (dir / "p" / name).string(); }
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> out;
        for (const auto &e : fs::directory_iterator(dir / "p"))
            out[e.path().filename().string()] = readBytes(e.path());
        return out;
    }
    TempDir dir;
};

std::string listOf(const Design &d)
{
    std::string out;
    for (std::size_t c = 0; c < d.componentCount(); ++c) {
        std::string value;
        for (std::size_t a = 0; a < d.attributeCount(c); ++a) {
            if (d.attributeName(c, a) == "Value")
                value = d.attributeValue(c, a);
        }
        out += (out.empty() ? "" : " ") + d.refDes(c) + "=" + value;
    }
    return out;
}

struct VariantCase {
    const char *variant;
    const char *list; // designator=Value, in the order of the walk
};

class Kicad10Variants : public ::testing::TestWithParam<VariantCase> {};

INSTANTIATE_TEST_SUITE_P(
    KiCad10, Kicad10Variants,
    ::testing::Values(
        // The base design: in_bom of the symbols; R99 is a stale instance
        // under the main file's own uuid.
        VariantCase{"", "R1=10k C1=100n R3=1k VD1=1N4148"},
        // Lite: R1's Value changed, C1 not populated, the amp sheet out of
        // the BOM, VD1's old-format (in_bom yes) meaning "left out".
        VariantCase{"Lite", "R1=22k"},
        // Full: R2 taken in by (in_bom yes), VD2 by the old format's
        // (in_bom no), VD1's Value changed.
        VariantCase{"Full", "R1=10k C1=100n R2=0 R3=1k VD1=1N4148W VD2=BAT54"}),
    [](const auto &info) { return std::string(*info.param.variant ? info.param.variant : "Base"); });

TEST_P(Kicad10Variants, ProjectGivesEveryTopLevelSheetAsTheVariantHasIt)
{
    Kicad10 project;
    const auto before = project.snapshot();
    std::string error;
    {
        auto design = loadDesign(project.file("multi.kicad_pro"), &error, GetParam().variant);
        ASSERT_TRUE(design) << error;
        EXPECT_EQ(listOf(*design), GetParam().list);
        EXPECT_EQ(design->path(), project.file("multi.kicad_pro"));
        EXPECT_FALSE(design->modified());
        ASSERT_TRUE(design->save(&error)) << error;
    }
    EXPECT_EQ(project.snapshot(), before) << "opening, saving unchanged and leaving write nothing";
}

TEST(Kicad10, EditChangesTheBaseFieldAndKeepsEveryVariantBlock)
{
    Kicad10 project;
    const auto before = project.snapshot();
    std::string error;
    auto design = loadDesign(project.file("multi.kicad_pro"), &error, "Lite");
    ASSERT_TRUE(design) << error;
    const std::size_t r1 = design->findComponent("R1");
    ASSERT_LT(r1, design->componentCount());
    std::size_t value = 0;
    while (design->attributeName(r1, value) != "Value")
        ++value;
    EXPECT_EQ(design->modifyAttribute("R1", value, "Value", "47k"), EditResult::Ok);
    EXPECT_EQ(design->addAttribute("R1", "Note", "x"), EditResult::Ok);
    ASSERT_TRUE(design->save(&error)) << error;
    // The variant still shows its own value; the base field holds the edit.
    EXPECT_EQ(listOf(*design), "R1=22k");
    auto base = loadDesign(project.file("multi.kicad_pro"), &error);
    ASSERT_TRUE(base) << error;
    EXPECT_EQ(listOf(*base), "R1=47k C1=100n R3=1k VD1=1N4148");

    const auto after = project.snapshot();
    for (const auto &[name, bytes] : before) {
        if (name != "main.kicad_sch") {
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    }
    // main.kicad_sch: the one value token and the added field, nothing else.
    std::string expected = before.at("main.kicad_sch");
    const std::size_t at = expected.find("\"10k\"");
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, 5, "\"47k\"");
    const std::string &saved = after.at("main.kicad_sch");
    ASSERT_GT(saved.size(), expected.size());
    const std::size_t cut = saved.find("\n\t\t(property \"Note\"");
    ASSERT_NE(cut, std::string::npos) << saved;
    const std::size_t end = saved.find("\n\t\t)", cut + 1) + 4;
    EXPECT_EQ(saved.substr(0, cut) + saved.substr(end), expected);
}

TEST(Kicad10, APartOfTheProjectIsRefusedNamingTheProjectFile)
{
    Kicad10 project;
    struct Case {
        const char *file;
        const char *says;
    };
    for (const Case &c : {Case{"main.kicad_sch", "is one of the 2 top-level sheets of the project"},
                          Case{"power.kicad_sch", "is one of the 2 top-level sheets of the project"},
                          Case{"amp.kicad_sch", "is a sheet of the project"}}) {
        std::string error;
        EXPECT_FALSE(loadDesign(project.file(c.file), &error)) << c.file;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("open " + project.file("multi.kicad_pro")), std::string::npos) << error;
    }
}

TEST(Kicad10, VariantNamesAndAnUnknownOneListingThem)
{
    Kicad10 project;
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(designVariants(project.file("multi.kicad_pro"), names, &error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"Lite", "Full"}));
    ASSERT_TRUE(designVariants(project.file("main.kicad_sch"), names, &error)) << error;
    EXPECT_EQ(names.size(), 2u) << "a sheet's project is the .kicad_pro beside it";
    EXPECT_FALSE(loadDesign(project.file("multi.kicad_pro"), &error, "Pro"));
    EXPECT_NE(error.find("Lite, Full"), std::string::npos) << error;
    ASSERT_TRUE(designVariants(std::string(PERECHEN_TEST_DATA) + "/kicad8/board.kicad_sch", names, &error));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(loadDesign(std::string(PERECHEN_TEST_DATA) + "/kicad8/board.kicad_sch", &error, "Lite"));
}

TEST(Kicad10, SingleRootTakesTheProjectsUuidAndANetlistMeansItsProject)
{
    Kicad10 project;
    // A project of one top-level sheet: its root opens by itself, with the
    // instance paths the project gives.
    std::string pro = readBytes(project.file("multi.kicad_pro"));
    const std::size_t second = pro.find(",\n      {\n        \"filename\": \"power.kicad_sch\"");
    ASSERT_NE(second, std::string::npos);
    pro.erase(second, pro.find('}', second) + 1 - second);
    writeBytes(project.file("multi.kicad_pro"), pro);
    std::string error;
    auto root = loadDesign(project.file("main.kicad_sch"), &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(listOf(*root), "R1=10k C1=100n R3=1k");

    writeBytes(project.file("multi.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export version=\"E\">\n</export>\n");
    auto fromNetlist = loadDesign(project.file("multi.xml"), &error, "Full");
    ASSERT_TRUE(fromNetlist) << error;
    EXPECT_EQ(fromNetlist->path(), project.file("multi.kicad_pro"));
    EXPECT_EQ(listOf(*fromNetlist), "R1=10k C1=100n R2=0 R3=1k");

    fs::remove(project.file("multi.kicad_pro"));
    fs::remove(project.file("main.kicad_sch"));
    EXPECT_FALSE(loadDesign(project.file("multi.xml"), &error));
    EXPECT_NE(error.find("no project"), std::string::npos) << error;
}

TEST(Kicad10, BrokenProjectFileIsRefusedByName)
{
    Kicad10 project;
    for (const char *text : {"{\"schematic\": {\"top_level_sheets\": [{\"name\": \"x\"}]}}", "{\"schematic\": ",
                             "[1, 2]", "{\"schematic\": {\"variants\": [{\"description\": \"d\"}]}}"}) {
        writeBytes(project.file("multi.kicad_pro"), text);
        std::string error;
        EXPECT_FALSE(loadDesign(project.file("multi.kicad_pro"), &error)) << text;
        EXPECT_NE(error.find("multi.kicad_pro"), std::string::npos) << error;
    }
}

} // namespace
