#include "design/kicad/kicadschematic.h"
#include "design/designfile.h"
#include "design/kicad/kicadfile.h"
#include "design/filesetwriter.h"
#include "design/edits.h"
#include "design/pcad/pcadschematic.h"
#include "design/textcodec.h"
#include "designfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

using namespace perechen::design;
using namespace perechen::design::testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The lines only in `before` (prefixed "-") and only in `after` ("+"), by
// their longest common subsequence.
std::vector<std::string> diff(const std::string &before, const std::string &after)
{
    const auto a = lines(before), b = lines(after);
    std::vector<std::vector<int>> l(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;)
            l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    }
    std::vector<std::string> out;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i, ++j;
        } else if (i < a.size() && (j == b.size() || l[i + 1][j] >= l[i][j + 1])) {
            out.push_back("-" + a[i++]);
        } else {
            out.push_back("+" + b[j++]);
        }
    }
    for (std::string &s : out) {
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
    }
    return out;
}


// A copy of a fixture project to edit and save.
struct Project {
    explicit Project(const std::string &layout)
    {
        fs::copy(fs::path(PERECHEN_TEST_DATA) / layout, dir / "p");
    }
    fs::path file(const std::string &name) const { return dir / "p" / name; }
    std::string root() const { return file("board.kicad_sch").string(); }
    std::unique_ptr<KicadSchematic> load(std::string *error = nullptr) const
    {
        std::string message;
        auto design = KicadSchematic::load(root(), &message);
        if (error != nullptr)
            *error = message;
        else
            EXPECT_TRUE(design) << message;
        return design;
    }
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> out;
        for (const auto &e : fs::directory_iterator(dir / "p"))
            out[e.path().filename().string()] = readBytes(e.path());
        return out;
    }
    TempDir dir;
};

std::string attribute(const Design &d, const std::string &refDes, const std::string &name)
{
    for (std::size_t c = 0; c < d.componentCount(); ++c) {
        if (d.refDes(c) != refDes)
            continue;
        std::string value = "(none)";
        for (std::size_t a = 0; a < d.attributeCount(c); ++a) {
            if (d.attributeName(c, a) == name)
                value = d.attributeValue(c, a);
        }
        return value;
    }
    return "(no component)";
}

std::vector<std::string> designators(const Design &d)
{
    std::vector<std::string> out;
    for (std::size_t c = 0; c < d.componentCount(); ++c)
        out.push_back(d.refDes(c));
    return out;
}

struct Layout {
    const char *folder;
    bool kicad6;
};

class BothLayouts : public ::testing::TestWithParam<Layout> {};

INSTANTIATE_TEST_SUITE_P(KiCad, BothLayouts,
                         ::testing::Values(Layout{"kicad6", true}, Layout{"kicad8", false}),
                         [](const auto &info) { return std::string(info.param.folder); });

TEST_P(BothLayouts, HierarchyGivesEveryInstanceOnceAndLeavesOutWhatIsNotInTheBom)
{
    Project p(GetParam().folder);
    auto d = p.load();
    ASSERT_TRUE(d);
    // The channel sheet is used twice; DD1's second unit sits on the logic
    // sheet; H1 is out of the BOM and XS1 (KiCad 8) sits on an excluded sheet.
    EXPECT_EQ(designators(*d), (std::vector<std::string>{"R1", "DD1", "#PWR01", "R2", "C1", "#PWR02", "R3", "C2",
                                                         "#PWR03", "VT1"}));
    EXPECT_EQ(d->type(1), "74xx:74HC00");
    EXPECT_EQ(attribute(*d, "R3", "Reference"), "R3");
    // KiCad 6 takes each instance's value from the root's instance data.
    EXPECT_EQ(attribute(*d, "R3", "Value"), GetParam().kicad6 ? "5k1" : "4k7");
    EXPECT_EQ(attribute(*d, "R2", "Value"), "4k7");
    EXPECT_EQ(attribute(*d, "R1", "Type"), "R_0805");
    EXPECT_EQ(attribute(*d, "C2", "Type"), "C_1206");
    EXPECT_EQ(attribute(*d, "DD1", "Type"), "SOIC-14");
    EXPECT_EQ(attribute(*d, "VT1", "Type"), "BC847C"); // its own field wins
    EXPECT_EQ(attribute(*d, "C1", "Note"), cp("10 ") + "<U+03A9>" + cp(" ± 5 %"));
    EXPECT_TRUE(d->hasComponent("DD1"));
    EXPECT_FALSE(d->hasComponent("H1"));
}

TEST_P(BothLayouts, UnchangedSaveWritesTheSameBytes)
{
    Project p(GetParam().folder);
    const auto before = p.snapshot();
    auto d = p.load();
    ASSERT_TRUE(d);
    for (const std::string &f : d->files())
        EXPECT_EQ(d->render(f), readBytes(f)) << f;
    // Writing a value as it stands is no change either.
    EXPECT_EQ(d->modifyAttribute("R1", 1, "Value", "10k 1%"), EditResult::Ok);
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    EXPECT_EQ(p.snapshot(), before);
}

