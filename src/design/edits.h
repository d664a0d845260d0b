#pragma once

#include "design/design.h"
#include "design/textlayout.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The edit machinery every format shares: where an edit lands, how its
// splices make the new bytes, and the check and write that end a save.
namespace perechen::design {

// One splice of a file's bytes: span replaced by text. An empty span inserts.
struct SpanEdit {
    Span span;
    std::string text;
};

// The bytes with every edit applied, in the order of where they begin; at
// one place an insertion goes before what is removed or replaced from there.
// False when two edits overlap: the maker of the edits must place every
// insertion outside what is removed, and no edit is ever dropped to make
// them fit.
bool applySpanEdits(std::string_view bytes, std::vector<SpanEdit> edits, std::string &out);

// Where an edit lands: the component and the attribute (as the design shows
// them), and whether it leaves the value as it is.
struct EditTarget {
    std::size_t component = 0;
    std::size_t attribute = 0;
    bool unchanged = false;
};

// The checks every format makes before an edit touches anything, in this
// order: the component named refDes (NoComponent); for an addition a name
// that is not empty and texts that hold no byte Windows-1251 leaves
// undefined (BadName, BadValue); for a modification a name (BadName: no
// edit names an attribute the file holds without one); for a modification
// or a deletion the attribute (index, name) means (NoAttribute, see
// pickAttribute); for a modification then one that leaves the value as it
// is (Ok, unchanged), and, unless the attribute is derived, a value the
// record shows only in its readable stand-in (BadValue) and one longer than
// the record shows (ValueTooLong); then a new value holding the undefined
// byte (BadValue). Whether an addition duplicates an attribute is the
// format's own matter.
EditResult checkAdd(const Design &design, std::string_view refDes, std::string_view name, std::string_view value,
                    EditTarget &target);
EditResult checkModify(const Design &design, std::string_view refDes, std::size_t index, std::string_view name,
                       std::string_view value, EditTarget &target);
EditResult checkDelete(const Design &design, std::string_view refDes, std::size_t index, std::string_view name,
                       EditTarget &target);

// Same components with the same attributes, names, values and marks, in the
// same order, as the connector sees them.
bool sameContent(const Design &a, const Design &b);

// A file of a design as a save would write it.
struct RenderedFile {
    std::string path;
    std::string bytes;
};

// The end of every save: `again` is the design read back from `files`
// (null when it could not be, *error then saying why). Only when it shows
// every component and attribute as `edited` does are the files written,
// together (through a symbolic link the file it points to is replaced),
// each only while `guard` finds it as read, with the save's journal beside
// the design. Otherwise nothing is written and *error says why.
bool writeVerified(const Design &edited, const Design *again, const std::vector<RenderedFile> &files,
                   std::string *error, const ReplaceGuard &guard = {});

} // namespace perechen::design
