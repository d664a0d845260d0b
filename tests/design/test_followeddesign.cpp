#include "design/followeddesign.h"

#include "designfiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace perechen::design;
using namespace perechen::design::testing;

namespace {

// One way the editor and the host meet: the host's edits, then the
// editor's save (replacements in the file), then the host's save.
struct Meeting {
    const char *what;
    std::function<void(Design &)> here;
    std::vector<std::pair<std::string, std::string>> editor; // from, to (UTF-8)
    // Merged: the replacements the saved file shows on top of the editor's.
    std::vector<std::pair<std::string, std::string>> merged;
    // Refused: the line naming designator and attribute (after the file name).
    const char *conflict = nullptr;
};

// The file's own encoding: Windows-1251 for P-CAD, UTF-8 for KiCad.
enum class Encoding { Cp1251, Utf8 };

std::string replaced(std::string bytes, const std::vector<std::pair<std::string, std::string>> &changes,
                     Encoding encoding = Encoding::Cp1251)
{
    const auto encoded = [&](const std::string &utf8) { return encoding == Encoding::Utf8 ? utf8 : cp(utf8.c_str()); };
    for (const auto &[from, to] : changes) {
        const std::size_t at = bytes.find(encoded(from));
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            bytes.replace(at, encoded(from).size(), encoded(to));
    }
    return bytes;
}

std::size_t at(const Design &d, const char *refDes, const char *name)
{
    const std::size_t c = d.findComponent(refDes);
    for (std::size_t a = 0; c < d.componentCount() && a < d.attributeCount(c); ++a) {
        if (d.attributeName(c, a) == name)
            return a;
    }
    ADD_FAILURE() << refDes << " " << name;
    return 0;
}

void modify(Design &d, const char *refDes, const char *name, const char *value)
{
    ASSERT_EQ(d.modifyAttribute(refDes, at(d, refDes, name), name, cp(value)), EditResult::Ok) << refDes << name;
}

void meet(const fs::path &file, const Meeting &m, Encoding encoding)
{
    SCOPED_TRACE(m.what);
    std::string error;
    auto design = FollowedDesign::load(file.string(), &error);
    ASSERT_TRUE(design) << error;
    m.here(*design);
    const std::string theirs = replaced(readBytes(file), m.editor, encoding);
    writeBytes(file.string() + ".new", theirs);
    fs::rename(file.string() + ".new", file);

    const bool saved = design->save(&error);
    EXPECT_EQ(saved, m.conflict == nullptr) << error;
    if (m.conflict == nullptr) {
        EXPECT_EQ(readBytes(file), replaced(theirs, m.merged, encoding));
        EXPECT_FALSE(design->modified());
        return;
    }
    EXPECT_NE(error.find(file.string() + ": " + m.conflict), std::string::npos) << error;
    EXPECT_EQ(readBytes(file), theirs);
    EXPECT_TRUE(design->modified());
}

TEST(FollowedDesign, PcadEditsMeetTheEditorsSave)
{
    const Meeting meetings[] = {
        {"another attribute of the same component",
         [](Design &d) { modify(d, "R1", "Value", "12k 5%"); },
         {{"(attr \"Type\" \"0805\")", "(attr \"Type\" \"1206\")"}},
         {{"\"10k 5%\"", "\"12k 5%\""}}},
        {"the same text on both sides",
         [](Design &d) { modify(d, "R1", "Value", "12k 5%"); },
         {{"\"10k 5%\"", "\"12k 5%\""}},
         {}},
        {"edited back here: the editor's text stays",
         [](Design &d) {
             modify(d, "R1", "Value", "12k 5%");
             modify(d, "R1", "Value", "10k 5%");
         },
         {{"\"10k 5%\"", "\"15k 5%\""}},
         {}},
        {"an addition here, the attribute's list changed there",
         [](Design &d) { ASSERT_EQ(d.addAttribute("DD1", "Docum", cp("ТУ")), EditResult::Ok); },
         {{"(attr \"ID\" \"17\")\n  )", "(attr \"ID\" \"18\")\n  )"}},
         {{"(attr \"ID\" \"18\")\n", "(attr \"ID\" \"18\")\n    (attr \"Docum\" \"ТУ\")\n"}}},
        {"changed on both sides", [](Design &d) { modify(d, "R1", "Value", "12k 5%"); },
         {{"\"10k 5%\"", "\"15k 5%\""}}, {}, "R1, Value: изменено и здесь, и в редакторе схем"},
        {"deleted there, changed here", [](Design &d) { modify(d, "R1", "Value", "12k 5%"); },
         {{"    (attr \"Value\" \"10k 5%\")\n", ""}}, {}, "R1, Value: изменено и здесь, и в редакторе схем"},
        {"deleted here, changed there",
         [](Design &d) { ASSERT_EQ(d.deleteAttribute("DD1", at(d, "DD1", "ID"), "ID"), EditResult::Ok); },
         {{"\"17\")\n  )", "\"71\")\n  )"}}, {}, "DD1, ID: изменено и здесь, и в редакторе схем"},
        {"added on both sides with other texts",
         [](Design &d) { ASSERT_EQ(d.addAttribute("C1", "Title", cp("Конденсатор")), EditResult::Ok); },
         {{"(attr \"Value\" \"0.1u 50V 10%\")", "(attr \"Value\" \"0.1u 50V 10%\") (attr \"Title\" \"C\")"}}, {},
         "C1, Title: изменено и здесь, и в редакторе схем"},
        {"the component renamed there", [](Design &d) { modify(d, "C1", "Value", "1u"); },
         {{"(compInst \"C1\"", "(compInst \"C7\""}}, {},
         "C1, Value: изменено здесь, а компонент удален в редакторе схем"},
    };
    for (const Meeting &m : meetings) {
        TempDir dir;
        const fs::path file = dir / "board.sch";
        fs::copy_file(fs::path(PERECHEN_SOURCE_DIR "/tests/design/data/board_lf.sch"), file);
        meet(file, m, Encoding::Cp1251);
    }
}

// KiCad names a component by its symbol's uuid and instance path: an edit
// follows the symbol the editor annotated anew.
TEST(FollowedDesign, KicadEditsFollowTheSymbolAcrossAnnotation)
{
    const Meeting meetings[] = {
        {"annotated anew there",
         [](Design &d) { modify(d, "R1", "Docum", "ТУ 1"); },
         {{"(property \"Reference\" \"R1\"", "(property \"Reference\" \"R9\""}, {"(reference \"R1\")", "(reference \"R9\")"}},
         {{"\"ГОСТ Р 52733-2007\"", "\"ТУ 1\""}}},
        {"annotated anew and changed there",
         [](Design &d) { modify(d, "R1", "Docum", "ТУ 1"); },
         {{"(property \"Reference\" \"R1\"", "(property \"Reference\" \"R9\""},
          {"\"ГОСТ Р 52733-2007\"", "\"ГОСТ 2\""},
          {"(reference \"R1\")", "(reference \"R9\")"}},
         {},
         "R1, Docum: изменено и здесь, и в редакторе схем"},
    };
    for (const Meeting &m : meetings) {
        TempDir dir;
        const fs::path examples(PERECHEN_SOURCE_DIR "/examples/kicad");
        for (const auto &entry : fs::directory_iterator(examples))
            fs::copy_file(entry.path(), dir / entry.path().filename().string());
        meet(dir / "board.kicad_sch", m, Encoding::Utf8);
    }
}

TEST(FollowedDesign, NothingPendingTheDesignIsReadAgainAndUnreadableKeepsIt)
{
    TempDir dir;
    const fs::path file = dir / "board.sch";
    fs::copy_file(fs::path(PERECHEN_SOURCE_DIR "/tests/design/data/board_lf.sch"), file);
    std::string error;
    auto design = FollowedDesign::load(file.string(), &error);
    ASSERT_TRUE(design) << error;
    std::string message;
    EXPECT_EQ(design->follow(&message), FollowedDesign::Disk::Same);

    // Touched, the same bytes: not read as a change.
    writeBytes(file, readBytes(file));
    EXPECT_EQ(design->follow(&message), FollowedDesign::Disk::Same) << message;

    writeBytes(file, replaced(readBytes(file), {{"\"10k 5%\"", "\"22k 5%\""}}));
    EXPECT_EQ(design->follow(&message), FollowedDesign::Disk::Reread) << message;
    EXPECT_EQ(design->attributeValue(design->findComponent("R1"), at(*design, "R1", "Value")), "22k 5%");

    const std::string good = readBytes(file);
    writeBytes(file, good.substr(0, 900));
    EXPECT_EQ(design->follow(&message), FollowedDesign::Disk::Unreadable);
    EXPECT_NE(message.find("truncated"), std::string::npos) << message;
    EXPECT_EQ(design->componentCount(), 4u);

    fs::remove(file);
    EXPECT_EQ(design->follow(&message), FollowedDesign::Disk::Missing);
    // Nothing pending, and still the file is not made anew.
    EXPECT_FALSE(design->save(&error));
    EXPECT_NE(error.find(file.string() + " was deleted or renamed since read"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