TEST_P(BothLayouts, EditAdditionAndDeletionChangeOnlyTheirOwnLines)
{
    Project p(GetParam().folder);
    const bool six = GetParam().kicad6;
    const auto before = p.snapshot();
    auto d = p.load();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->modifyAttribute("R1", 1, "Value", cp("10 кОм")), EditResult::Ok);
    // An addition deleted before the save is never written, and the one
    // made after it stays.
    EXPECT_EQ(d->addAttribute("DD1", "Addit", "gone"), EditResult::Ok);
    EXPECT_EQ(d->addAttribute("DD1", "Docum", cp("ГОСТ 1")), EditResult::Ok);
    EXPECT_EQ(d->addAttribute("DD1", "Docum", "again"), EditResult::Duplicate);
    const std::size_t dd1 = d->findComponent("DD1");
    std::size_t addit = 0;
    while (addit < d->attributeCount(dd1) && d->attributeValue(dd1, addit) != "gone")
        ++addit;
    EXPECT_EQ(d->deleteAttribute("DD1", addit, "Addit"), EditResult::Ok);
    EXPECT_EQ(attribute(*d, "DD1", "Docum"), cp("ГОСТ 1"));
    EXPECT_EQ(d->deleteAttribute("VT1", 4, "Type"), EditResult::Ok);
    EXPECT_EQ(d->deleteAttribute("VT1", 0, "Footprint"), EditResult::BadName);
    EXPECT_EQ(d->modifyAttribute("VT1", 0, "Reference", "VT9"), EditResult::BadName);
    EXPECT_TRUE(d->modified());
    // Without its own field, Type falls back to the footprint's case.
    EXPECT_EQ(attribute(*d, "VT1", "Type"), "SOT-23");
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    EXPECT_FALSE(d->modified());
    const auto after = p.snapshot();

    std::vector<std::string> board = diff(before.at("board.kicad_sch"), after.at("board.kicad_sch"));
    std::vector<std::string> logic = diff(before.at("logic.kicad_sch"), after.at("logic.kicad_sch"));
    EXPECT_EQ(after.at("channel.kicad_sch"), before.at("channel.kicad_sch"));
    if (six) {
        // A copy of the symbol's own hidden Footprint field, with the next id.
        EXPECT_EQ(board, (std::vector<std::string>{
                             "-    (property \"Value\" \"10k 1%\" (id 1) (at 53.34 52.07 0)",
                             "+    (property \"Value\" \"10 кОм\" (id 1) (at 53.34 52.07 0)",
                             "+    (property \"Docum\" \"ГОСТ 1\" (id 4) (at 78.74 54.61 0)",
                             "+      (effects (font (size 1.27 1.27)) hide)",
                             "+    )",
                             "-      (reference \"R1\") (unit 1) (value \"10k 1%\") (footprint \"Resistor_SMD:R_0805_2012Metric\")",
                             "+      (reference \"R1\") (unit 1) (value \"10 кОм\") (footprint \"Resistor_SMD:R_0805_2012Metric\")",
                         }));
        EXPECT_EQ(logic, (std::vector<std::string>{
                             "+    (property \"Docum\" \"ГОСТ 1\" (id 4) (at 53.34 54.61 0)",
                             "+      (effects (font (size 1.27 1.27)) hide)",
                             "+    )",
                             "-    (property \"Type\" \"BC847C\" (id 4) (at 72.54 59.69 0)",
                             "-      (effects (font (size 1.27 1.27)) hide)",
                             "-    )",
                         }));
    } else {
        ASSERT_GE(board.size(), 2u);
        EXPECT_EQ(board[0], "-\t\t(property \"Value\" \"10k 1%\"");
        EXPECT_EQ(board[1], "+\t\t(property \"Value\" \"10 кОм\"");
        // The addition copies the layout of a hidden field: (hide yes) in its effects.
        EXPECT_EQ(std::count(board.begin(), board.end(), "+\t\t\t\t(hide yes)"), 1);
        EXPECT_EQ(std::count(board.begin(), board.end(), "+\t\t(property \"Docum\" \"ГОСТ 1\""), 1);
        EXPECT_TRUE(std::all_of(board.begin() + 2, board.end(), [](const std::string &l) { return l[0] == '+'; }));
        EXPECT_EQ(std::count(logic.begin(), logic.end(), "+\t\t(property \"Docum\" \"ГОСТ 1\""), 1);
        EXPECT_EQ(std::count(logic.begin(), logic.end(), "-\t\t(property \"Type\" \"BC847C\""), 1);
        // The file's CR LF line ends are kept in what was written.
        const std::string &text = after.at("logic.kicad_sch");
        for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            ASSERT_EQ(text[i - 1], '\r') << "at byte " << i;
    }
    auto again = p.load();
    ASSERT_TRUE(again);
    EXPECT_EQ(attribute(*again, "R1", "Value"), cp("10 кОм"));
    EXPECT_EQ(attribute(*again, "DD1", "Docum"), cp("ГОСТ 1"));
    EXPECT_EQ(attribute(*again, "VT1", "Type"), "SOT-23");
}

// VT1's Type is the last field of its symbol: the field added in the same
// session (by an addition, or by writing the Type that now comes from the
// footprint) goes after the last field that stays, not into the lines cut out.
TEST_P(BothLayouts, AdditionSurvivesTheDeletionOfTheSymbolsLastField)
{
    for (const bool writeType : {false, true}) {
        SCOPED_TRACE(writeType ? "Type written" : "Docum added");
        Project p(GetParam().folder);
        auto d = p.load();
        ASSERT_TRUE(d);
        ASSERT_EQ(d->deleteAttribute("VT1", 4, "Type"), EditResult::Ok);
        if (writeType) {
            ASSERT_EQ(attribute(*d, "VT1", "Type"), "SOT-23");
            ASSERT_EQ(d->modifyAttribute("VT1", 4, "Type", "KT3130"), EditResult::Ok);
        } else {
            ASSERT_EQ(d->addAttribute("VT1", "Docum", "x"), EditResult::Ok);
        }
        std::string error;
        ASSERT_TRUE(d->save(&error)) << error;
        auto again = p.load();
        ASSERT_TRUE(again);
        // A naming field the symbol lacks is shown all the same, empty.
        EXPECT_EQ(attribute(*again, "VT1", "Docum"), writeType ? "" : "x");
        EXPECT_EQ(attribute(*again, "VT1", "Type"), writeType ? "KT3130" : "SOT-23");
        const std::string logic = readBytes(p.file("logic.kicad_sch"));
        EXPECT_EQ(logic.find("BC847C"), std::string::npos);
        EXPECT_EQ(logic.find("(property \"Docum\"") == std::string::npos, writeType);
    }
}

// Every save reads the hierarchy back as it would stand and compares it
// with the edits before any file is replaced: files that lost an edit (here
// the sheet as it was) are refused, files that keep every edit are written.
TEST_P(BothLayouts, SaveIsRefusedWhenItsReReadDiffersFromTheEdits)
{
    Project p(GetParam().folder);
    const auto before = p.snapshot();
    auto d = p.load();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->addAttribute("VT1", "Docum", "x"), EditResult::Ok);
    const std::string logic = p.file("logic.kicad_sch").string();
    const std::vector<RenderedFile> files = {{logic, d->render(logic)}};
    ASSERT_NE(files[0].bytes, before.at("logic.kicad_sch"));
    std::string error;

    auto lost = KicadSchematic::load(p.root(), &error);
    ASSERT_TRUE(lost) << error;
    EXPECT_FALSE(writeVerified(*d, lost.get(), files, &error));
    EXPECT_EQ(error, "not saved: writing the edits into " + logic
                         + " would change more of the design than they name; the file is left as it was");
    EXPECT_EQ(p.snapshot(), before);

    auto kept = KicadSchematic::load(
        p.root(),
        [&](const std::string &path, std::string &bytes, std::string *why) {
            if (path != logic)
                return readDesignFile(path, bytes, why);
            bytes = files[0].bytes;
            return true;
        },
        &error);
    ASSERT_TRUE(kept) << error;
    EXPECT_TRUE(writeVerified(*d, kept.get(), files, &error)) << error;
    EXPECT_EQ(readBytes(logic), files[0].bytes);
}

// A design read from the disk keeps no bytes of its files: a save reads
// them again and splices the edits into them only when they are the bytes
// the design was read from; another program's save in between (of another
// size, or of the same size) is never written over.
TEST_P(BothLayouts, SaveIsRefusedWhenAFileChangedOnDiskSinceItWasRead)
{
    Project p(GetParam().folder);
    const auto before = p.snapshot();
    auto d = p.load();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->addAttribute("VT1", "Docum", "x"), EditResult::Ok);
    const std::string original = before.at("logic.kicad_sch");
    const std::size_t blank = original.find_first_of(" \t", original.find("(kicad_sch"));
    ASSERT_NE(blank, std::string::npos);
    std::string sameSize = original;
    sameSize[blank] = original[blank] == ' ' ? '\t' : ' ';
    for (const std::string &theirs : {original + "\n", sameSize}) {
        writeBytes(p.file("logic.kicad_sch"), theirs);
        std::string error;
        EXPECT_FALSE(d->save(&error));
        EXPECT_EQ(error, "not saved: " + p.file("logic.kicad_sch").string()
                             + " has changed on disk since the design was read from it; the files are left as they were");
        EXPECT_EQ(readBytes(p.file("logic.kicad_sch")), theirs);
        EXPECT_TRUE(d->modified());
    }
    // The bytes read, back in place: the edit is saved into them.
    writeBytes(p.file("logic.kicad_sch"), original);
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    EXPECT_FALSE(d->modified());
    const auto after = p.snapshot();
    EXPECT_NE(after.at("logic.kicad_sch"), original);
    EXPECT_NE(after.at("logic.kicad_sch").find("\"Docum\" \"x\""), std::string::npos);
    for (const auto &[name, bytes] : before) {
        if (name != "logic.kicad_sch") {
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    }
    auto again = p.load();
    ASSERT_TRUE(again);
    EXPECT_EQ(attribute(*again, "VT1", "Docum"), "x");
}

