#pragma once

// What reading a KiCad schematic file (kicadfile.cpp) and writing its fields
// (kicadfields.cpp) share; private to the KiCad room.

#include "design/kicad/kicadfile.h"
#include "design/sexpr/sexpr.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace perechen::design::kicad {

// KiCad 8's format, the first without field ids.
constexpr int kFieldIdsDropped = 20231120;

// Before this format a lone "~" stood for an empty text; from it on "~" is
// the text itself.
constexpr int kTildeLiteralVersion = 20250318;

// The first n words of a list's text (no list nor text among them).
template <std::size_t n>
inline std::array<std::string_view, n> wordsOf(std::string_view body)
{
    std::array<std::string_view, n> out{};
    std::size_t i = 0;
    for (std::string_view &word : out) {
        while (i < body.size() && sexpr::isBlank(body[i]))
            ++i;
        const std::size_t begin = i;
        while (i < body.size() && !sexpr::isBlank(body[i]))
            ++i;
        word = body.substr(begin, i - begin);
    }
    return out;
}

// A field's text as its file writes it, the lone "~" of older formats empty.
std::string fieldText(const sexpr::Atom &token, int version);

// The first hidden field with a name among a symbol's own: read again from
// the symbol's text, since only an addition asks (the design's reading
// keeps the fields' effects whole).
std::optional<Template> hiddenFieldOf(const File &f, const Symbol &s);

} // namespace perechen::design::kicad
