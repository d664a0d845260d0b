#include "design/edits.h"
#include "design/pcad/pcadschematic.h"
#include "design/designfile.h"
#include "design/textcodec.h"
#include "designfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace perechen::design;
using namespace perechen::design::testing;
namespace fs = std::filesystem;

namespace {

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::unique_ptr<PcadSchematic> loadFixture(const char *name)
{
    std::string error;
    auto design = PcadSchematic::load(std::string(PERECHEN_TEST_DATA) + "/" + name, &error);
    EXPECT_TRUE(design) << error;
    return design;
}

class Fixture : public ::testing::TestWithParam<const char *> {};

TEST_P(Fixture, UnchangedDesignRendersItsOwnBytes)
{
    auto design = loadFixture(GetParam());
    ASSERT_TRUE(design);
    EXPECT_EQ(design->render(), readBytes(design->path()));
    EXPECT_FALSE(design->modified());
}

TEST_P(Fixture, ReadsComponentsWithAttributesInFileOrder)
{
    auto design = loadFixture(GetParam());
    ASSERT_TRUE(design);
    std::vector<std::string> refs;
    for (const Component &c : design->components())
        refs.push_back(c.refDes);
    // DD1 is drawn as two gates on two sheets and still counts once; the
    // upper-case GND1 entry is read like any other.
    EXPECT_EQ(refs, (std::vector<std::string>{"R1", "DD1", "GND1", "C1"}));

    const Component *r1 = design->find("R1");
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->type, "RES_1");
    ASSERT_EQ(r1->attributes.size(), 4u);
    EXPECT_EQ(r1->attributes[0].name, "Title");
    EXPECT_EQ(r1->attributes[0].value, cp("Резистор"));
    EXPECT_EQ(r1->attributes[2].value, "10k 5%");
    EXPECT_EQ(r1->attributes[3].value, cp("Подбирают при \"настройке\"\r\nсм. C:\\doc"));
    EXPECT_EQ(design->find("GND1")->type, "GND");
    EXPECT_EQ(design->find("C1")->attributes.at(0).value, "0.1u 50V 10%");
    EXPECT_EQ(design->find("DD1")->gateAttributes.size(), 5u);
}

TEST_P(Fixture, ModifyRewritesOnlyTheValueTokensItTouches)
{
    auto design = loadFixture(GetParam());
    ASSERT_TRUE(design);
    const std::string before = design->bytes();
    ASSERT_EQ(design->modifyAttribute("DD1", 1, "Value", cp("К561ЛА9")), EditResult::Ok);
    ASSERT_EQ(design->modifyAttribute("R1", 2, "Value", "4k7 \"1%\""), EditResult::Ok);
    EXPECT_TRUE(design->modified());

    // The component's own value and both gates that carry one change; the
    // R1 gate with an empty value keeps placing the component's value.
    std::string expected = before;
    for (int i = 0; i < 3; ++i)
        expected = replaced(expected, cp("\"К561ЛА7\""), cp("\"К561ЛА9\""));
    expected = replaced(expected, "\"10k 5%\"", "\"4k7 \\\"1%\\\"\"");
    EXPECT_EQ(design->render(), expected);
}

TEST_P(Fixture, AddAppendsToTheComponentInItsIndentAndLineEnding)
{
    auto design = loadFixture(GetParam());
    ASSERT_TRUE(design);
    const std::string eol = design->lineEnding();
    const std::string before = design->bytes();
    ASSERT_EQ(design->addAttribute("R1", "SType", cp("С2-33Н")), EditResult::Ok);
    ASSERT_EQ(design->addAttribute("R1", "Docum", ""), EditResult::Ok);
    ASSERT_EQ(design->addAttribute("C1", "Title", cp("Конденсатор")), EditResult::Ok);
    EXPECT_EQ(design->addAttribute("R1", "Title", "x"), EditResult::Duplicate);

    const std::string noteEnd = cp("см. C:\\\\doc\")");
    std::string expected = replaced(before, noteEnd + eol + "  )",
                                    noteEnd + eol + "    (attr \"SType\" \"" + cp("С2-33Н") + "\")" + eol
                                        + "    (attr \"Docum\" \"\")" + eol + "  )");
    expected = replaced(expected, "(attr \"Value\" \"0.1u 50V 10%\"))",
                        "(attr \"Value\" \"0.1u 50V 10%\")" + eol + "    (attr \"Title\" \"" + cp("Конденсатор")
                            + "\"))");
    EXPECT_EQ(design->render(), expected);
}

