#include "design/sexpr/sexpr.h"

#include "designfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

using namespace perechen::design;
using namespace perechen::design::testing;

namespace {

struct Text {
    const char *name;
    std::string bytes;
};

std::ostream &operator<<(std::ostream &out, const Text &t)
{
    return out << t.name;
}

Text dataFile(const char *name)
{
    return {name, readBytes(fs::path(PERECHEN_TEST_DATA) / name)};
}

class WholeText : public ::testing::TestWithParam<Text> {};

// Lists of the test files (and of any schematic) kept whole below, and
// lists of which only the atoms before the first list are read.
const sexpr::Keywords kKeptWhole{"at", "font", "effects", "pin", "lib_symbols", "stroke", "fill", "pts", "wire"};
const sexpr::Keywords kHeads{"property", "symbol"};

// A cut file must never be taken for a whole one, nor read past its end:
// each refusal names the line, within the text, where the reader stopped.
void expectRefused(const std::string &cut, int lines, const std::string &what, const sexpr::Keywords *opaque,
                   const sexpr::Keywords *heads)
{
    sexpr::Tree tree;
    std::string error;
    ASSERT_FALSE(tree.parse(cut, "cut.kicad_sch", &error, opaque, heads)) << what;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(error, m, std::regex("^cut\\.kicad_sch: line ([0-9]+): \\S"))) << what << ": " << error;
    const int line = std::stoi(m[1]);
    EXPECT_GE(line, 1) << what << ": " << error;
    EXPECT_LE(line, lines) << what << ": " << error;
}

TEST_P(WholeText, EveryPrefixAndEverySuffixIsRefused)
{
    const std::string &bytes = GetParam().bytes;
    sexpr::Tree whole;
    std::string error;
    ASSERT_TRUE(whole.parse(bytes, "whole", &error)) << error;
    const std::size_t open = whole.root().span.begin;
    const std::size_t close = whole.root().span.end;
    const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    const struct {
        const sexpr::Keywords *opaque, *heads;
        const char *how;
    } ways[] = {{nullptr, nullptr, ""}, {&kKeptWhole, nullptr, ", lists kept whole"}, {&kKeptWhole, &kHeads, ", heads only"}};
    for (const auto &way : ways) {
        for (std::size_t length = 0; length < close; ++length)
            expectRefused(bytes.substr(0, length), lines, "prefix of " + std::to_string(length) + " bytes" + way.how,
                          way.opaque, way.heads);
        for (std::size_t from = open + 1; from < bytes.size(); ++from)
            expectRefused(bytes.substr(from), lines, "suffix from byte " + std::to_string(from) + way.how, way.opaque,
                          way.heads);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeText,
    ::testing::Values(dataFile("kicad8/debug.kicad_sch"), dataFile("kicad8/logic.kicad_sch"),
                      dataFile("kicad8/channel.kicad_sch"), dataFile("kicad8/board.kicad_sch"),
                      dataFile("kicad6/logic.kicad_sch"), dataFile("kicad6/board.kicad_sch"),
                      Text{"escapes, CR LF and a byte-order mark",
                           "\xEF\xBB\xBF(kicad_sch (version 20211123)\r\n"
                           "  (property \"Note\" \"a \\\"quoted\\\" (text)\\n on two lines\" (id 4))\r\n"
                           "  (property \"\" \"\") (at -1.5 2e3 90))\r\n"},
                      Text{"a one-word list", "(kicad_sch)"}),
    [](const ::testing::TestParamInfo<Text> &info) { return "Text" + std::to_string(info.index); });

TEST(SexprTree, ReadsAtomsSpansAndTexts)
{
    const std::string text = "(a \"x\\\"y\\\\z\" 12 (b \"line\\nnext\") (c))";
    sexpr::Tree tree;
    ASSERT_TRUE(tree.parse(text, "t", nullptr));
    const sexpr::Node root = tree.root();
    EXPECT_EQ(root.keyword, "a");
    std::vector<sexpr::Atom> atoms;
    for (const sexpr::Atom a : tree.atoms(root))
        atoms.push_back(a);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(sexpr::unquote(atoms[0]), "x\"y\\z");
    std::string appended = "p";
    sexpr::appendUnquoted(atoms[0], appended);
    sexpr::appendUnquoted(atoms[1], appended);
    EXPECT_EQ(appended, "px\"y\\z12");
    EXPECT_EQ(text.substr(atoms[1].span.begin, atoms[1].span.end - atoms[1].span.begin), "12");
    EXPECT_EQ(tree.childText(root, "b"), "line\nnext");
    ASSERT_TRUE(tree.child(root, "c"));
    EXPECT_EQ(tree.line(*tree.child(root, "c")), 1);
    EXPECT_FALSE(tree.child(root, "d"));
    EXPECT_EQ(root.span.end, text.size());
}

// A text of one-byte atoms and lists holds far more of them for its size
// than a schematic: the tree grows past its first estimate and keeps them all.
TEST(SexprTree, ReadsTextsDenserThanSchematics)
{
    std::string text = "(a";
    for (int i = 0; i < 5000; ++i)
        text += i % 2 == 0 ? " x" : "(y)";
    text += ")";
    sexpr::Tree tree;
    ASSERT_TRUE(tree.parse(text, "t", nullptr));
    std::size_t atoms = 0, lists = 0;
    std::size_t last = 0;
    for (const sexpr::Atom a : tree.atoms(tree.root())) {
        EXPECT_EQ(a.raw, "x");
        EXPECT_GT(a.span.begin, last);
        last = a.span.begin;
        ++atoms;
    }
    for (const sexpr::Node n : tree.children(tree.root())) {
        EXPECT_EQ(n.keyword, "y");
        ++lists;
    }
    EXPECT_EQ(atoms, 2500u);
    EXPECT_EQ(lists, 2500u);
    EXPECT_EQ(tree.root().span.end, text.size());
}

// What the reader refuses inside a whole text, by its line: a NUL in a
// quoted text (the program's texts end at a NUL, the rest would be hidden),
// a text that runs on past its line, and lists nested deeper than any
// schematic is, which would make the reader's stack grow with the text.
TEST(SexprTree, RefusesNulInsideTextsTextsLeftOpenAndNestingPastTheLimit)
{
    const auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += i == depth - 1 ? "(a\n" : "(a ";
        return text + std::string(depth, ')');
    };
    const struct {
        const char *what;
        std::string text;
        std::string error; // empty: read
    } cases[] = {
        {"NUL in a text", std::string("(a\n (b \"x\0y\"))", 15), "t: line 2: a NUL byte inside a text: the file is damaged"},
        {"NUL after an escape", std::string("(a\n\n \"x\\\0\")", 12), "t: line 3: a NUL byte inside a text"},
        {"NUL after a keyword", std::string("(a\0)", 4), "t: line 1: a NUL byte: the file is damaged"},
        // KiCad reads a text within its line: unclosed, it would take the
        // lines after it up to the next quote into itself.
        {"a text not closed on its line", "(a\n (b \"x)\n (c \"y\"))", "t: line 2: a text opened here is not closed on its line"},
        {"an escaped quote at the line's end", "(a (b \"x\\\"\r\n (c \"y\")))", "t: line 1: a text opened here is not closed on its line"},
        {"escaped line feeds stay in their line", "(a (b \"x\\ny\"))", ""},
        {"as deep as allowed", nested(sexpr::kMaxDepth), ""},
        {"deeper", nested(sexpr::kMaxDepth + 1), "t: line 1: lists nested more than 1000 deep: the file is damaged"},
    };
    for (const auto &c : cases) {
        sexpr::Tree tree;
        std::string error;
        EXPECT_EQ(tree.parse(c.text, "t", &error), c.error.empty()) << c.what;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
    }
}

