#pragma once

#include "design/textlayout.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace perechen::design::sexpr {

// A word or a quoted text of a list; raw views the parsed bytes, which must
// outlive the tree.
struct Atom {
    std::string_view raw; // as written, quotes included
    Span span;
    bool quoted = false;
};

struct Node {
    std::string_view keyword;
    Span span; // from '(' to after ')'
    int line = 0;
    std::vector<Atom> atoms;
    std::vector<std::size_t> children;
};

// An atom's text: a quoted one without its quotes and with its escapes
// resolved (\n, \r, \t, \\, \"; any other backslash stays as written).
std::string unquote(const Atom &a);

// The blanks that separate atoms and lists.
bool isBlank(char c);

// A parsed S-expression text: one whole, balanced list, a byte-order mark
// and blanks around it allowed.
class Tree {
public:
    std::vector<Node> nodes; // nodes[0] is the root list

    // False with *error naming `name` and the line when the text is no
    // single, whole, balanced list.
    bool parse(std::string_view text, const std::string &name, std::string *error);

    const Node *child(const Node &n, std::string_view keyword) const;
    // The first atom of the child list `keyword`, unquoted; empty when there is none.
    std::string childText(const Node &n, std::string_view keyword) const;
};

} // namespace perechen::design::sexpr