TEST_P(BothLayouts, SharedSheetFieldsChangeForEveryInstancePerInstanceOnesForOne)
{
    Project p(GetParam().folder);
    auto d = p.load();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->addAttribute("R2", "Addit", "x"), EditResult::Ok);
    EXPECT_EQ(attribute(*d, "R3", "Addit"), "x");
    EXPECT_EQ(d->modifyAttribute("R2", 1, "Value", "1k"), EditResult::Ok);
    // KiCad 6 keeps Value per instance; later versions share it with the sheet.
    EXPECT_EQ(attribute(*d, "R3", "Value"), GetParam().kicad6 ? "5k1" : "1k");
    // A Title the symbols lack is written into the shared sheet as any field.
    EXPECT_EQ(d->modifyAttribute("C2", 0, "Title", "t"), EditResult::Ok);
    EXPECT_EQ(attribute(*d, "C1", "Title"), "t");
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    auto again = p.load();
    ASSERT_TRUE(again);
    EXPECT_EQ(attribute(*again, "R2", "Value"), "1k");
    EXPECT_EQ(attribute(*again, "R3", "Value"), GetParam().kicad6 ? "5k1" : "1k");
    EXPECT_EQ(attribute(*again, "R3", "Addit"), "x");
    EXPECT_EQ(attribute(*again, "C1", "Title"), "t");
    if (GetParam().kicad6) { // the shared property stays as it was
        EXPECT_NE(readBytes(p.file("channel.kicad_sch")).find("\"Value\" \"4k7\""), std::string::npos);
    }
}

TEST_P(BothLayouts, TextWindows1251CannotHoldIsNeverWrittenOver)
{
    Project p(GetParam().folder);
    const auto before = p.snapshot();
    auto d = p.load();
    ASSERT_TRUE(d);
    const std::string shown = attribute(*d, "C1", "Note");
    EXPECT_EQ(d->modifyAttribute("C1", 0, "Note", "10 Ohm"), EditResult::BadValue);
    EXPECT_EQ(d->deleteAttribute("C1", 0, "Note"), EditResult::BadValue);
    EXPECT_EQ(d->modifyAttribute("C1", 0, "Note", shown), EditResult::Ok);
    EXPECT_EQ(d->addAttribute("C1", "Docum", "\x98"), EditResult::BadValue);
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    EXPECT_EQ(p.snapshot(), before);
}

