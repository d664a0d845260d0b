#pragma once

#include "design/textlayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace perechen::design::sexpr {

// A word or a quoted text of a list; raw views the parsed bytes, which must
// outlive the tree.
struct Atom {
    std::string_view raw; // as written, quotes included
    Span span;
    bool quoted = false;
};

// A list of a parsed tree, as a view of it: valid while the tree and the
// parsed bytes live.
struct Node {
    std::uint32_t index = 0; // in the tree
    std::string_view keyword;
    Span span; // from '(' to after ')'
};

// An atom's text: a quoted one without its quotes and with its escapes
// resolved (\n, \r, \t, \\, \"; any other backslash stays as written).
std::string unquote(const Atom &a);
// The same appended to `out`: many short texts held one after another.
void appendUnquoted(const Atom &a, std::string &out);

// The blanks that separate atoms and lists.
bool isBlank(char c);

// The deepest nesting of lists a text may have: KiCad's files nest a dozen
// deep; a text nested further is damaged or made to exhaust the reader.
inline constexpr std::size_t kMaxDepth = 1000;

// Keywords of lists whose contents their reader never asks for (a symbol's
// pins, a text's font): such a list is checked as strictly as any other but
// kept whole, without its atoms and lists, which spares most of the tree.
class Keywords {
public:
    Keywords(std::initializer_list<std::string_view> keywords);
    // Asked for every list of a text: a probe of a small open table, bytes
    // compared only where the length matches.
    bool has(std::string_view keyword) const
    {
        for (std::size_t at = slotOf(keyword);; at = (at + 1) % kSlots) {
            const std::string_view k = mSlots[at];
            if (k.empty())
                return false;
            if (k.size() == keyword.size()) {
                std::size_t i = 0;
                while (i < k.size() && k[i] == keyword[i])
                    ++i;
                if (i == k.size())
                    return true;
            }
        }
    }

private:
    static constexpr std::size_t kSlots = 128; // at least twice the keywords
    static std::size_t slotOf(std::string_view k)
    {
        return (k.size() * 31 + static_cast<unsigned char>(k.front()) * 7 + static_cast<unsigned char>(k.back()))
               % kSlots;
    }
    std::array<std::string_view, kSlots> mSlots{};
};

// A parsed S-expression text: one whole, balanced list, a byte-order mark
// and blanks around it allowed. It holds 16 bytes for each list and atom:
// about twice the text's size for a schematic, at most eight times it (and
// the first estimate's 2.7 times besides while growing to that): no copy of
// a text, no view of every list at once and no index of lines (found when
// asked).
class Tree {
public:
    // The lists or the atoms directly inside a list, in order, made as they
    // are walked: a list of millions costs nothing to walk.
    template <typename Item>
    class Range {
    public:
        class iterator {
        public:
            Item operator*() const
            {
                if constexpr (std::is_same_v<Item, Node>)
                    return mTree->makeNode(mAt);
                else
                    return mTree->makeAtom(mAt);
            }
            iterator &operator++()
            {
                mAt = mTree->skip<Item>(mTree->mElements[mAt].after, mEnd);
                return *this;
            }
            bool operator!=(const iterator &o) const { return mAt != o.mAt; }

        private:
            friend class Range;
            iterator(const Tree *tree, std::uint32_t at, std::uint32_t end) : mTree(tree), mAt(at), mEnd(end) {}
            const Tree *mTree;
            std::uint32_t mAt;
            std::uint32_t mEnd;
        };
        iterator begin() const { return {mTree, mTree->skip<Item>(mFirst, mEnd), mEnd}; }
        iterator end() const { return {mTree, mEnd, mEnd}; }
        bool empty() const { return !(begin() != end()); }
        // The item at position k, if the list has that many.
        std::optional<Item> at(std::size_t k) const
        {
            for (const Item item : *this) {
                if (k-- == 0)
                    return item;
            }
            return std::nullopt;
        }

    private:
        friend class Tree;
        Range(const Tree *tree, std::uint32_t first, std::uint32_t end) : mTree(tree), mFirst(first), mEnd(end) {}
        const Tree *mTree;
        std::uint32_t mFirst;
        std::uint32_t mEnd;
    };

    // False with *error naming `name` and the line when the text is no
    // single, whole, balanced list nested at most kMaxDepth deep. Lists
    // named in `opaque` (whatever their depth) show no atoms or lists;
    // lists named in `heads` show the atoms before their first list and
    // nothing from that list on. Either is checked as strictly as any other
    // list; the keywords must outlive the call only.
    bool parse(std::string_view text, const std::string &name, std::string *error,
               const Keywords *opaque = nullptr, const Keywords *heads = nullptr);
    // What a list holds after its keyword, as written: an opaque list's
    // words are read from it.
    std::string_view body(const Node &n) const
    {
        return mText.substr(n.span.begin + 1 + n.keyword.size(), n.span.end - n.span.begin - 2 - n.keyword.size());
    }

    Node root() const { return makeNode(0); }
    Range<Node> children(const Node &n) const { return {this, n.index + 1, mElements[n.index].after}; }
    Range<Atom> atoms(const Node &n) const { return {this, n.index + 1, mElements[n.index].after}; }
    // The line n begins on, from 1: quickest asked in the order of the text.
    int line(const Node &n) const;

    std::optional<Node> child(const Node &n, std::string_view keyword) const;
    // The first atom of the child list `keyword`, unquoted; empty when there is none.
    std::string childText(const Node &n, std::string_view keyword) const;

private:
    // A list or an atom: its bytes, the element after it and all it holds,
    // and a list's keyword length (an atom's is 0, a list's never).
    struct Element {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t after;
        std::uint32_t keyword;
    };
    bool scan(const std::string &name, std::string *error, const Keywords *opaque, const Keywords *heads);
    bool isList(std::uint32_t index) const { return mElements[index].keyword != 0; }
    Node makeNode(std::uint32_t index) const;
    Atom makeAtom(std::uint32_t index) const;
    // The first element from `at` on, stepping over what lists hold, that is an Item.
    template <typename Item>
    std::uint32_t skip(std::uint32_t at, std::uint32_t end) const
    {
        while (at < end && isList(at) != std::is_same_v<Item, Node>)
            at = mElements[at].after;
        return at;
    }

    std::string_view mText;
    std::vector<Element> mElements; // in the order of the text; [0] is the root list
    // The line last asked for and where it was asked: lines asked in the
    // order of the text are counted from there, each byte once.
    mutable std::size_t mLineFrom = 0;
    mutable int mLineAt = 1;
};

} // namespace perechen::design::sexpr