TEST_P(Fixture, DeleteRemovesFromTheComponentAndEveryGate)
{
    auto design = loadFixture(GetParam());
    ASSERT_TRUE(design);
    const std::string eol = design->lineEnding();
    ASSERT_EQ(design->deleteAttribute("DD1", 2, "ID"), EditResult::Ok);
    ASSERT_EQ(design->deleteAttribute("C1", 0, "Value"), EditResult::Ok);
    EXPECT_EQ(design->deleteAttribute("C1", 0, "Value"), EditResult::NoAttribute);

    std::string expected = replaced(design->bytes(), "    (attr \"ID\" \"17\")" + eol, "");
    for (int i = 0; i < 2; ++i)
        expected = replaced(expected, "      (attr \"ID\" \"17\" (pt 0mil -200mil))" + eol, "");
    expected = replaced(expected, " (attr \"Value\" \"0.1u 50V 10%\"))", ")");
    EXPECT_EQ(design->render(), expected);
}

TEST_P(Fixture, SaveThenReopenFindsTheChangesAndKeepsEveryOtherByte)
{
    TempDir dir;
    const fs::path file = dir / "board.sch";
    fs::copy_file(std::string(PERECHEN_TEST_DATA) + "/" + GetParam(), file);
    ::chmod(file.c_str(), 0640);
    std::string error;
    auto design = PcadSchematic::load(file.string(), &error);
    ASSERT_TRUE(design) << error;
    ASSERT_EQ(design->modifyAttribute("R1", 0, "Title", "R"), EditResult::Ok);
    ASSERT_EQ(design->addAttribute("DD1", "Note", "n"), EditResult::Ok);
    ASSERT_EQ(design->deleteAttribute("DD1", 2, "ID"), EditResult::Ok);
    const std::string rendered = design->render();
    ASSERT_TRUE(design->save(&error)) << error;
    EXPECT_FALSE(design->modified());
    EXPECT_EQ(readBytes(file), rendered);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    auto again = PcadSchematic::load(file.string(), &error);
    ASSERT_TRUE(again) << error;
    const Component *dd1 = again->find("DD1");
    ASSERT_EQ(dd1->attributes.size(), 3u);
    EXPECT_EQ(dd1->attributes[2].name, "Note");
    EXPECT_EQ(again->find("R1")->attributes[0].value, "R");
    EXPECT_EQ(dd1->gateAttributes.size(), 3u);
    // The saved design carries on from its new bytes: a second change and
    // its undo give the saved file back.
    ASSERT_EQ(design->modifyAttribute("R1", 0, "Title", "X"), EditResult::Ok);
    ASSERT_EQ(design->modifyAttribute("R1", 0, "Title", "R"), EditResult::Ok);
    EXPECT_EQ(design->render(), rendered);
}

