#include "fuzzentries.h"

#include "design/kicad/kicadfile.h"
#include "design/kicad/kicadschematic.h"
#include "design/pcad/pcadschematic.h"
#include "design/sexpr/sexpr.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace perechen::design;

namespace perechen::fuzz {

namespace {

void check(bool ok, const char *what)
{
    fuzz::check(ok, "design reader", what);
}

// The decisions of the edits, drawn from the input itself so a run repeats.
class Draw {
public:
    explicit Draw(const std::string &bytes)
    {
        for (const char c : bytes)
            mState = (mState ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    std::size_t below(std::size_t n)
    {
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        return n == 0 ? 0 : static_cast<std::size_t>((mState >> 33) % n);
    }

private:
    std::uint64_t mState = 14695981039346656037ull;
};

struct Expected {
    std::string name;
    std::string value;
};

struct ExpectedComponent {
    std::string refDes;
    std::vector<Expected> attributes;
    std::vector<Expected> gates;
};

template <typename Design>
std::vector<ExpectedComponent> contentOf(const Design &design)
{
    std::vector<ExpectedComponent> out;
    for (const auto &c : design.components()) {
        ExpectedComponent e{c.refDes, {}, {}};
        for (const auto &a : c.attributes)
            e.attributes.push_back({a.name, a.value});
        for (const auto &a : c.gateAttributes)
            e.gates.push_back({a.name, a.value});
        out.push_back(std::move(e));
    }
    return out;
}

bool same(const std::vector<Expected> &l, const std::vector<Expected> &r)
{
    if (l.size() != r.size())
        return false;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].name != r[i].name || l[i].value != r[i].value)
            return false;
    }
    return true;
}

// Any reader with the shape of PcadSchematic: parse, render, the three edits.
template <typename Design>
void checkReader(const std::string &bytes)
{
    std::string error;
    auto design = Design::parse(bytes, "fuzz.sch", &error);
    if (!design) {
        check(!error.empty(), "a refusal without a message");
        return;
    }
    check(design->render() == bytes, "an unchanged design renders other bytes");

    Draw draw(bytes);
    std::vector<ExpectedComponent> expected = contentOf(*design);
    const std::size_t edits = draw.below(8) + 1;
    for (std::size_t n = 0; n < edits && !expected.empty(); ++n) {
        ExpectedComponent &c = expected[draw.below(expected.size())];
        // Edits go by the designator as the program gives it: trimmed.
        const std::string refDes(designatorKey(c.refDes));
        const std::string value = "v" + std::to_string(n) + (draw.below(2) != 0 ? " \"q\"\\\r\n" : "");
        const std::size_t kind = draw.below(4);
        // The probe's sequence: the component's last attribute deleted, then
        // one added in the same session.
        if (kind == 3 && !c.attributes.empty()) {
            const std::size_t i = c.attributes.size() - 1;
            const std::string name = c.attributes[i].name;
            check(design->deleteAttribute(refDes, i, name) == EditResult::Ok, "a delete answered wrongly");
            c.attributes.pop_back();
            std::erase_if(c.gates, [&](const Expected &g) { return g.name == name; });
        }
        switch (kind) {
        case 0: {
            if (c.attributes.empty())
                break;
            const std::size_t i = draw.below(c.attributes.size());
            const EditResult r = design->modifyAttribute(refDes, i, c.attributes[i].name, value);
            // A file may hold an attribute without a name; no edit names it.
            const EditResult wanted = c.attributes[i].name.empty() ? EditResult::BadName
                                      : c.attributes[i].value.size() > kRecordValueBytes && c.attributes[i].value != value
                                          ? EditResult::ValueTooLong
                                          : EditResult::Ok;
            check(r == wanted, "a modify answered wrongly");
            if (r != EditResult::Ok)
                break;
            for (Expected &g : c.gates) {
                if (g.name == c.attributes[i].name && !g.value.empty())
                    g.value = value;
            }
            c.attributes[i].value = value;
            break;
        }
        case 1:
        case 3: {
            const std::string name = "Fuzz" + std::to_string(n);
            const bool taken = std::any_of(c.attributes.begin(), c.attributes.end(),
                                           [&](const Expected &e) { return e.name == name; });
            const EditResult r = design->addAttribute(refDes, name, value);
            check(r == (taken ? EditResult::Duplicate : EditResult::Ok), "an add answered wrongly");
            if (!taken)
                c.attributes.push_back({name, value});
            break;
        }
        default: {
            if (c.attributes.empty())
                break;
            const std::size_t i = draw.below(c.attributes.size());
            const std::string name = c.attributes[i].name;
            check(design->deleteAttribute(refDes, i, name) == EditResult::Ok, "a delete answered wrongly");
            c.attributes.erase(c.attributes.begin() + static_cast<std::ptrdiff_t>(i));
            std::erase_if(c.gates, [&](const Expected &g) { return g.name == name; });
            break;
        }
        }
    }
    const std::string rendered = design->render();
    auto again = Design::parse(rendered, "fuzz.sch", &error);
    check(again != nullptr, "an edited design cannot be read again");
    const std::vector<ExpectedComponent> read = contentOf(*again);
    check(read.size() == expected.size(), "an edit changed the number of components");
    for (std::size_t i = 0; i < read.size(); ++i) {
        check(read[i].refDes == expected[i].refDes, "an edit changed a designator");
        check(same(read[i].attributes, expected[i].attributes), "an edit changed attributes it did not name");
        check(same(read[i].gates, expected[i].gates), "an edit changed gate attributes it did not name");
    }
    check(design->sameContent(*again), "the save's own check disagrees with the edits");
}

// What the connector would show of a design: every component with its
// attributes, and whether each value is held.
struct Shown {
    std::string refDes;
    std::vector<Expected> attributes;
    std::vector<bool> held;
    bool operator==(const Shown &) const = default;
};

bool operator==(const Expected &l, const Expected &r)
{
    return l.name == r.name && l.value == r.value;
}

std::vector<Shown> shownOf(const Design &design)
{
    std::vector<Shown> out;
    for (std::size_t c = 0; c < design.componentCount(); ++c) {
        Shown s{design.refDes(c), {}, {}};
        for (std::size_t a = 0; a < design.attributeCount(c); ++a) {
            s.attributes.push_back({design.attributeName(c, a), design.attributeValue(c, a)});
            s.held.push_back(design.attributeValueHeld(c, a));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// The KiCad reader on the bytes as a root schematic without sheet files (a
// sheet it names cannot be read): an unchanged design renders its bytes, and
// what the edits leave is what the rendered file reads back.
void checkKicad(const std::string &bytes)
{
    const std::string root = "fuzz.kicad_sch";
    const auto only = [&](const std::string &text) {
        return [text, root](const std::string &path, std::string &out, std::string *why) {
            if (path != root) {
                *why = "cannot open " + path + ": no such file";
                return false;
            }
            out = text;
            return true;
        };
    };
    // Lists kept whole are checked as strictly as read ones.
    sexpr::Tree whole, kept;
    check(whole.parse(bytes, root, nullptr) == kept.parse(bytes, root, nullptr, &kicad::unreadLists()),
          "lists kept whole change what the reader takes");
    std::string error;
    auto design = KicadSchematic::load(root, only(bytes), &error);
    if (!design) {
        check(!error.empty(), "a refusal without a message");
        return;
    }
    check(design->render(root) == bytes, "an unchanged design renders other bytes");
    for (std::size_t c = 0; c < design->componentCount(); ++c) {
        check(design->refDes(c).size() <= kRecordRefDesBytes, "a designator longer than its record field");
        check(design->hasComponent(std::string(designatorKey(design->refDes(c)))), "a component not found by its designator");
    }

    Draw draw(bytes);
    const std::size_t edits = draw.below(8) + 1;
    for (std::size_t n = 0; n < edits && design->componentCount() > 0; ++n) {
        const std::size_t c = draw.below(design->componentCount());
        const std::string refDes(designatorKey(design->refDes(c)));
        const std::string value = "v" + std::to_string(n) + (draw.below(2) != 0 ? " \"q\"\\\r\n" : "");
        std::size_t count = design->attributeCount(c);
        const std::size_t kind = draw.below(4);
        // The probe's sequence: the symbol's last field that may go deleted,
        // then a field added and Type written (which makes a field where
        // Type is derived) in the same session.
        if (kind == 3) {
            for (std::size_t i = count; i-- > 0;) {
                if (design->deleteAttribute(refDes, i, design->attributeName(c, i)) == EditResult::Ok)
                    break;
            }
            count = design->attributeCount(c);
            for (std::size_t i = 0; i < count; ++i) {
                if (design->attributeName(c, i) != "Type")
                    continue;
                // A derived Type stands for no text of the file: it is
                // written whatever it shows.
                const bool fits = design->attributeDerived(c, i)
                                  || (design->attributeValueHeld(c, i)
                                      && design->attributeValue(c, i).size() <= kRecordValueBytes);
                const EditResult r = design->modifyAttribute(refDes, i, "Type", value);
                check(fits ? r == EditResult::Ok : r != EditResult::Ok, "writing Type answered wrongly");
                break;
            }
            count = design->attributeCount(c);
        }
        switch (kind) {
        case 0: {
            if (count == 0)
                break;
            const std::size_t i = draw.below(count);
            const std::string name = design->attributeName(c, i);
            // A derived attribute stands for no text of the file: nothing
            // is written over, whatever it shows.
            const bool derived = design->attributeDerived(c, i);
            const bool held = derived || design->attributeValueHeld(c, i);
            const bool tooLong = !derived && design->attributeValue(c, i).size() > kRecordValueBytes;
            const EditResult r = design->modifyAttribute(refDes, i, name, value);
            // No edit names an attribute without a name; a text the record
            // shows only in part or in its stand-in form is never written over.
            if (name.empty())
                check(r == EditResult::BadName, "an attribute without a name was edited");
            else if (!held)
                check(r == EditResult::BadValue, "a text Windows-1251 cannot hold was written over");
            else if (tooLong)
                check(r == EditResult::ValueTooLong, "a value longer than its record field was written over");
            else
                check(r == EditResult::Ok || r == EditResult::BadName, "a modify answered wrongly");
            if (r == EditResult::Ok) {
                bool shown = false;
                for (std::size_t a = 0; a < design->attributeCount(c); ++a)
                    shown = shown || (design->attributeName(c, a) == name && design->attributeValue(c, a) == value);
                check(shown, "a modify answered Ok without the value");
            }
            break;
        }
        case 1:
        case 3: {
            const std::string name = "Fuzz" + std::to_string(n);
            bool taken = false;
            for (std::size_t a = 0; a < count; ++a)
                taken = taken || design->attributeName(c, a) == name;
            const EditResult r = design->addAttribute(refDes, name, value);
            check(r == (taken ? EditResult::Duplicate : EditResult::Ok), "an add answered wrongly");
            break;
        }
        default: {
            if (count == 0)
                break;
            const std::size_t i = draw.below(count);
            const EditResult r = design->deleteAttribute(refDes, i, design->attributeName(c, i));
            check(r == EditResult::Ok || r == EditResult::BadName || r == EditResult::BadValue
                      || r == EditResult::NoAttribute,
                  "a delete answered wrongly");
            break;
        }
        }
    }
    const std::vector<Shown> edited = shownOf(*design);
    const std::string rendered = design->render(root);
    auto again = KicadSchematic::load(root, only(rendered), &error);
    check(again != nullptr, "an edited design cannot be read again");
    check(shownOf(*again) == edited, "an edited design reads back other than edited");
}

} // namespace

int designReader(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    // Every design format's reader is run on the same bytes.
    checkReader<design::PcadSchematic>(bytes);
    checkKicad(bytes);
    return 0;
}

} // namespace perechen::fuzz
