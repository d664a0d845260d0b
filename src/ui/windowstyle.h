#pragma once

#include <QColor>
#include <QFont>

namespace perechen {

// The windows lay their boxes out in pixels (15 twips each, docs/glossary.md); Qt scales those
// with the screen's device pixel ratio. Their fonts follow the same rule:
// sized in pixels as the points come out at 96 pixels per inch, so that a
// text and its box grow together and a changed font resolution alone
// (QT_FONT_DPI, a desktop's text scaling) cannot push a text out of its box.
QFont WindowFont(double points, bool bold = false);

// The grey of captions and of locked texts, in the main window and on the
// title-block panel alike: the disabled-text grey of most styles is too pale
// to read on white, this one keeps a contrast of more than 5 : 1.
QColor GreyText();

} // namespace perechen
