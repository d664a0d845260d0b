#pragma once

#include "spreadsheet/worksheet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace perechen {

// Where the rows and columns of a sheet fall on printed pages.
struct PageLayout {
    struct Page {
        int firstRow = 1;
        int lastRow = 1;
        int firstColumn = 1;
        int lastColumn = 1;
    };
    std::vector<Page> pages; // row bands first, each cut into column bands
    double scale = 1.0;      // the page set-up's zoom
    QPageLayout pageLayout;  // paper, orientation and margins of the page set-up
};

// Column widths in character units become pixels as the spreadsheet converts
// them, at a maximum digit width of 7 pixels (Calibri 11, the workbook's
// normal font) and 5 pixels of padding; pixels are 3/4 of a point.
double columnWidthPoints(double characterWidth);

// The screen font family standing in for a sheet's font name: "Arial",
// "Arial Cyr" and "MS Sans Serif" become the metric-compatible "Liberation Sans".
QString screenFontFamily(const QString &name);

// Lays the print area (or the used part of the sheet) out on pages of the page
// set-up: rows go on a page while they fit its printable height at the zoom,
// and a manual break starts a new page. Nothing is scaled to fit: what is
// drawn at its true size prints at its true size. Painting needs a
// QGuiApplication.
PageLayout layoutPages(const Worksheet &sheet);

// Paints one page in points, with (0, 0) the paper's top left corner.
void paintPage(QPainter &painter, const Worksheet &sheet, const PageLayout &layout, int page);

// Paints every page onto a printer or PDF writer, setting its page layout.
void paintSheet(const Worksheet &sheet, QPagedPaintDevice &device);

// Writes the sheet's pages as a PDF file titled `title` (the sheet's name when
// empty); throws ExportError when it cannot.
void writePdf(const Worksheet &sheet, const QString &path, const QString &title = {});

// Measures one-line texts as the pages paint them in one font, so that a
// text that will be cut off at the edge of its box can be told before
// printing. Needs a QGuiApplication.
class PaintedTextMeasure {
public:
    explicit PaintedTextMeasure(const Font &font);
    // The width of `text` in points.
    double width(const QString &text) const;
    // True when `text` certainly fits into `room` points, told without
    // shaping the text: most texts of a list are far from their box's edge.
    // False says nothing; width() then decides.
    bool surelyFits(const QString &text, double room) const;
    // The room a box of `boxWidth` points leaves for its text.
    static double room(double boxWidth);
    // The height of the font's capital letters, and of a line, in points.
    double capHeight() const;
    double lineSpacing() const;

private:
    QImage mDevice; // the resolution the PDF pages are painted at
    QFont mFont;
    QFontMetricsF mMetrics;
    mutable std::vector<double> mAdvances; // of the characters below U+0500, -1 until measured
};

} // namespace perechen
