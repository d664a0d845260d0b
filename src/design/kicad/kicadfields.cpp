#include "design/kicad/kicadfile.h"

#include "design/edits.h"
#include "design/kicad/kicadfileparts.h"
#include "design/textlayout.h"

#include <cstdio>
#include <cstdlib>

// Writing a KiCad file's fields: a field added after a symbol's own, in the
// form of one of its hidden fields, or of the file's version.

namespace perechen::design::kicad {

using sexpr::Atom;

void File::addField(Symbol &s, const Field &field)
{
    if (s.fieldBegin + s.fieldCount != fields.size()) {
        fields.reserve(fields.size() + s.fieldCount + 1);
        const std::size_t from = s.fieldBegin;
        s.fieldBegin = static_cast<std::uint32_t>(fields.size());
        for (std::size_t k = 0; k < s.fieldCount; ++k)
            fields.push_back(fields[from + k]);
    }
    fields.push_back(field);
    ++s.fieldCount;
}

void File::eraseField(Symbol &s, std::size_t k)
{
    const auto begin = fields.begin() + s.fieldBegin;
    std::move(begin + static_cast<std::ptrdiff_t>(k) + 1, begin + s.fieldCount, begin + static_cast<std::ptrdiff_t>(k));
    --s.fieldCount;
}

Template addedFieldForm(const File &f, const Symbol &s)
{
    if (std::optional<Template> own = hiddenFieldOf(f, s))
        return *own;
    if (!f.templateSought) {
        for (const Symbol &other : f.symbols) {
            if (&other == &s)
                continue;
            if (std::optional<Template> t = hiddenFieldOf(f, other)) {
                f.fileTemplate = *t;
                break;
            }
        }
        f.templateSought = true;
    }
    return f.fileTemplate;
}

std::string newField(const File &f, const Symbol &s, const Template &t, const std::string &name,
                     const std::string &value, int id)
{
    if (t.found()) {
        std::vector<SpanEdit> cuts = {{t.name, quoteEscaped(name)}, {t.value, quoteEscaped(value)}};
        if (t.id.end > 0)
            cuts.push_back({t.id, std::to_string(id)});
        std::string out;
        // The template's own spans, read from one list: they never overlap.
        applySpanEdits(std::string_view(f.bytes).substr(t.form.begin, t.form.end - t.form.begin), std::move(cuts),
                       out);
        return out;
    }
    // Where the symbol stands, read from its own (at ...) list.
    double x = 0, y = 0;
    if (const auto [wx, wy] = wordsOf<2>(std::string_view(f.bytes).substr(s.atBegin, s.atEnd - s.atBegin));
        !wy.empty()) {
        x = std::strtod(std::string(wx).c_str(), nullptr);
        y = std::strtod(std::string(wy).c_str(), nullptr);
    }
    char at[64];
    std::snprintf(at, sizeof at, "(at %g %g 0)", x, y);
    // KiCad 8 dropped field ids and writes flags as (flag yes).
    if (f.version >= kFieldIdsDropped)
        return "(property " + quoteEscaped(name) + " " + quoteEscaped(value) + " " + at
               + " (effects (font (size 1.27 1.27)) (hide yes)))";
    return "(property " + quoteEscaped(name) + " " + quoteEscaped(value) + " (id " + std::to_string(id) + ") " + at
           + " (effects (font (size 1.27 1.27)) hide))";
}

std::string fileValue(const File &f, const Field &field)
{
    const std::string_view raw = std::string_view(f.bytes).substr(field.valueBegin, field.valueEnd - field.valueBegin);
    return fieldText(Atom{raw, field.valueToken(), !raw.empty() && raw.front() == '"'}, f.version);
}

bool tildeMeansEmpty(const File &f)
{
    return f.version < kTildeLiteralVersion;
}

bool isKicadOwnField(std::string_view name)
{
    return name == "Reference" || name == "Value" || name == "Footprint" || name == "Datasheet"
           || name == "Description";
}

} // namespace perechen::design::kicad