TEST_P(BothLayouts, AnnotationFaultsAndDamagedFilesAreRefusedByName)
{
    const auto edit = [](const Project &p, const std::string &file, const std::string &from, const std::string &to,
                         bool all = false) {
        std::string text = readBytes(p.file(file));
        std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        do {
            text.replace(at, from.size(), to);
            at = text.find(from, at + to.size());
        } while (all && at != std::string::npos);
        writeBytes(p.file(file), text);
    };
    struct Case {
        const char *what;
        std::function<void(const Project &)> damage;
        std::vector<std::string> expected; // parts of the message
    };
    const std::vector<Case> cases = {
        {"unannotated", [&](const Project &p) { edit(p, "board.kicad_sch", "\"R1\"", "\"R?\"", true); },
         {"board.kicad_sch is not fully annotated (R?)", "annotate the schematic in KiCad first"}},
        {"duplicate", [&](const Project &p) { edit(p, "board.kicad_sch", "\"#PWR01\"", "\"VT1\"", true); },
         {"different symbols share the designators VT1", "annotate"}},
        {"missing sheet", [&](const Project &p) { fs::remove(p.file("logic.kicad_sch")); },
         {"board.kicad_sch: line", "the sheet file logic.kicad_sch cannot be read", "cannot open"}},
        {"truncated", [&](const Project &p) {
             const std::string text = readBytes(p.file("channel.kicad_sch"));
             writeBytes(p.file("channel.kicad_sch"), text.substr(0, text.size() / 2));
         },
         {"channel.kicad_sch: line ", "opened here is not closed: the file is truncated"}},
        {"unbalanced", [&](const Project &p) { edit(p, "logic.kicad_sch", "(unit 2)", "(unit 2))"); },
         {"logic.kicad_sch: line ", "text after the end of the schematic"}},
        {"not a schematic", [&](const Project &p) { writeBytes(p.file("logic.kicad_sch"), "hello\n"); },
         {"logic.kicad_sch is not a KiCad schematic"}},
        // A copy of a symbol or sheet made outside KiCad keeps its uuid;
        // the instances would then be found for the wrong one.
        {"two symbols with one uuid",
         [&](const Project &p) {
             edit(p, "board.kicad_sch", "a0000002-0000-4000-8000-000000000002", "a0000001-0000-4000-8000-000000000001");
         },
         {"board.kicad_sch: lines ", "two symbols carry the uuid a0000001-0000-4000-8000-000000000001; each needs its own"}},
        {"two sheets with one uuid",
         [&](const Project &p) {
             edit(p, "board.kicad_sch", "a0000101-0000-4000-8000-000000000101", "a0000100-0000-4000-8000-000000000100");
         },
         {"board.kicad_sch: lines ", "two sheets carry the uuid a0000100-0000-4000-8000-000000000100; each needs its own"}},
        {"a NUL inside a text",
         [&](const Project &p) { edit(p, "channel.kicad_sch", "\"Value\" \"", std::string("\"Value\" \"\0", 10)); },
         {"channel.kicad_sch: line ", ": a NUL byte inside a text"}},
        // Read on, the value would swallow the lines after it up to the
        // next quote, and the footprint with them.
        {"a text not closed on its line",
         [&](const Project &p) { edit(p, "channel.kicad_sch", "\"4k7\"", "\"4k7"); },
         {"channel.kicad_sch: line ", ": a text opened here is not closed on its line"}},
        {"bare CR line endings",
         [&](const Project &p) {
             std::string text = readBytes(p.file("logic.kicad_sch"));
             std::erase(text, '\r');
             std::replace(text.begin(), text.end(), '\n', '\r');
             writeBytes(p.file("logic.kicad_sch"), text);
         },
         {"logic.kicad_sch ends its lines with a bare CR (old Macintosh line endings), which is not read"}},
        {"a sheet inside itself under another name",
         [&](const Project &p) {
             fs::create_symlink(".", p.file("again"));
             edit(p, "logic.kicad_sch", "(kicad_sch",
                  "(kicad_sch (sheet (uuid \"a0000199-0000-4000-8000-000000000199\") (property \"Sheetfile\" "
                  "\"again/logic.kicad_sch\"))");
         },
         {"logic.kicad_sch: line 1: the sheet file again/logic.kicad_sch contains itself"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Project p(GetParam().folder);
        c.damage(p);
        std::string error;
        EXPECT_FALSE(p.load(&error));
        for (const std::string &part : c.expected)
            EXPECT_NE(error.find(part), std::string::npos) << error;
        if (std::string_view(c.what).find("uuid") != std::string_view::npos) {
            EXPECT_EQ(error.find("annotate"), std::string::npos) << error;
            // The lines named are those the two lists begin on.
            const std::string keyword = std::string_view(c.what).find("symbols") != std::string_view::npos
                                            ? "(symbol"
                                            : "(sheet";
            int first = 0, second = 0;
            ASSERT_EQ(std::sscanf(error.c_str(), "%*[^:]: lines %d and %d", &first, &second), 2) << error;
            std::vector<std::string> lines(1);
            std::istringstream text(readBytes(p.file("board.kicad_sch")));
            for (std::string line; std::getline(text, line);)
                lines.push_back(line);
            for (const int line : {first, second}) {
                ASSERT_LT(line, static_cast<int>(lines.size())) << error;
                EXPECT_NE(lines[static_cast<std::size_t>(line)].find(keyword), std::string::npos)
                    << error << ": " << lines[static_cast<std::size_t>(line)];
            }
            EXPECT_LT(first, second) << error;
        }
    }
}

// What the program does at start-up: every component without the naming
// fields gets them. Shared sheets and multi-unit parts get each field once.
TEST_P(BothLayouts, NamingFieldsAddedToEveryComponentReadBackOnce)
{
    Project p(GetParam().folder);
    auto d = p.load();
    ASSERT_TRUE(d);
    const std::vector<std::string> names = {"Title", "SType", "Addit", "Docum", "Note"};
    for (std::size_t c = 0; c < d->componentCount(); ++c) {
        for (const std::string &name : names) {
            const EditResult r = d->addAttribute(d->refDes(c), name, "");
            // The second instance of a shared sheet has them from the first.
            EXPECT_TRUE(r == EditResult::Ok || r == EditResult::Duplicate) << d->refDes(c) << " " << name;
        }
    }
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    auto again = p.load();
    ASSERT_TRUE(again);
    for (std::size_t c = 0; c < again->componentCount(); ++c) {
        for (const std::string &name : names) {
            int count = 0;
            for (std::size_t a = 0; a < again->attributeCount(c); ++a)
                count += again->attributeName(c, a) == name;
            EXPECT_EQ(count, 1) << again->refDes(c) << " " << name;
        }
    }
    EXPECT_EQ(designators(*again), designators(*d));
}

// A property without its value is refused in a placed symbol, whose lib_id
// may follow its properties, and passed over in a symbol without one.
TEST(KicadSchematic, PropertyWithoutValueIsRefusedOnlyInAPlacedSymbol)
{
    const auto parse = [](const std::string &symbol, std::string &error) {
        kicad::File f;
        f.bytes = "(kicad_sch (version 20231120)\n" + symbol + ")\n";
        return kicad::parseFile(f, "t.kicad_sch", &error);
    };
    std::string error;
    EXPECT_FALSE(parse("  (symbol (property \"Reference\" \"R1\")\n    (property \"Note\") (lib_id \"Device:R\"))\n", error));
    EXPECT_EQ(error, "t.kicad_sch: line 3: a property without its name and value");
    EXPECT_TRUE(parse("  (symbol (property \"Reference\" \"R1\")\n    (property \"Note\"))\n", error)) << error;
}

// Of several uuids held twice, the pair named is the one met first reading
// the file: the earliest second holder, with the first holder of its uuid.
TEST(KicadSchematic, SharedUuidNamesThePairMetFirst)
{
    const auto symbol = [](const char *uuid) {
        return std::string("  (symbol (lib_id \"Device:R\") (uuid \"") + uuid + "\"))\n";
    };
    const auto check = [&](const std::vector<const char *> &uuids, const std::string &expected) {
        kicad::File f;
        f.bytes = "(kicad_sch (version 20231120)\n";
        for (const char *u : uuids)
            f.bytes += symbol(u);
        f.bytes += ")\n";
        std::string error;
        EXPECT_EQ(kicad::parseFile(f, "t.kicad_sch", &error), expected.empty()) << error;
        if (!expected.empty()) {
            EXPECT_EQ(error, "t.kicad_sch: " + expected
                                 + "; each needs its own (a copy made outside KiCad keeps its original's uuid)");
        }
    };
    check({"a", "b", "c"}, "");
    check({"a", "b", "b", "a"}, "lines 3 and 4: two symbols carry the uuid b");
    check({"a", "b", "a", "b", "a"}, "lines 2 and 4: two symbols carry the uuid a");
    check({"c", "b", "a", "a", "b", "c"}, "lines 4 and 5: two symbols carry the uuid a");
}

TEST(KicadSchematic, AdditionToUnitsOutOfStepGivesNoUnitTheFieldTwice)
{
    Project p("kicad8");
    // DD1's second unit, on the logic sheet, already has a Docum field.
    std::string logic = readBytes(p.file("logic.kicad_sch"));
    const std::string anchor = "(property \"Datasheet\" \"~\"";
    logic.insert(logic.find(anchor), "(property \"Docum\" \"old\")\r\n\t\t");
    writeBytes(p.file("logic.kicad_sch"), logic);
    auto d = p.load();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->addAttribute("DD1", "Docum", "new"), EditResult::Ok);
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    const std::string saved = readBytes(p.file("logic.kicad_sch"));
    const std::size_t unit2 = saved.find("(unit 2)");
    const std::size_t next = saved.find("(lib_id", unit2);
    const std::string symbol = saved.substr(unit2, next - unit2);
    EXPECT_EQ(symbol.find("\"Docum\" \"old\""), std::string::npos);
    EXPECT_NE(symbol.find("(property \"Docum\" \"new\")"), std::string::npos) << symbol;
    EXPECT_EQ(symbol.find("\"Docum\"", symbol.find("\"Docum\"") + 1), std::string::npos) << symbol;
    EXPECT_NE(readBytes(p.file("board.kicad_sch")).find("(property \"Docum\" \"new\""), std::string::npos);
}

TEST(KicadSchematic, TruncatedFileNamesTheLineOfTheOpenList)
{
    const std::string text = "(kicad_sch (version 20231120)\n  (symbol (lib_id \"Device:R\")\n    (uuid \"x\")\n";
    TempDir dir;
    writeBytes(dir / "t.kicad_sch", text);
    std::string error;
    EXPECT_FALSE(KicadSchematic::load((dir / "t.kicad_sch").string(), &error));
    EXPECT_NE(error.find("t.kicad_sch: line 2: the list (symbol opened here is not closed"), std::string::npos)
        << error;
}

// A type only where the footprint names a case: KiCad's chip sizes and the
// packages of its Package_ libraries.
TEST(KicadSchematic, TypeComesFromFootprintsThatNameACase)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Resistor_SMD:R_0805_2012Metric", "R_0805"},
        {"Capacitor_SMD:C_1206_3216Metric", "C_1206"},
        {"Resistor_SMD:R_0603_1608Metric_Pad0.98x0.95mm_HandSolder", "R_0603"},
        {"Resistor_SMD:R_01005_0402Metric", "01005"},
        {"LED_SMD:LED_0805_2012Metric", "0805"},
        {"Inductor_SMD:L_0603_1608Metric", "0603"},
        {"Fuse:Fuse_1206_3216Metric", "1206"},
        {"Diode_SMD:D_0805_2012Metric_Pad1.15x1.40mm_HandSolder", "0805"},
        {"Package_TO_SOT_SMD:SOT-23", "SOT-23"},
        {"Package_TO_SOT_SMD:SOT-23-5", "SOT-23-5"},
        {"Package_SO:SOIC-8_3.9x4.9mm_P1.27mm", "SOIC-8"},
        {"Package_SO:TSSOP-20_4.4x6.5mm_P0.65mm", "TSSOP-20"},
        {"Package_DFN_QFN:QFN-32-1EP_5x5mm_P0.5mm_EP3.45x3.45mm", "QFN-32-1EP"},
        {"Package_DIP:DIP-8_W7.62mm", "DIP-8"},
        {"Package_BGA:BGA-64_9.0x9.0mm_Layout10x10_P0.8mm", "BGA-64"},
        {"Capacitor_SMD:CP_Elec_6.3x5.4", ""},
        {"Capacitor_Tantalum_SMD:CP_EIA-3528-21_Kemet-B", ""},
        {"Resistor_THT:R_Axial_DIN0207_L6.3mm_D2.5mm_P10.16mm_Horizontal", ""},
        {"Connector_PinHeader_2.54mm:PinHeader_1x04_P2.54mm_Vertical", ""},
        {"MountingHole:MountingHole_3.2mm_M3", ""},
        {"Potentiometer_THT:Potentiometer_Bourns_3296W_Vertical", ""},
        {"Diode_SMD:D_SOD-123", ""},
        {"MyLib:R_0805", ""},
        {"SOIC-8_3.9x4.9mm", ""},
        {"", ""},
    };
    for (const auto &[footprint, type] : cases)
        EXPECT_EQ(KicadSchematic::typeFromFootprint(footprint), type) << footprint;
}

