#include "design/kicad/viewtexts.h"

#include "design/textcodec.h"

namespace perechen::design::kicad {

const std::string *ShownTexts::shown(const std::string &utf8, bool *lossy)
{
    unsigned char high = 0;
    for (const char ch : utf8)
        high |= static_cast<unsigned char>(ch);
    if (high < 0x80) {
        *lossy = false;
        return &utf8;
    }
    if (mRecent.empty())
        return hold(toCp1251(utf8, lossy));
    const auto slot = (reinterpret_cast<std::uintptr_t>(&utf8) * 0x9E3779B97F4A7C15ull) >> kSlotShift;
    Conversion &seen = mRecent[slot];
    if (seen.utf8 != &utf8) {
        seen.utf8 = &utf8;
        seen.shown = hold(toCp1251(utf8, &seen.lossy));
    }
    *lossy = seen.lossy;
    return seen.shown;
}

void ShownTexts::rememberConversions(bool on)
{
    if (on)
        mRecent.assign(view_sizes::kRecentConversions, {});
    else
        mRecent = {};
}

void DerivedTexts::keep(bool on)
{
    mKeeping = on;
    if (!on) {
        for (auto &made : mMade)
            made = {};
    }
}

std::uint32_t FieldNames::index(const std::string *shown)
{
    const auto [it, added] = mIndex.emplace(shown, static_cast<std::uint32_t>(mNames.size()));
    if (added)
        mNames.push_back(shown);
    return it->second;
}

} // namespace perechen::design::kicad
