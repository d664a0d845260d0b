#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What a KiCad design keeps to show its fields in the connector's records:
// the Windows-1251 texts the views point to, the fields' names, and the
// caches that spare converting the same text again while the views are
// first built. Each kept by a class named for it, with its sizes here.

namespace perechen::design::kicad {

// Sizes a design's views are built with.
namespace view_sizes {
// Room for a view of a dozen attributes a component, most designs' most.
constexpr std::size_t kAttributesPerComponent = 12;
// The field texts whose conversion is remembered while the views are first
// built: a file holds each text once, so the same few values come back at
// the same addresses symbol after symbol.
constexpr std::size_t kRecentConversions = 1024;
} // namespace view_sizes

// The Windows-1251 texts the views show that are not a field's own text
// (converted values, names, derived texts), each held once at an address
// that stays.
class ShownTexts {
public:
    // The text held; `text` is Windows-1251.
    const std::string *hold(std::string text) { return &*mTexts.insert(std::move(text)).first; }

    // What a view shows for a UTF-8 text: the text itself when it is ASCII,
    // else its Windows-1251 form held here; *lossy set as toCp1251 sets it.
    const std::string *shown(const std::string &utf8, bool *lossy);

    // While the views are first built, conversions are remembered by the
    // address of the text converted (no text changes meanwhile).
    void rememberConversions(bool on);

private:
    struct Conversion {
        const std::string *utf8 = nullptr;
        const std::string *shown = nullptr;
        bool lossy = false;
    };
    static_assert(std::has_single_bit(view_sizes::kRecentConversions));
    // The address hashed to the top bits that index the slots.
    static constexpr int kSlotShift = 64 - std::countr_zero(view_sizes::kRecentConversions);

    std::unordered_set<std::string> mTexts;
    std::vector<Conversion> mRecent; // empty: nothing remembered
};

// A text derived for a field a symbol lacks (a Type from its footprint, a
// Title from its library symbol or its designator's class), held in
// ShownTexts; `shown` null where nothing is derived.
struct DerivedText {
    const std::string *shown = nullptr;
    bool lossy = false;
};

// The derived texts made while the views are first built, by what they are
// made from: a design repeats a few footprints and library symbols.
class DerivedTexts {
public:
    enum class From { Footprint, LibrarySymbol, DesignatorClass };

    // The text `make` gives for `key`, made once while keeping.
    template <typename Make>
    DerivedText get(From from, const void *key, const Make &make)
    {
        if (!mKeeping)
            return make();
        auto &cache = mMade[static_cast<std::size_t>(from)];
        if (const auto it = cache.find(key); it != cache.end())
            return it->second;
        return cache.emplace(key, make()).first->second;
    }

    // Keeping starts and ends with the views' first building.
    void keep(bool on);

private:
    bool mKeeping = false;
    std::unordered_map<const void *, DerivedText> mMade[3];
};

// The views' field names, each once (Windows-1251, held in ShownTexts), by
// the number a view keeps.
class FieldNames {
public:
    // The number of a name held in ShownTexts.
    std::uint32_t index(const std::string *shown);
    const std::string &operator[](std::uint32_t i) const { return *mNames[i]; }

private:
    std::vector<const std::string *> mNames;
    std::unordered_map<const std::string *, std::uint32_t> mIndex;
};

} // namespace perechen::design::kicad