TEST(KicadSchematic, TitleBlockOfTheRootWithItsNumberedComments)
{
    Project p("kicad8");
    // KiCad writes only the comments that are filled, each under its number;
    // a sheet's own title block is not the project's.
    const std::string company = "(company \"ООО «Перечень»\")";
    std::string root = readBytes(p.root());
    ASSERT_NE(root.find(company), std::string::npos);
    root.replace(root.find(company), company.size(),
                 company + "\n\t\t(comment 4 \"Сидоров\")\n\t\t(comment 1 \"АБВГ.436111.001 Э3\")"
                           "\n\t\t(comment 10 \"not a field\")");
    writeBytes(p.root(), root);
    std::string channel = readBytes(p.file("channel.kicad_sch"));
    const std::string paper = "(paper \"A4\")";
    ASSERT_NE(channel.find(paper), std::string::npos);
    channel.replace(channel.find(paper), paper.size(), paper + "\n\t(title_block\n\t\t(title \"Канал\")\n\t)");
    writeBytes(p.file("channel.kicad_sch"), channel);

    const auto design = p.load();
    ASSERT_TRUE(design);
    TitleBlock expected;
    expected.title = "Блок питания БП-12";
    expected.date = "2026-03-05";
    expected.rev = "О1";
    expected.company = "ООО «Перечень»";
    expected.comments[0] = "АБВГ.436111.001 Э3";
    expected.comments[3] = "Сидоров";
    EXPECT_EQ(design->titleBlock(), expected);

    std::string error;
    const auto pcad = loadDesign(std::string(PERECHEN_TEST_DATA) + "/board_lf.sch", &error);
    ASSERT_TRUE(pcad) << error;
    EXPECT_EQ(pcad->titleBlock(), TitleBlock{});
}

TEST(LoadDesign, PicksTheReaderByContentAndNamesWhatItRefuses)
{
    std::string error;
    auto kicad = loadDesign(std::string(PERECHEN_TEST_DATA) + "/kicad6/board.kicad_sch", &error);
    ASSERT_TRUE(kicad) << error;
    EXPECT_NE(dynamic_cast<KicadSchematic *>(kicad.get()), nullptr);
    // The name does not decide: a P-CAD file under any name is read as P-CAD.
    TempDir dir;
    fs::copy_file(fs::path(PERECHEN_TEST_DATA) / "board_lf.sch", dir / "odd.kicad_sch");
    auto pcad = loadDesign((dir / "odd.kicad_sch").string(), &error);
    ASSERT_TRUE(pcad) << error;
    EXPECT_NE(dynamic_cast<PcadSchematic *>(pcad.get()), nullptr);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"notes.txt", "is neither a P-CAD ASCII schematic (ACCEL_ASCII) nor a KiCad schematic"},
        {"old.sch", "is a KiCad 5 schematic"},
    };
    writeBytes(dir / "notes.txt", "just text\n");
    writeBytes(dir / "old.sch", "EESchema Schematic File Version 4\n");
    for (const auto &[name, message] : refused) {
        EXPECT_FALSE(loadDesign((dir / name).string(), &error));
        EXPECT_NE(error.find((dir / name).string() + " " + message), std::string::npos) << error;
    }
}

} // namespace

namespace {

// A one-sheet KiCad 8 design of the given symbols: designator, library
// symbol, and the text of one "Note" field.
struct SmallSymbol {
    std::string reference;
    std::string libId;
    std::string note;
};

std::string smallDesign(const std::vector<SmallSymbol> &symbols)
{
    const std::string root = "00000000-0000-4000-8000-000000000001";
    std::string text = "(kicad_sch (version 20231120) (generator \"eeschema\")\n\t(uuid \"" + root + "\")\n";
    int n = 0;
    for (const SmallSymbol &s : symbols) {
        const std::string uuid = "10000000-0000-4000-8000-00000000000" + std::to_string(++n);
        text += "\t(symbol (lib_id \"" + s.libId + "\") (at 10 10 0) (unit 1) (in_bom yes)\n\t\t(uuid \"" + uuid
                + "\")\n\t\t(property \"Reference\" \"" + s.reference + "\" (at 0 0 0))\n\t\t(property \"Note\" \""
                + s.note + "\" (at 0 0 0) (effects (hide yes)))\n\t\t(instances (project \"p\" (path \"/" + root
                + "\" (reference \"" + s.reference + "\") (unit 1))))\n\t)\n";
    }
    return text + ")\n";
}

} // namespace

