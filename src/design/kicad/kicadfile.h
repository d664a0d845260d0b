#pragma once

#include "design/design.h"
#include "design/textlayout.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace perechen::design::sexpr {
class Keywords;
class Tree;
}

// One KiCad schematic file as the design holds it: its bytes (or, once let
// go of, their size and digest) plus, for what an edit may touch, the texts
// read and the spans they stand at.
namespace perechen::design::kicad {

// A field of a symbol. A design holds one for each field of each symbol,
// so the places in its file are kept in 32 bits (no file read is larger)
// and what can be found again from the file's bytes is not kept.
struct Field {
    const std::string *name = nullptr;  // UTF-8, in its File's texts
    const std::string *value = nullptr; // UTF-8, as edited, in its File's texts
    std::uint32_t valueBegin = 0, valueEnd = 0; // its value's token in the file
    std::uint32_t formBegin = 0, formEnd = 0;   // its whole (property ...) list
    bool inFile = false;
    bool removed = false;
    bool edited = false; // value set by an edit, maybe back to the file's text
    Span valueToken() const { return {valueBegin, valueEnd}; }
    Span form() const { return {formBegin, formEnd}; }
};

// A design variant's changes to one instance (KiCad 10). `inBom` is as
// meant, whatever the file's version stored; -1 where the variant keeps the
// base design's.
struct VariantOverride {
    std::string name; // UTF-8
    int dnp = -1;
    int inBom = -1;
    std::vector<std::pair<std::string, std::string>> fields; // name, value (UTF-8)
};

// One instance entry: KiCad 7+ inside the symbol, KiCad 6 in the root's
// symbol_instances (a RootInstance).
struct Instance {
    const std::string *path = nullptr; // in its File's texts
    std::string reference;
    int unit = 0;
    std::vector<VariantOverride> variants;
    const VariantOverride *variant(const std::string &name) const;
};

// KiCad 6's entry, with the value and footprint of the instance.
struct RootInstance : Instance {
    bool hasValue = false;
    bool hasFootprint = false;
    std::string value, fileValue, footprint, fileFootprint;
    Span valueToken, footprintToken;
};

// A hidden field's form, cloned for additions: where it stands in its
// file's bytes and where its name, value and id stand in it.
struct Template {
    Span form;
    Span name, value, id;
    bool found() const { return form.end > form.begin; }
};

struct Symbol {
    const std::string *libId = nullptr; // in its File's texts
    std::uint32_t uuidAt = 0, uuidSize = 0; // in its File's uuids
    int unit = 1;
    bool inBom = true;
    std::uint32_t fieldBegin = 0, fieldCount = 0;       // in its File's fields
    std::uint32_t instanceBegin = 0, instanceCount = 0; // in its File's instances
    std::size_t insertAt = 0; // before the closing parenthesis: where fields go when none stays
    std::string indent;       // of its fields
    int maxId = -1;           // KiCad 6/7 field ids
    std::uint32_t atBegin = 0, atEnd = 0; // the words of its (at ...) list, read when a field is added
    std::size_t begin = 0;          // where the symbol's list begins (lineOf gives its line)
    std::vector<std::size_t> users; // components it is a unit of, once an edit asked
};

struct SheetRef {
    std::string uuid;
    std::string file; // as written, relative to the file naming it
    bool inBom = true;
    int line = 0;
    std::vector<Instance> instances; // by the path of the sheet holding it
};

struct File {
    std::string path;
    // Empty once let go of after reading (a design read from the disk
    // keeps none): `read` then says how many bytes were read and their
    // digest, against which the file is checked when read again.
    std::string bytes;
    struct {
        bool letGo = false;
        std::size_t size = 0;
        std::uint64_t digest = 0;
    } read;
    std::string eol;
    int version = 0;
    std::string uuid;
    std::vector<Symbol> symbols;
    std::vector<SheetRef> sheets;
    std::vector<RootInstance> rootInstances; // KiCad 6, root only
    bool haveRootInstances = false;
    // For symbols without a hidden field: the first of its symbols' hidden
    // fields, found when an addition first asks.
    mutable bool templateSought = false;
    mutable Template fileTemplate;
    int uses = 0;            // instances of the file in the hierarchy
    TitleBlock titleBlock;
    // The names and values of its fields and its instance paths, each held
    // once: a file of hundreds of symbols names a dozen fields, most of
    // them of few values, and places them at the paths of a few sheets.
    // Texts an edit no longer uses stay until the file is let go of.
    std::unordered_set<std::string> texts;
    const std::string *textOf(std::string text) { return &*texts.insert(std::move(text)).first; }
    // Its symbols' uuids one after another: each is its own, so none is
    // shared, and a text apiece would be a block of memory apiece.
    std::string uuids;
    std::string_view uuidOf(const Symbol &s) const { return std::string_view(uuids).substr(s.uuidAt, s.uuidSize); }
    // Its symbols' instance entries, each symbol's together, for the same reason.
    std::vector<Instance> instances;
    std::span<const Instance> instancesOf(const Symbol &s) const
    {
        return std::span<const Instance>(instances).subspan(s.instanceBegin, s.instanceCount);
    }
    // Its symbols' fields, each symbol's together in the file's order. A
    // field added to a symbol whose fields have no room after them moves
    // them to the end first; the room they leave is not used again.
    std::vector<Field> fields;
    std::span<Field> fieldsOf(const Symbol &s) { return std::span<Field>(fields).subspan(s.fieldBegin, s.fieldCount); }
    std::span<const Field> fieldsOf(const Symbol &s) const
    {
        return std::span<const Field>(fields).subspan(s.fieldBegin, s.fieldCount);
    }
    void addField(Symbol &s, const Field &field);
    void eraseField(Symbol &s, std::size_t k);
};

// The line a symbol of f begins on, for messages: found when asked, since
// a file of thousands of symbols rarely needs one.
int lineOf(const File &f, const Symbol &s);

// The lists of a schematic the reader keeps whole, never reading inside.
const sexpr::Keywords &unreadLists();

// Whether bytes are a KiCad schematic (ignoring a byte-order mark and blanks).
bool recognises(std::string_view bytes);

// Reads f.bytes into the rest of f; false with *error naming `name` and the
// line when the file is no schematic this reader takes. A reader of many
// files passes one `scratch` tree for all: the room for a file's elements,
// about three times its size, is then taken once instead of being mapped
// and faulted in afresh for each file.
bool parseFile(File &f, const std::string &name, std::string *error, sexpr::Tree *scratch = nullptr);

// The form a field added to s copies: one of s's own hidden fields, else
// the first hidden field of f's symbols; not found() when f has none. Read
// again from the file's text: ask once for all the fields added to s.
Template addedFieldForm(const File &f, const Symbol &s);

// A hidden field in the layout of the file: a copy of `form`
// (addedFieldForm) with name, value (and id) replaced; without one, the
// form KiCad writes for the file's version.
std::string newField(const File &f, const Symbol &s, const Template &form, const std::string &name,
                     const std::string &value, int id);

// The text a field of f holds in f's bytes, as its value was read.
std::string fileValue(const File &f, const Field &field);

// Whether a lone "~" in the file's field texts stands for an empty text (it
// does before format 20250318); such a file cannot hold the text "~" itself.
bool tildeMeansEmpty(const File &f);

// The fields every KiCad symbol has, never deleted.
bool isKicadOwnField(std::string_view name);

} // namespace perechen::design::kicad