TEST(PcadSchematic, SavingThroughALinkReplacesTheFileItPointsTo)
{
    TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path file = dir / "real" / "board.sch";
    fs::copy_file(std::string(PERECHEN_TEST_DATA) + "/board_lf.sch", file);
    fs::create_symlink(file, dir / "link.sch");
    std::string error;
    auto design = PcadSchematic::load((dir / "link.sch").string(), &error);
    ASSERT_TRUE(design) << error;
    ASSERT_EQ(design->modifyAttribute("C1", 0, "Value", "2n2"), EditResult::Ok);
    ASSERT_TRUE(design->save(&error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.sch"));
    EXPECT_EQ(readBytes(file), design->bytes());
    EXPECT_NE(readBytes(file).find("\"2n2\""), std::string::npos);
}

// Every save reads its bytes back and compares the design they give with
// the edits before anything is replaced: bytes that lost an edit (here the
// file as it was) are refused, bytes that keep every edit are written.
TEST(PcadSchematic, SaveIsRefusedWhenItsReReadDiffersFromTheEdits)
{
    TempDir dir;
    const fs::path file = dir / "board.sch";
    fs::copy_file(std::string(PERECHEN_TEST_DATA) + "/board_lf.sch", file);
    const std::string before = readBytes(file);
    std::string error;
    auto design = PcadSchematic::load(file.string(), &error);
    ASSERT_TRUE(design) << error;
    ASSERT_EQ(design->modifyAttribute("C1", 0, "Value", "2n2"), EditResult::Ok);
    ASSERT_EQ(design->addAttribute("DD1", "Note", "n"), EditResult::Ok);
    const std::string rendered = design->render();

    auto lost = PcadSchematic::parse(before, file.string(), &error);
    ASSERT_TRUE(lost) << error;
    EXPECT_FALSE(writeVerified(*design, lost.get(), {{file.string(), rendered}}, &error));
    EXPECT_EQ(error, "not saved: writing the edits into " + file.string()
                         + " would change more of the design than they name; the file is left as it was");
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    auto kept = PcadSchematic::parse(rendered, file.string(), &error);
    ASSERT_TRUE(kept) << error;
    EXPECT_TRUE(writeVerified(*design, kept.get(), {{file.string(), rendered}}, &error)) << error;
    EXPECT_EQ(readBytes(file), rendered);
}

INSTANTIATE_TEST_SUITE_P(LineEndings, Fixture, ::testing::Values("board_crlf.sch", "board_lf.sch"));

TEST(PcadSchematic, RefusesBadFilesWithAMessage)
{
    const std::string good = readBytes(std::string(PERECHEN_TEST_DATA) + "/board_lf.sch");
    const std::string text98 = replaced(good, "10k 5%", std::string("10k\x98"));
    struct Case {
        const char *what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"binary", std::string("PCAD\0\x01\x02\x03", 8) + "schematic", "save the design as ASCII"},
        {"other text", "EESchema Schematic File Version 4\n", "does not begin with ACCEL_ASCII"},
        {"empty", "", "is empty"},
        {"pcb", "ACCEL_ASCII \"a.pcb\"\n(pcbDesign \"x\"\n)\n(netlist \"n\")\n", "PCB design, not a schematic"},
        {"no sections", "ACCEL_ASCII \"a\"\n(asciiHeader (fileUnits Mil))\n", "neither a netlist"},
        {"truncated", good.substr(0, good.find("(compInst \"C1\"")), "line 37: the list (netlist opened here is not closed"},
        {"cut in a text", good.substr(0, good.find("0.1u") + 2), "line 61: a text opened here is not closed"},
        {"extra paren", replaced(good, "(compRef \"CAP_1\")", "(compRef \"CAP_1\"))"), "line 66: a closing parenthesis without its list"},
        {"attr without value", replaced(good, "(attr \"Type\" \"0805\")", "(attr \"Type\")"), "line 46: an attribute without its name and value"},
        {"list without keyword", replaced(good, "(sheetNum 1)", "( )"), "line 73: a list without its keyword"},
        {"byte 0x98", text98, "line 47: the text \"10k\xc2\x98\" holds the byte 0x98"},
        // The record would show "10k", and writing that back would drop the rest.
        {"NUL inside a text", replaced(good, "10k 5%", std::string("10k\0 5%", 7)), "line 47: a NUL byte inside a text: the file is damaged"},
        // What would be read wrongly rather than refused: a second component
        // of one designator (blanks around it do not make it another), one
        // the records cannot hold, and lists where the format has none.
        {"one designator twice", replaced(good, "(compInst \"C1\"", "(compInst \" R1 \""),
         "lines 40 and 61: two components carry the designator R1"},
        {"designator too long", replaced(good, "(compInst \"C1\"", "(compInst \"" + std::string(100, 'C') + "\""),
         "line 61: the designator \"CCCCCCCCCCCCCCCCCCCC...\" is 100 bytes long; the program's records hold at most 99"},
        {"component in a component",
         replaced(good, "    (ATTR \"Title\" \"\")\n  )\n", "    (ATTR \"Title\" \"\")\n  (compInst \"C2\" (attr \"Value\" \"1n\"))\n  )\n"),
         "line 60: a compInst inside (compinst: the format allows components only directly in the netlist"},
        {"component in an attribute", replaced(good, "(attr \"ID\" \"17\")", "(attr \"ID\" \"17\" (compInst \"C2\"))"),
         "line 55: a compInst inside (attr"},
        {"netlist in a list", replaced(good, "(globalAttrs", "(globalAttrs (netlist \"x\")"), "line 38: a netlist inside (globalattrs"},
        {"symbol in an attribute", replaced(good, "(attr \"Value\" \"\" (pt 100mil -150mil)", "(attr \"Value\" \"\" (symbol (refDesRef \"C1\"))"),
         "line 76: a symbol inside (attr"},
        {"more components than a design may have", [] {
             std::string many = "ACCEL_ASCII \"a\"\n(netlist \"n\"\n";
             for (std::size_t i = 0; i <= kMaxDesignInstances; ++i)
                 many += "(compInst \"R" + std::to_string(i) + "\")\n";
             return many + ")\n";
         }(), "holds more than 100000 components; the program reads designs of at most 100000"},
        {"bare CR line ends", [&] {
             std::string cr = good;
             std::replace(cr.begin(), cr.end(), '\n', '\r');
             return cr;
         }(), "ends its lines with a bare CR (old Macintosh line endings)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(PcadSchematic::parse(c.bytes, "board.sch", &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.rfind("board.sch", 0), 0u) << error;
    }
}

TEST(PcadSchematic, RefusedEditsAndFailedSavesChangeNothing)
{
    TempDir dir;
    const fs::path file = dir / "board.sch";
    fs::copy_file(std::string(PERECHEN_TEST_DATA) + "/board_crlf.sch", file);
    std::string error;
    auto design = PcadSchematic::load(file.string(), &error);
    ASSERT_TRUE(design) << error;
    const std::string before = design->bytes();
    EXPECT_EQ(design->modifyAttribute("R1", 2, "Value", "1\x98"), EditResult::BadValue);
    EXPECT_EQ(design->addAttribute("R1", "", "v"), EditResult::BadName);
    EXPECT_EQ(design->addAttribute("R9", "Note", "v"), EditResult::NoComponent);
    EXPECT_EQ(design->modifyAttribute("R1", 0, "Docum", "v"), EditResult::NoAttribute);
    EXPECT_EQ(design->render(), before);
    EXPECT_FALSE(design->modified());

    ASSERT_EQ(design->modifyAttribute("R1", 2, "Value", "1k"), EditResult::Ok);
    ::chmod(dir.path().c_str(), 0500);
    const bool saved = design->save(&error);
    ::chmod(dir.path().c_str(), 0700);
    if (::geteuid() != 0) { // root writes anyway
        EXPECT_FALSE(saved);
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        EXPECT_EQ(readBytes(file), before);
        EXPECT_TRUE(design->modified());
    }
}

TEST(PcadSchematic, DesignatorsCompareWithoutTheBlanksAroundThem)
{
    const std::string good = readBytes(std::string(PERECHEN_TEST_DATA) + "/board_lf.sch");
    std::string error;
    auto design = PcadSchematic::parse(replaced(good, "(compInst \"R1\"", "(compInst \" R1  \""), "board.sch", &error);
    ASSERT_TRUE(design) << error;
    const Component *r1 = design->find("R1");
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->refDes, " R1  "); // as the file gives it
    EXPECT_EQ(design->find(" R1 "), r1);
    EXPECT_EQ(r1->gateAttributes.size(), 2u); // the gate's "R1" is the same component
    EXPECT_EQ(design->modifyAttribute("R1", 0, "Title", "R"), EditResult::Ok);
    EXPECT_EQ(design->find("R1")->attributes[0].value, "R");
    EXPECT_EQ(design->find("R"), nullptr);
}

TEST(PcadSchematic, AValueLongerThanTheRecordIsNeverCutByAWrite)
{
    TempDir dir;
    const fs::path file = dir / "board.sch";
    const std::string longValue(300, 'x');
    {
        std::ofstream out(file, std::ios::binary);
        out << replaced(readBytes(std::string(PERECHEN_TEST_DATA) + "/board_lf.sch"), "\"10k 5%\"",
                        "\"" + longValue + "\"");
    }
    std::string error;
    auto design = PcadSchematic::load(file.string(), &error);
    ASSERT_TRUE(design) << error;
    const std::string before = design->bytes();
    // The connector shows the first 255 bytes; writing them back, or anything
    // else, would replace text the user never saw.
    EXPECT_EQ(design->modifyAttribute("R1", 2, "Value", longValue.substr(0, kRecordValueBytes)), EditResult::ValueTooLong);
    EXPECT_EQ(design->modifyAttribute("R1", 2, "Value", "1k"), EditResult::ValueTooLong);
    EXPECT_EQ(design->modifyAttribute("R1", 2, "Value", longValue), EditResult::Ok); // no change at all
    EXPECT_EQ(design->modifyAttribute("R1", 0, "Title", "R"), EditResult::Ok);
    ASSERT_TRUE(design->save(&error)) << error;
    EXPECT_NE(readBytes(file).find("\"" + longValue + "\""), std::string::npos);
    // Deleting names the attribute whole, so it may go.
    EXPECT_EQ(design->deleteAttribute("R1", 2, "Value"), EditResult::Ok);
    ASSERT_TRUE(design->save(&error)) << error;
    EXPECT_EQ(readBytes(file).find(longValue), std::string::npos);
    EXPECT_NE(before, readBytes(file));
}

TEST(TextCodec, RoundTripsEveryDefinedByteAndRefusesTheRest)
{
    std::string all;
    for (int b = 1; b < 256; ++b) {
        if (b != kCp1251Undefined)
            all += static_cast<char>(b);
    }
    std::string back;
    ASSERT_TRUE(cp1251FromUtf8(utf8FromCp1251(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(utf8FromCp1251("\xcf\xdd\x33\xb9"), "ПЭ3№");
    std::string bad;
    EXPECT_FALSE(cp1251FromUtf8("10 \xe2\x84\xa6 \xce\xa9", back, &bad)); // Ω sign
    EXPECT_EQ(bad, "\xe2\x84\xa6");
    EXPECT_FALSE(cp1251FromUtf8("\xc2\x98", back));
    EXPECT_FALSE(cp1251FromUtf8("\xd0", back)); // cut sequence
    EXPECT_EQ(cp1251FromUtf8Lossy("a\xce\xa9z"), "a?z");
}

} // namespace