// The record fields' limits hold for KiCad designs as for P-CAD ones:
// designators compare trimmed, one that does not fit is refused by its line,
// and a value longer than its field (in Windows-1251) is never written over.
TEST(KicadSchematic, DesignatorsAndValuesMeetTheRecordFields)
{
    TempDir dir;
    const std::string path = (dir / "s.kicad_sch").string();
    std::string error;

    writeBytes(path, smallDesign({{"R1", "Device:R", ""}, {" R1 ", "Device:C", ""}}));
    EXPECT_FALSE(KicadSchematic::load(path, &error));
    EXPECT_NE(error.find("different symbols share the designators  R1 "), std::string::npos) << error;

    writeBytes(path, smallDesign({{"R1", "Device:R", ""}, {"R" + std::string(120, '2'), "Device:R", ""}}));
    EXPECT_FALSE(KicadSchematic::load(path, &error));
    EXPECT_NE(error.find("s.kicad_sch: line 9: the designator \"R2222222222222222222...\" is 121 bytes long; "
                         "the program's records hold at most 99"),
              std::string::npos)
        << error;

    // 200 Cyrillic letters are 400 bytes in the file and 200 in the record.
    std::string cyrillic;
    for (int i = 0; i < 200; ++i)
        cyrillic += "Ж";
    const std::string tooLong(256, 'x');
    writeBytes(path, smallDesign({{" R1 ", "Device:R", tooLong}, {"R2", "Device:R", cyrillic}}));
    const std::string before = readBytes(path);
    auto d = KicadSchematic::load(path, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_TRUE(d->hasComponent("R1"));
    EXPECT_EQ(attribute(*d, " R1 ", "Note"), tooLong);
    EXPECT_EQ(d->modifyAttribute("R1", 1, "Note", tooLong.substr(0, 255)), EditResult::ValueTooLong);
    EXPECT_EQ(d->modifyAttribute("R1 ", 1, "Note", tooLong), EditResult::Ok);
    EXPECT_EQ(d->modifyAttribute("R2", 1, "Note", cp("Ш")), EditResult::Ok);
    EXPECT_EQ(d->addAttribute(" R1", "Title", cp("Резистор подстроечный")), EditResult::Ok);
    ASSERT_TRUE(d->save(&error)) << error;
    const std::string after = readBytes(path);
    EXPECT_NE(after.find("\"" + tooLong + "\""), std::string::npos);
    EXPECT_EQ(after.find(cyrillic), std::string::npos);
    EXPECT_NE(after.find("(property \"Title\" \"Резистор подстроечный\""), std::string::npos) << after;
    EXPECT_NE(after, before);
}

// A save killed midway left its temporary file beside a sheet; the next save
// of that sheet clears it, and leaves alone what only looks alike.
TEST(KicadSchematic, SaveRemovesTheTemporaryFilesOfAKilledSave)
{
    Project p("kicad8");
    const fs::path stale = p.file(".channel.kicad_sch.Ab12Cd");
    const fs::path other = p.file(".channel.kicad_sch.keep.me");
    writeBytes(stale, std::string(1000, 'x'));
    writeBytes(other, "mine");
    auto d = p.load();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->modifyAttribute("C1", 1, "Value", "220n"), EditResult::Ok);
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
    for (const auto &e : fs::directory_iterator(p.dir / "p"))
        EXPECT_FALSE(isOwnTemporaryName(e.path().filename().string(), "channel.kicad_sch")) << e.path();
}

namespace {

// What a component shows under a name: its text (UTF-8) and whether only
// the design derives it.
struct Shown {
    const char *refDes;
    const char *name;
    const char *value;
    bool derived;
};

struct FormatCase {
    const char *folder;
    std::vector<std::string> designators;
    std::vector<Shown> shown;
    // A component without a Title field and the file its symbol stands in.
    const char *untitled;
    const char *untitledFile;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.folder;
}

const std::vector<std::string> kNamingNames = {"Title", "SType", "Addit", "Docum", "Note"};

std::size_t findAttribute(const Design &d, std::size_t c, const std::string &name)
{
    for (std::size_t a = 0; a < d.attributeCount(c); ++a) {
        if (d.attributeName(c, a) == name)
            return a;
    }
    return d.attributeCount(c);
}

class Formats : public ::testing::TestWithParam<FormatCase> {};

INSTANTIATE_TEST_SUITE_P(
    KiCad, Formats,
    ::testing::Values(
        // KiCad 6 saved in French: the sheet's fields are "Nom feuille" and
        // "Fichier de feuille", known by their ids.
        FormatCase{"kicad6fr",
                   {"R1", "J1", "C1", "VT1", "N1"},
                   {{"R1", "Title", "Резистор", true},
                    {"R1", "Type", "R_0805", true},
                    {"R1", "SType", "", true},
                    {"R1", "Datasheet", "", false},
                    {"C1", "Title", "Конденсатор", true},
                    {"C1", "Type", "C_0603", true},
                    {"VT1", "Title", "Транзистор", true},
                    {"VT1", "Type", "SOT-23", true},
                    {"VT1", "SType", "BC847B", false},
                    // KiCad's library says what the letters do not (N, J).
                    {"N1", "Title", "Микросхема", true},
                    {"N1", "Type", "SOIC-8", true},
                    {"N1", "Value", "", false},
                    {"J1", "Title", "Соединитель", true},
                    {"J1", "Type", "", true}},
                   "C1",
                   "filtre.kicad_sch"},
        FormatCase{"kicad8",
                   {"R1", "DD1", "#PWR01", "R2", "C1", "#PWR02", "R3", "C2", "#PWR03", "VT1"},
                   {{"R1", "Title", "Резистор", true},
                    {"DD1", "Title", "Микросхема", true},
                    {"DD1", "Type", "SOIC-14", true},
                    {"C1", "Note", "10 <U+03A9> ± 5 %", false},
                    {"C1", "Docum", "", true},
                    {"VT1", "Type", "BC847C", false},
                    {"#PWR01", "Title", "", true}},
                   "R1",
                   "board.kicad_sch"},
        FormatCase{"kicad9",
                   {"R1", "C1", "V1", "VD1", "L1", "VT1"},
                   {{"R1", "Title", "Резистор", true},
                    {"R1", "Type", "R_0603", true},
                    {"C1", "Title", "Конденсатор керамический", false},
                    {"V1", "Title", "Транзистор", true}, // Device:Q_NPN_BEC
                    {"V1", "Type", "TO-92", true},
                    {"VD1", "Title", "Светодиод", true}, // Device:LED
                    {"VD1", "Type", "0805", true},
                    {"L1", "Title", "Дроссель", true},
                    {"L1", "Type", "0603", true},
                    {"L1", "Note", "", false},
                    {"L1", "Datasheet", "", false}},
                   "VD1",
                   "out.kicad_sch"}),
    [](const auto &info) { return std::string(info.param.folder); });

TEST_P(Formats, ComponentsShowTheNamingFieldsTheyLackAsDerived)
{
    Project p(GetParam().folder);
    auto d = p.load();
    ASSERT_TRUE(d);
    EXPECT_EQ(designators(*d), GetParam().designators);
    for (const Shown &s : GetParam().shown) {
        const std::size_t c = d->findComponent(s.refDes);
        ASSERT_LT(c, d->componentCount()) << s.refDes;
        const std::size_t a = findAttribute(*d, c, s.name);
        ASSERT_LT(a, d->attributeCount(c)) << s.refDes << " " << s.name;
        EXPECT_EQ(d->attributeValue(c, a), cp(s.value)) << s.refDes << " " << s.name;
        EXPECT_EQ(d->attributeDerived(c, a), s.derived) << s.refDes << " " << s.name;
    }
    // Every component shows each naming attribute exactly once.
    for (std::size_t c = 0; c < d->componentCount(); ++c) {
        for (const std::string &name : kNamingNames) {
            int count = 0;
            for (std::size_t a = 0; a < d->attributeCount(c); ++a)
                count += d->attributeName(c, a) == name;
            EXPECT_EQ(count, 1) << d->refDes(c) << " " << name;
        }
    }
}

// What the start-up does to every component, and the editor to a field left
// as it was, writes nothing: no change, no save that touches a file.
TEST_P(Formats, StartUpPassOverTheNamingFieldsWritesNothing)
{
    Project p(GetParam().folder);
    const auto before = p.snapshot();
    auto d = p.load();
    ASSERT_TRUE(d);
    for (std::size_t c = 0; c < d->componentCount(); ++c) {
        const std::string refDes = d->refDes(c);
        for (const std::string &name : kNamingNames) {
            const std::size_t a = findAttribute(*d, c, name);
            ASSERT_LT(a, d->attributeCount(c));
            const std::string shown = d->attributeValue(c, a);
            EXPECT_EQ(d->modifyAttribute(refDes, a, name, shown), EditResult::Ok) << refDes << " " << name;
            if (d->attributeDerived(c, a)) {
                EXPECT_EQ(d->addAttribute(refDes, name, shown), EditResult::Ok) << refDes << " " << name;
            }
        }
    }
    EXPECT_FALSE(d->modified());
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    EXPECT_EQ(p.snapshot(), before);
}

// A derived text written as another one becomes a field of the symbol, in
// the file's own layout, and nothing else of the hierarchy moves; an empty
// text over an empty derived one still writes nothing.
TEST_P(Formats, WritingADerivedFieldCreatesItAndOnlyIt)
{
    Project p(GetParam().folder);
    const auto before = p.snapshot();
    auto d = p.load();
    ASSERT_TRUE(d);
    const std::string refDes = GetParam().untitled;
    const std::size_t c = d->findComponent(refDes);
    ASSERT_LT(c, d->componentCount());
    const std::size_t title = findAttribute(*d, c, "Title");
    ASSERT_TRUE(d->attributeDerived(c, title));
    EXPECT_EQ(d->modifyAttribute(refDes, title, "Title", cp("Изделие особое")), EditResult::Ok);
    EXPECT_EQ(d->modifyAttribute(refDes, findAttribute(*d, c, "Addit"), "Addit", ""), EditResult::Ok);
    EXPECT_EQ(d->addAttribute(refDes, "Docum", ""), EditResult::Ok);
    EXPECT_TRUE(d->modified());
    std::string error;
    ASSERT_TRUE(d->save(&error)) << error;
    const auto after = p.snapshot();
    for (const auto &[name, bytes] : before) {
        if (name != GetParam().untitledFile) {
            EXPECT_EQ(after.at(name), bytes) << name;
            continue;
        }
        const auto changed = diff(bytes, after.at(name));
        ASSERT_FALSE(changed.empty());
        for (const std::string &line : changed)
            EXPECT_EQ(line.substr(0, 1), "+") << line;
        EXPECT_NE(changed.front().find("(property \"Title\" \"Изделие особое\""), std::string::npos) << changed.front();
        std::string added;
        for (const std::string &line : changed)
            added += line;
        EXPECT_EQ(added.find("Addit"), std::string::npos);
        EXPECT_EQ(added.find("Docum"), std::string::npos);
    }
    auto again = p.load();
    ASSERT_TRUE(again);
    const std::size_t c2 = again->findComponent(refDes);
    const std::size_t title2 = findAttribute(*again, c2, "Title");
    EXPECT_EQ(again->attributeValue(c2, title2), cp("Изделие особое"));
    EXPECT_FALSE(again->attributeDerived(c2, title2));
}

} // namespace

