#include "spreadsheet/textlayouts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace perechen {

namespace {

// A line drawn by QTextLine::draw starts at its position in the text
// engine's fixed point, 64ths of a unit; a glyph run is placed exactly.
double toFixedPoint(double x)
{
    return std::trunc(x * 64) / 64;
}

} // namespace

bool TextLayouts::Key::operator<(const Key &o) const
{
    return std::tie(text, font, width, direction) < std::tie(o.text, o.font, o.width, o.direction);
}

bool TextLayouts::fits(const QPainter &p, const QFont &font, int fontId, const QRectF &r, const QString &text)
{
    if (text.isEmpty())
        return true;
    const LaidOut &l = laidOut(p, font, fontId, -1, text);
    return l.height <= r.height()
        && std::all_of(l.lines.begin(), l.lines.end(), [&](const Line &line) { return line.advance <= r.width(); });
}

void TextLayouts::draw(QPainter &p, int fontId, const QRectF &r, int flags, const QString &text)
{
    const QFont &font = p.font();
    // Underlines and the like are drawn by drawText's own decorations.
    if (font.underline() || font.overline() || font.strikeOut() || text.isEmpty()) {
        p.drawText(r, flags, text);
        return;
    }
    const LaidOut &l = laidOut(p, font, fontId, (flags & Qt::TextWordWrap) != 0 ? r.width() : -1, text);
    double yoff = 0;
    if (flags & Qt::AlignBottom) {
        yoff = r.height() - l.height;
    } else if (flags & Qt::AlignVCenter) {
        yoff = (r.height() - l.height) / 2;
    }
    for (const Line &line : l.lines) {
        double xoff = 0;
        if (flags & Qt::AlignRight)
            xoff = r.width() - line.advance;
        else if (flags & Qt::AlignHCenter)
            xoff = (r.width() - line.advance) / 2;
        const QPointF origin(toFixedPoint(r.x() + xoff), toFixedPoint(r.y() + yoff));
        for (const QGlyphRun &run : line.runs)
            p.drawGlyphRun(origin, run);
    }
}

const TextLayouts::LaidOut &TextLayouts::laidOut(const QPainter &p, const QFont &font, int fontId, double wrapWidth,
                                                  const QString &text)
{
    const Key key{text, fontId, wrapWidth, p.layoutDirection()};
    auto it = mLaidOut.find(key);
    if (it == mLaidOut.end())
        it = mLaidOut.emplace(key, layOut(p, font, wrapWidth, text)).first;
    return it->second;
}

TextLayouts::LaidOut TextLayouts::layOut(const QPainter &p, const QFont &font, double wrapWidth, const QString &text)
{
    const bool wrap = wrapWidth >= 0;
    QString laid = text;
    // A line feed breaks the line, a carriage return is a blank.
    for (QChar &c : laid) {
        if (c == u'\r')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    QTextLayout layout(laid, font, p.device());
    QTextOption option;
    option.setTextDirection(p.layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    if (!wrap)
        option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // A line that does not wrap is as long as it needs.
    constexpr double kUnbounded = 0x01000000;
    const double lineWidth = wrap ? wrapWidth : kUnbounded;
    const double leading = QFontMetricsF(layout.font(), p.device()).leading();
    LaidOut out{{}, -leading};
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        out.height += leading;
        // Lines start on whole units, and a line is as high as its ascent
        // and descent unrounded: what drawText does.
        out.height = std::ceil(out.height);
        line.setPosition(QPointF(0, out.height));
        out.height += line.ascent() + line.descent();
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        out.lines.push_back({line.glyphRuns(), line.horizontalAdvance()});
    }
    return out;
}

} // namespace perechen
