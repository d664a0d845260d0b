#include "design/sexpr.h"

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

// A cut file must never be taken for a whole one, nor read past its end:
// each refusal names the line, within the text, where the reader stopped.
void expectRefused(const std::string &cut, int lines, const std::string &what)
{
    sexpr::Tree tree;
    std::string error;
    ASSERT_FALSE(tree.parse(cut, "cut.kicad_sch", &error)) << what;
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
    for (std::size_t length = 0; length < close; ++length)
        expectRefused(bytes.substr(0, length), lines, "prefix of " + std::to_string(length) + " bytes");
    for (std::size_t from = open + 1; from < bytes.size(); ++from)
        expectRefused(bytes.substr(from), lines, "suffix from byte " + std::to_string(from));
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
// quoted text (the program's texts end at a NUL, the rest would be hidden)
// and lists nested deeper than any schematic is, which would make the
// reader's stack grow with the text.
TEST(SexprTree, RefusesNulInsideTextsAndNestingPastTheLimit)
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