// Before format 20250318 a lone "~" is an empty text (KiCad wrote it for
// one) and cannot be written as a text of its own; from it on "~" is the text.
TEST(KicadSchematic, TildeIsEmptyBeforeFormat20250318AndTextFromIt)
{
    for (const int version : {20250114, 20250318}) {
        const bool literal = version >= 20250318;
        TempDir dir;
        const std::string path = (dir / "s.kicad_sch").string();
        std::string text = smallDesign({{"R1", "Device:R", "~"}, {"R2", "Device:R", "x"}});
        text.replace(text.find("20231120"), 8, std::to_string(version));
        writeBytes(path, text);
        std::string error;
        auto d = KicadSchematic::load(path, &error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(attribute(*d, "R1", "Note"), literal ? "~" : "") << version;
        EXPECT_EQ(d->modifyAttribute("R2", 1, "Note", "~"), literal ? EditResult::Ok : EditResult::BadValue)
            << version;
        EXPECT_EQ(d->addAttribute("R2", "Addit", "~"), literal ? EditResult::Ok : EditResult::BadValue) << version;
        // Emptying a "~" that already reads as empty is no change.
        EXPECT_EQ(d->modifyAttribute("R1", 1, "Note", ""), EditResult::Ok);
        EXPECT_EQ(d->modified(), literal) << version;
        ASSERT_TRUE(d->save(&error)) << error;
        auto again = KicadSchematic::load(path, &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(attribute(*again, "R1", "Note"), "") << version;
        EXPECT_EQ(attribute(*again, "R2", "Note"), literal ? "~" : "x") << version;
    }
}

// A file whose lines end in different ways (edited by hand or by two
// programs): an added field's line ends as the line it follows does, not
// as the file's first line.
TEST(KicadSchematic, AddedFieldTakesTheLineEndingOfTheLineItFollows)
{
    for (const std::string symbolEol : {"\r\n", "\n"}) {
        SCOPED_TRACE(symbolEol == "\n" ? "LF after a CR LF first line" : "CR LF after an LF first line");
        std::string text = smallDesign({{"R1", "Device:R", "n"}});
        const std::size_t first = text.find('\n');
        std::string mixed = text.substr(0, first) + (symbolEol == "\n" ? "\r\n" : "\n");
        for (std::size_t at = first + 1; at < text.size();) {
            const std::size_t lf = text.find('\n', at);
            mixed += text.substr(at, lf - at) + symbolEol;
            at = lf + 1;
        }
        TempDir dir;
        const std::string path = (dir / "s.kicad_sch").string();
        writeBytes(path, mixed);
        std::string error;
        auto d = KicadSchematic::load(path, &error);
        ASSERT_TRUE(d) << error;
        ASSERT_EQ(d->addAttribute("R1", "Docum", "d"), EditResult::Ok);
        ASSERT_EQ(d->addAttribute("R1", "Addit", "a"), EditResult::Ok);
        ASSERT_TRUE(d->save(&error)) << error;
        const std::string after = readBytes(path);
        for (const char *field : {"(property \"Docum\" \"d\"", "(property \"Addit\" \"a\""}) {
            const std::size_t at = after.find(field);
            ASSERT_NE(at, std::string::npos) << after;
            const std::size_t lf = after.find('\n', at);
            EXPECT_EQ(after.substr(lf + 1 - symbolEol.size(), symbolEol.size()), symbolEol) << field;
            const std::size_t before = after.rfind('\n', at);
            EXPECT_EQ(after.substr(before + 1 - symbolEol.size(), symbolEol.size()), symbolEol) << field;
        }
    }
}

// An added field copies the form of a hidden field: its own symbol's first,
// else the first one of its file; a file without any gets the form KiCad
// writes. Only the added line differs between the cases.
TEST(KicadSchematic, AddedFieldCopiesAHiddenFieldOfItsSymbolElseOfItsFile)
{
    const std::string root = "00000000-0000-4000-8000-000000000001";
    const auto symbol = [&](const std::string &reference, const std::string &note) {
        return "\t(symbol (lib_id \"Device:R\") (at 10 20 0) (unit 1) (in_bom yes)\n\t\t(uuid \"10000000-0000-4000-8000-0000000000"
               + reference + "\")\n\t\t(property \"Reference\" \"" + reference + "\" (at 0 0 0))\n\t\t" + note
               + "\n\t\t(instances (project \"p\" (path \"/" + root + "\" (reference \"" + reference
               + "\") (unit 1))))\n\t)\n";
    };
    const std::string shown = "(property \"Note\" \"n\" (at 1 1 0))";
    const std::string text = "(kicad_sch (version 20231120) (generator \"eeschema\")\n\t(uuid \"" + root + "\")\n"
                             + symbol("R1", shown) + symbol("R2", "(property \"Note\" \"n\" (at 2 2 0) (hide yes))")
                             + symbol("R3", "(property \"Note\" \"n\" (at 3 3 0) (effects (hide yes)))")
                             + symbol("R4", shown) + ")\n";
    const struct {
        const char *what;
        std::string text;
        const char *refDes;
        std::string added;
    } cases[] = {
        {"its own", text, "R3", "(property \"Docum\" \"d\" (at 3 3 0) (effects (hide yes)))"},
        {"the file's first", text, "R4", "(property \"Docum\" \"d\" (at 2 2 0) (hide yes))"},
        {"none in the file", "(kicad_sch (version 20231120) (generator \"eeschema\")\n\t(uuid \"" + root + "\")\n"
                                 + symbol("R1", shown) + ")\n",
         "R1", "(property \"Docum\" \"d\" (at 10 20 0) (effects (font (size 1.27 1.27)) (hide yes)))"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = (dir / "s.kicad_sch").string();
        writeBytes(path, c.text);
        std::string error;
        auto d = KicadSchematic::load(path, &error);
        ASSERT_TRUE(d) << error;
        ASSERT_EQ(d->addAttribute(c.refDes, "Docum", "d"), EditResult::Ok);
        ASSERT_TRUE(d->save(&error)) << error;
        EXPECT_EQ(diff(c.text, readBytes(path)), (std::vector<std::string>{"+\t\t" + c.added})) << readBytes(path);
    }
}

// Sheets used twice within sheets used twice: a few small files name more
// instances than any design has. The design as a whole is bounded, symbols
// and sheets together, and refused as soon as the walk passes the bound.
TEST(KicadSchematic, HierarchyOfMoreThanTheBoundOfInstancesIsRefused)
{
    // levels files, each with one symbol left out of the BOM and, but the
    // last, two sheets of the next: 2^levels - 1 symbols and 2^levels - 2 sheets.
    const auto bomb = [](const TempDir &dir, int levels) {
        for (int i = 0; i < levels; ++i) {
            char uuid[64];
            std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012d", i);
            std::string text = "(kicad_sch (version 20231120)\n\t(uuid \"" + std::string(uuid) + "\")\n"
                               "\t(symbol (lib_id \"power:GND\") (in_bom no) (uuid \"" + std::string(uuid) + "\")\n"
                               "\t\t(property \"Reference\" \"#PWR0" + std::to_string(i) + "\" (at 0 0 0)))\n";
            for (int k = 0; k < 2 && i + 1 < levels; ++k) {
                std::snprintf(uuid, sizeof uuid, "20000000-0000-4000-8000-%06d%06d", i, k);
                text += "\t(sheet (uuid \"" + std::string(uuid) + "\") (property \"Sheetfile\" \"s"
                        + std::to_string(i + 1) + ".kicad_sch\"))\n";
            }
            writeBytes(dir / ("s" + std::to_string(i) + ".kicad_sch"), text + ")\n");
        }
        return (dir / "s0.kicad_sch").string();
    };
    static_assert(kMaxDesignInstances == 100000);
    {
        TempDir dir;
        std::string error;
        EXPECT_TRUE(KicadSchematic::load(bomb(dir, 15), &error)) << "65533 instances: " << error;
    }
    TempDir dir;
    const std::string root = bomb(dir, 16);
    std::string error;
    EXPECT_FALSE(KicadSchematic::load(root, &error)) << "131069 instances";
    EXPECT_EQ(error, root + " holds more than 100000 component and sheet instances (sheets used within sheets "
                            "multiply them); the program reads designs of at most 100000");
}

// The channel sheet used twice, the second time under another name of the
// same file: it is one file, read once, so the edits made through either
// instance all reach it, and the other name stays what it was.
TEST(KicadSchematic, OneSheetFileUnderTwoNamesIsOneFile)
{
    struct Case {
        const char *what;
        std::function<void(const Project &)> name; // makes twin.kicad_sch; empty: "./channel.kicad_sch"
    };
    const std::vector<Case> cases = {
        {"symbolic link", [](const Project &p) { fs::create_symlink("channel.kicad_sch", p.file("twin.kicad_sch")); }},
        {"hard link", [](const Project &p) { fs::create_hard_link(p.file("channel.kicad_sch"), p.file("twin.kicad_sch")); }},
        {"./x beside x", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Project p("kicad8");
        std::string board = readBytes(p.file("board.kicad_sch"));
        const std::string sheetFile = "\"channel.kicad_sch\"";
        const std::size_t second = board.find(sheetFile, board.find(sheetFile) + 1);
        ASSERT_NE(second, std::string::npos);
        board.replace(second, sheetFile.size(), c.name ? "\"twin.kicad_sch\"" : "\"./channel.kicad_sch\"");
        writeBytes(p.file("board.kicad_sch"), board);
        if (c.name)
            c.name(p);
        auto d = p.load();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->files().size(), 4u);
        ASSERT_EQ(d->addAttribute("R2", "Addit", "a"), EditResult::Ok);
        EXPECT_EQ(attribute(*d, "R3", "Addit"), "a");
        ASSERT_EQ(d->addAttribute("R3", "Docum", "d"), EditResult::Ok);
        ASSERT_EQ(d->modifyAttribute("C2", 1, "Value", "1u"), EditResult::Ok);
        std::string error;
        ASSERT_TRUE(d->save(&error)) << error;

        const std::string channel = readBytes(p.file("channel.kicad_sch"));
        for (const char *field : {"(property \"Addit\" \"a\"", "(property \"Docum\" \"d\"", "(property \"Value\" \"1u\""})
            EXPECT_NE(channel.find(field), std::string::npos) << field;
        if (c.name) {
            EXPECT_EQ(readBytes(p.file("twin.kicad_sch")), channel);
            EXPECT_EQ(fs::is_symlink(p.file("twin.kicad_sch")), std::string(c.what) == "symbolic link");
            EXPECT_TRUE(fs::equivalent(p.file("twin.kicad_sch"), p.file("channel.kicad_sch")));
        }
        for (const auto &e : fs::directory_iterator(p.dir / "p"))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
        auto again = p.load();
        ASSERT_TRUE(again);
        for (const char *refDes : {"R2", "R3"}) {
            EXPECT_EQ(attribute(*again, refDes, "Addit"), "a") << refDes;
            EXPECT_EQ(attribute(*again, refDes, "Docum"), "d") << refDes;
        }
        EXPECT_EQ(attribute(*again, "C1", "Value"), "1u");
    }
}
