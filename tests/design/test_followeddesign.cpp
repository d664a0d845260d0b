#include "design/followeddesign.h"

#include "designfiles.h"
#include "design/filesetwriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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

// The editor's save as KiCad and P-CAD make it: a new file renamed over the old.
void editorSaves(const fs::path &file, const std::vector<std::pair<std::string, std::string>> &changes,
                 Encoding encoding)
{
    const std::string theirs = replaced(readBytes(file), changes, encoding);
    writeBytes(file.string() + ".editor", theirs);
    fs::rename(file.string() + ".editor", file);
}

std::set<std::string> filesIn(const fs::path &dir)
{
    std::set<std::string> out;
    for (const auto &entry : fs::directory_iterator(dir))
        out.insert(entry.path().filename().string());
    return out;
}

std::string valueOf(const Design &d, const char *refDes, const char *name)
{
    return d.attributeValue(d.findComponent(refDes), at(d, refDes, name));
}

// The editor saves in the last instant of the host's save, after the host
// looked at the file and right before its new file takes the name: every
// time, through the writer's seam. What the editor saved is never deleted:
// put back and merged with, or the save refused with it in place.
TEST(FollowedDesign, EditorsSaveInTheLastInstantOfOursIsMergedOrKept)
{
    struct Case {
        const char *what;
        std::string file;      // the file the editor saves, in the folder of the design
        std::vector<std::pair<std::string, std::string>> editor;
        int times;             // how many of the host's attempts the editor saves into
        bool saved;
        const char *error;     // part of the message when refused
    };
    const auto run = [](const fs::path &design, const Case &c, Encoding encoding,
                        const std::function<void(Design &)> &here,
                        const std::function<void(const Design &)> &check) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto followed = FollowedDesign::load(design.string(), &error);
        ASSERT_TRUE(followed) << error;
        here(*followed);
        const fs::path file = design.parent_path() / c.file;
        std::string theirs;
        int saves = 0;
        ReplaceGuard seam;
        seam.beforePlacing = [&](const std::string &target) {
            if (fs::path(target).filename() != c.file || saves == c.times)
                return;
            ++saves;
            editorSaves(file, saves == 1 ? c.editor : std::vector<std::pair<std::string, std::string>>{{"\n", "\n\n"}},
                        encoding);
            theirs = readBytes(file);
        };
        const std::set<std::string> before = filesIn(design.parent_path());
        EXPECT_EQ(followed->saveGuarded(&error, seam), c.saved) << error;
        EXPECT_EQ(saves, c.times);
        // Every byte the editor saved last is in the file.
        const std::string now = readBytes(file);
        if (c.saved) {
            EXPECT_FALSE(followed->modified());
            std::string reread;
            auto again = FollowedDesign::load(design.string(), &reread);
            ASSERT_TRUE(again) << reread;
            check(*again);
            EXPECT_NE(now, theirs);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(now, theirs);
            EXPECT_TRUE(followed->modified());
        }
        // No temporary, kept or journal file stays behind.
        EXPECT_EQ(filesIn(design.parent_path()), before);
    };

    {
        const Case cases[] = {
            {"another attribute", "board.sch", {{"(attr \"Type\" \"0805\")", "(attr \"Type\" \"1206\")"}}, 1, true, ""},
            {"the same attribute", "board.sch", {{"\"10k 5%\"", "\"15k 5%\""}}, 1, false,
             "R1, Value: изменено и здесь, и в редакторе схем"},
            {"at every attempt", "board.sch", {{"(attr \"Type\" \"0805\")", "(attr \"Type\" \"1206\")"}}, 3, false,
             "another program saved it while this save ran; its file is put back"},
        };
        for (const Case &c : cases) {
            TempDir dir;
            fs::copy_file(fs::path(PERECHEN_SOURCE_DIR "/tests/design/data/board_lf.sch"), dir / "board.sch");
            run(dir / "board.sch", c, Encoding::Cp1251, [](Design &d) { modify(d, "R1", "Value", "12k 5%"); },
                [](const Design &d) {
                    EXPECT_EQ(valueOf(d, "R1", "Value"), "12k 5%");
                    EXPECT_EQ(valueOf(d, "R1", "Type"), "1206");
                });
        }
    }
    {
        // DD1's units sit on two sheets: the save writes both, the root
        // first; the editor saves the second sheet once the root is in place.
        const Case cases[] = {
            {"the second sheet, another attribute", "logic.kicad_sch",
             {{"(property \"Value\" \"BC847\"", "(property \"Value\" \"BC847B\""}}, 1, true, ""},
            {"the root, another attribute", "board.kicad_sch",
             {{"(property \"Value\" \"10k 1%\"", "(property \"Value\" \"12k 1%\""}}, 1, true, ""},
            {"the second sheet, at every attempt", "logic.kicad_sch",
             {{"(property \"Value\" \"BC847\"", "(property \"Value\" \"BC847B\""}}, 3, false,
             "another program saved it while this save ran"},
        };
        for (const Case &c : cases) {
            TempDir dir;
            const fs::path examples(PERECHEN_SOURCE_DIR "/examples/kicad");
            for (const auto &entry : fs::directory_iterator(examples))
                fs::copy_file(entry.path(), dir / entry.path().filename().string());
            const std::string root = readBytes(dir / "board.kicad_sch");
            run(dir / "board.kicad_sch", c, Encoding::Utf8, [](Design &d) { modify(d, "DD1", "Docum", "ТУ 2"); },
                [&c](const Design &d) {
                    EXPECT_EQ(valueOf(d, "DD1", "Docum"), cp("ТУ 2"));
                    if (c.file == std::string("logic.kicad_sch"))
                        EXPECT_EQ(valueOf(d, "VT1", "Value"), "BC847B");
                    else
                        EXPECT_EQ(valueOf(d, "R1", "Value"), "12k 1%");
                });
            if (!c.saved && c.file != std::string("board.kicad_sch")) {
                EXPECT_EQ(readBytes(dir / "board.kicad_sch"), root) << "the root put back as it was";
            }
        }
    }
}

