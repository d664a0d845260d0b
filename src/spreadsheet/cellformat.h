#pragma once

#include <QRgb>
#include <QString>

#include <cstdint>

namespace perechen {

// Colours are QRgb; kAutomaticColor (fully transparent) is the spreadsheet's
// "automatic" colour, which shows as black text and black lines.
inline constexpr QRgb kAutomaticColor = 0x00000000u;
inline constexpr QRgb kBlack = 0xFF000000u;
inline constexpr QRgb kWhite = 0xFFFFFFFFu;

// The colour of an entry of the spreadsheet's default 56-colour palette
// (1 black, 2 white, 3 red, ...); 0 and -4105 (automatic) give kAutomaticColor,
// other indexes outside the palette throw SheetError.
QRgb paletteColor(int colorIndex);

enum class HAlign : std::uint8_t { General, Left, Center, Right };
enum class VAlign : std::uint8_t { Bottom, Center, Top };

// Line kinds of a cell edge: continuous at the default thin weight, continuous
// at hairline weight, none, or continuous at the medium weight (the drawing
// sheet's solid main line). Lines always have the automatic colour.
enum class LineStyle : std::uint8_t { None, Thin, Hair, Medium };

// The edges of a range, numbered like the spreadsheet's Borders collection
// (xlEdgeLeft 7 ... xlInsideHorizontal 12).
enum class BorderEdge : std::uint8_t {
    Left = 7,
    Top = 8,
    Bottom = 9,
    Right = 10,
    InsideVertical = 11,
    InsideHorizontal = 12,
};

struct Font {
    QString name = QStringLiteral("Calibri");
    double size = 11; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QRgb color = kAutomaticColor;

    friend bool operator==(const Font &, const Font &) = default;
};

struct Borders {
    LineStyle left = LineStyle::None;
    LineStyle top = LineStyle::None;
    LineStyle right = LineStyle::None;
    LineStyle bottom = LineStyle::None;

    friend bool operator==(const Borders &, const Borders &) = default;
};

// Everything a cell shows besides its value. Formats are interned per sheet:
// cells with equal formats share one entry.
struct CellFormat {
    QString numberFormat = QStringLiteral("General"); // "General" or "0" style codes
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    int orientation = 0; // degrees, 0 or 90 (text turned to read upwards)
    bool wrap = false;
    bool shrinkToFit = false;
    Font font;
    QRgb fill = kAutomaticColor; // kAutomaticColor: no fill
    Borders borders;

    friend bool operator==(const CellFormat &, const CellFormat &) = default;
};

size_t qHash(const CellFormat &format, size_t seed = 0) noexcept;

} // namespace perechen