// A list kept whole is read as strictly as the others: the same texts are
// refused, for the same reason, and a taken one ends where the whole tree
// says, its neighbours unchanged; it shows no atoms or lists of its own.
TEST(SexprTree, KeepsListsWholeWithTheSameChecks)
{
    const auto deep = [](std::size_t depth) {
        std::string text = "(r (at";
        for (std::size_t i = 2; i < depth; ++i)
            text += " (x";
        return text + std::string(depth, ')');
    };
    const struct {
        const char *what;
        std::string text;
        const char *refusal; // empty: read
    } cases[] = {
        {"words, texts, lists", R"x((r (at 1 "2" (x y)) (b (at 3)) z))x", ""},
        {"a quote inside a word", R"x((r (at a"b c"d) (b)))x", ""},
        {"a quote after a keyword", R"x((r (at(x"(")) (b)))x", ""},
        {"a text after a text", R"x((r (at "a""(" "\\" "\")") (b)))x", ""},
        {"a word after a text", R"x((r (at "a"b"c) (b)))x", ""},
        {"a quote in a word opens no text", R"x((r (at b"c) (d)))x", ""},
        {"no keyword inside", "(r (at ( x)))", "a list without its keyword"},
        {"a text inside", R"x((r (at ("x"))))x", "a list without its keyword"},
        {"NUL between words", std::string("(r (at x\0y))", 12), "a NUL byte: the file is damaged"},
        {"NUL inside a text", std::string("(r (at \"x\0\"))", 13), "a NUL byte inside a text"},
        {"NUL after an escape", std::string("(r (at \"\\\0\"))", 13), "a NUL byte inside a text"},
        {"a text not closed", R"x((r (at "x)) )x", "a text opened here is not closed"},
        {"an escaped quote leaves it open", R"x((r (at "x\")))))x", "a text opened here is not closed"},
        {"a list not closed", "(r (at (x y)", "opened here is not closed"},
        {"as deep as allowed", deep(sexpr::kMaxDepth), ""},
        {"deeper", deep(sexpr::kMaxDepth + 1), "lists nested more than 1000 deep"},
        {"text after the end", "(at x) y", "text after the end"},
    };
    const sexpr::Keywords at{"at"};
    for (const auto &c : cases) {
        // The reader looks at the text in blocks of 64 bytes: each case is
        // read again moved by up to a block, so that every byte of it stands
        // at every place of a block, and must read the same way.
        std::string firstError;
        std::vector<std::pair<std::string, std::size_t>> firstLists;
        for (std::size_t shift = 0; shift <= 64; ++shift) {
            const std::string text = std::string(shift, ' ') + c.text;
            const std::string what = std::string(c.what) + ", moved by " + std::to_string(shift);
            sexpr::Tree whole, kept, head;
            std::string wholeError, keptError, headError;
            const bool read = whole.parse(text, "t", &wholeError);
            ASSERT_EQ(kept.parse(text, "t", &keptError, &at), read) << what << ": " << keptError;
            ASSERT_EQ(head.parse(text, "t", &headError, nullptr, &at), read) << what << ": " << headError;
            EXPECT_EQ(read, std::string(c.refusal).empty()) << what << ": " << wholeError;
            EXPECT_NE(keptError.find(c.refusal), std::string::npos) << what << ": " << keptError;
            EXPECT_NE(headError.find(c.refusal), std::string::npos) << what << ": " << headError;
            EXPECT_NE(wholeError.find(c.refusal), std::string::npos) << what << ": " << wholeError;
            if (shift == 0)
                firstError = wholeError;
            EXPECT_EQ(wholeError, firstError) << what;
            if (!read)
                continue;
            std::vector<std::pair<std::string, std::size_t>> wholeLists, keptLists;
            for (const sexpr::Node n : whole.children(whole.root()))
                wholeLists.emplace_back(n.keyword, n.span.end - shift);
            for (const sexpr::Node n : kept.children(kept.root())) {
                keptLists.emplace_back(n.keyword, n.span.end - shift);
                if (n.keyword == "at") {
                    EXPECT_TRUE(kept.children(n).empty()) << what;
                    EXPECT_TRUE(kept.atoms(n).empty()) << what;
                    EXPECT_EQ(kept.body(n), text.substr(n.span.begin + 3, n.span.end - n.span.begin - 4)) << what;
                }
            }
            EXPECT_EQ(keptLists, wholeLists) << what;
            // Read for its head, (at) shows the atoms before its first list
            // and ends where it ends.
            std::vector<std::pair<std::string, std::size_t>> headLists;
            for (const sexpr::Node n : head.children(head.root())) {
                headLists.emplace_back(n.keyword, n.span.end - shift);
                if (n.keyword != "at")
                    continue;
                EXPECT_TRUE(head.children(n).empty()) << what;
                const std::optional<sexpr::Node> full = whole.child(whole.root(), "at");
                ASSERT_TRUE(full) << what;
                std::vector<std::string_view> wholeAtoms, headAtoms;
                const std::optional<sexpr::Node> firstList = whole.children(*full).at(0);
                for (const sexpr::Atom a : whole.atoms(*full)) {
                    if (!firstList || a.span.begin < firstList->span.begin)
                        wholeAtoms.push_back(a.raw);
                }
                for (const sexpr::Atom a : head.atoms(n))
                    headAtoms.push_back(a.raw);
                EXPECT_EQ(headAtoms, wholeAtoms) << what;
            }
            EXPECT_EQ(headLists, wholeLists) << what;
            if (shift == 0)
                firstLists = wholeLists;
            EXPECT_EQ(wholeLists, firstLists) << what;
            EXPECT_EQ(kept.atoms(kept.root()).empty(), whole.atoms(whole.root()).empty()) << what;
        }
    }
}

// Line numbers are found from the place of a list, far into a long text too.
TEST(SexprTree, GivesTheLineOfEveryList)
{
    std::string text = "(root";
    for (int line = 2; line <= 3000; ++line)
        text += "\n" + std::string(static_cast<std::size_t>(line % 7), ' ') + "(l" + std::to_string(line) + ")";
    text += ")";
    sexpr::Tree tree;
    ASSERT_TRUE(tree.parse(text, "t", nullptr));
    int expected = 2;
    for (const sexpr::Node n : tree.children(tree.root())) {
        EXPECT_EQ(n.keyword, "l" + std::to_string(expected));
        EXPECT_EQ(tree.line(n), expected);
        ++expected;
    }
    EXPECT_EQ(expected, 3001);
}

} // namespace