// A save of several files killed between its renames: the next opening
// finishes it (or, its new files gone, undoes it) and says so, so no reader
// sees DD1's two units with different texts; nothing of it stays behind.
TEST(FollowedDesign, SaveOfSeveralFilesCutShortIsFinishedOrUndoneByTheNextOpening)
{
    for (const bool newFilesLost : {false, true}) {
        SCOPED_TRACE(newFilesLost ? "undone" : "finished");
        TempDir dir;
        const fs::path examples(PERECHEN_SOURCE_DIR "/examples/kicad");
        for (const auto &entry : fs::directory_iterator(examples))
            fs::copy_file(entry.path(), dir / entry.path().filename().string());
        const fs::path root = dir / "board.kicad_sch";
        const std::string rootBefore = readBytes(root);
        const std::string logicBefore = readBytes(dir / "logic.kicad_sch");
        const std::set<std::string> files = filesIn(dir.path());

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string error;
            auto design = FollowedDesign::load(root.string(), &error);
            if (!design || design->modifyAttribute("DD1", at(*design, "DD1", "Title"), "Title", cp("Микросхема логическая"))
                               != EditResult::Ok)
                ::_exit(2);
            ReplaceGuard seam;
            int placed = 0;
            seam.beforePlacing = [&](const std::string &) {
                if (++placed == 2)
                    ::raise(SIGKILL);
            };
            design->saveGuarded(&error, seam);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Half-saved on disk: the root new, the second sheet old.
        EXPECT_NE(readBytes(root), rootBefore);
        EXPECT_EQ(readBytes(dir / "logic.kicad_sch"), logicBefore);
        if (newFilesLost) {
            for (const std::string &name : filesIn(dir.path())) {
                if (isOwnTemporaryName(name, "logic.kicad_sch"))
                    fs::remove(dir / name);
            }
        }

        std::string error, notice;
        auto design = FollowedDesign::load(root.string(), &error, {}, &notice);
        ASSERT_TRUE(design) << error;
        EXPECT_NE(notice.find("an interrupted save of " + root.string() + " was "
                              + (newFilesLost ? "undone" : "finished")),
                  std::string::npos)
            << notice;
        std::size_t titles = 0;
        for (std::size_t a = 0; a < design->attributeCount(design->findComponent("DD1")); ++a)
            titles += design->attributeName(design->findComponent("DD1"), a) == "Title" ? 1 : 0;
        EXPECT_EQ(titles, 1u);
        if (newFilesLost) {
            EXPECT_EQ(readBytes(root), rootBefore);
            EXPECT_EQ(readBytes(dir / "logic.kicad_sch"), logicBefore);
        } else {
            EXPECT_EQ(valueOf(*design, "DD1", "Title"), cp("Микросхема логическая"));
            EXPECT_NE(readBytes(dir / "logic.kicad_sch"), logicBefore);
        }
        EXPECT_EQ(filesIn(dir.path()), files);
        // Said once: the next opening finds nothing to do.
        std::string again;
        ASSERT_TRUE(FollowedDesign::load(root.string(), &error, {}, &again)) << error;
        EXPECT_EQ(again, "");
    }
}

} // namespace
