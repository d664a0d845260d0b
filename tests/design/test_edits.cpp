#include "design/edits.h"
#include "design/filesetwriter.h"
#include "designfiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace perechen::design;

namespace {

struct Case {
    const char *what;
    std::vector<SpanEdit> edits;
    std::optional<std::string> result; // none: refused
};

TEST(SpanEdits, SplicesInOrderAndRefusesOverlaps)
{
    const std::string bytes = "0123456789";
    const Case cases[] = {
        {"none", {}, "0123456789"},
        {"given out of order", {{{8, 9}, "x"}, {{1, 2}, "y"}}, "0y234567x9"},
        {"insertion where a removal begins goes before it", {{{3, 6}, ""}, {{3, 3}, "+"}}, "012+6789"},
        {"insertion where a removal ends goes after it", {{{3, 6}, ""}, {{6, 6}, "+"}}, "012+6789"},
        {"two insertions at one place keep their order", {{{5, 5}, "a"}, {{5, 5}, "b"}}, "01234ab56789"},
        {"at both ends", {{{0, 0}, "<"}, {{10, 10}, ">"}}, "<0123456789>"},
        {"insertion inside a removal", {{{3, 6}, ""}, {{4, 4}, "lost"}}, std::nullopt},
        {"overlapping replacements", {{{2, 5}, "a"}, {{4, 7}, "b"}}, std::nullopt},
        {"past the end", {{{9, 11}, ""}}, std::nullopt},
    };
    for (const Case &c : cases) {
        std::string out;
        const bool applied = applySpanEdits(bytes, c.edits, out);
        EXPECT_EQ(applied, c.result.has_value()) << c.what;
        if (applied && c.result) {
            EXPECT_EQ(out, *c.result) << c.what;
        }
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;
using perechen::design::testing::readBytes;
using perechen::design::testing::TempDir;
using perechen::design::testing::writeBytes;

// A file of several hard links is written in place, so every name keeps
// it; when a later file of the set cannot be placed, it gets its old bytes
// back in place, and no file of the writer's is left beside it.
TEST(FileSetWriter, FileOfSeveralHardLinksIsWrittenInPlaceAndPutBack)
{
    for (const bool laterFails : {false, true}) {
        SCOPED_TRACE(laterFails ? "a later file fails" : "all placed");
        TempDir dir;
        writeBytes(dir / "a.sch", "old a\n");
        fs::create_hard_link(dir / "a.sch", dir / "other.sch");
        writeBytes(dir / "b.sch", "old b\n");
        std::string error;
        {
            FileSetWriter writer;
            ASSERT_TRUE(writer.add((dir / "a.sch").string(), "new a\n", &error)) << error;
            ASSERT_TRUE(writer.add((dir / "b.sch").string(), "new b\n", &error)) << error;
            if (laterFails) {
                fs::remove(dir / "b.sch");
                fs::create_directory(dir / "b.sch");
            }
            EXPECT_EQ(writer.commit(&error), !laterFails) << error;
        }
        EXPECT_TRUE(fs::equivalent(dir / "a.sch", dir / "other.sch"));
        EXPECT_EQ(fs::hard_link_count(dir / "a.sch"), 2u);
        EXPECT_EQ(readBytes(dir / "other.sch"), laterFails ? "old a\n" : "new a\n");
        if (!laterFails) {
            EXPECT_EQ(readBytes(dir / "b.sch"), "new b\n");
        }
        for (const auto &e : fs::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
}

} // namespace
