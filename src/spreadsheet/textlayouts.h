#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>

#include <map>
#include <vector>

class QPainter;

namespace perechen {

// Texts laid out once each and drawn again from their layout: a list
// repeats its names, and every page repeats its frame's captions, while
// shaping a text is most of what drawing it costs. A text is laid out as
// QPainter::drawText(rect, flags | Qt::TextDontClip, text) lays it out
// (lines a leading apart, each aligned in the rectangle) and drawn as the
// glyphs that layout placed, so that it prints where drawText prints it;
// drawText itself stays the reference (the tests hold the two to the same
// pixels) and draws what this does not lay out: underlined texts.
//
// Fonts are told apart by a number the caller gives each (their own
// description is slow to compare); one cache serves one paint device.
class TextLayouts {
public:
    // True when `text` in `font` (numbered `fontId`) stays inside `r`.
    bool fits(const QPainter &p, const QFont &font, int fontId, const QRectF &r, const QString &text);

    // Draws `text` into `r` in the painter's font, numbered `fontId`, as
    // drawText(r, flags, text) with Qt::TextDontClip among the flags does.
    void draw(QPainter &p, int fontId, const QRectF &r, int flags, const QString &text);

private:
    struct Key {
        QString text;
        int font;
        double width; // of a wrapped text's rectangle; -1 for one that does not wrap
        Qt::LayoutDirection direction;
        bool operator<(const Key &o) const;
    };
    struct Line {
        QList<QGlyphRun> runs; // placed from the layout's origin
        double advance;
    };
    struct LaidOut {
        std::vector<Line> lines;
        double height;
    };

    const LaidOut &laidOut(const QPainter &p, const QFont &font, int fontId, double wrapWidth, const QString &text);
    static LaidOut layOut(const QPainter &p, const QFont &font, double wrapWidth, const QString &text);

    // The alignment and the colour are no part of the key: neither changes a layout.
    std::map<Key, LaidOut> mLaidOut;
};

} // namespace perechen
