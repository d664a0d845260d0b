#include "design/edits.h"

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
