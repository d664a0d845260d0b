#include "spreadsheet/cellformat.h"

#include "spreadsheet/sheeterror.h"

#include <QHashFunctions>

#include <string>

namespace perechen {

QRgb paletteColor(int colorIndex)
{
    // The spreadsheet's default palette, indexes 1 to 56.
    static constexpr QRgb kPalette[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
    };
    if (colorIndex == 0 || colorIndex == -4105)
        return kAutomaticColor;
    if (colorIndex < 1 || colorIndex > 56)
        throw SheetError("colour index " + std::to_string(colorIndex) + " is not in the palette");
    return 0xFF000000u | kPalette[colorIndex - 1];
}

size_t qHash(const CellFormat &f, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, f.numberFormat);
    seed = combine(seed, int(f.hAlign) | int(f.vAlign) << 4 | (f.wrap ? 1 : 0) << 8
                             | (f.shrinkToFit ? 1 : 0) << 9 | (f.font.bold ? 1 : 0) << 10
                             | (f.font.italic ? 1 : 0) << 11 | (f.font.underline ? 1 : 0) << 12);
    seed = combine(seed, f.orientation);
    seed = combine(seed, f.font.name);
    seed = combine(seed, f.font.size);
    seed = combine(seed, f.font.color);
    seed = combine(seed, f.fill);
    seed = combine(seed, int(f.borders.left) | int(f.borders.top) << 2 | int(f.borders.right) << 4
                             | int(f.borders.bottom) << 6);
    return seed;
}

} // namespace perechen
