#include "spreadsheet/pagepainter.h"

#include "spreadsheet/textlayouts.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unistd.h>

namespace perechen {
namespace {

// Line weights in points: a hairline must stay visibly finer than a thin line;
// a medium line is the drawing sheet's main line, 0.6 mm (0.5 to 0.8 mm on a
// sheet of A4), as the spreadsheet prints its medium border.
constexpr double kMediumPen = 0.6 * 72 / 25.4;
constexpr double kThinPen = 0.75;
constexpr double kHairPen = 0.25;
// The room the spreadsheet leaves between a cell's edge and its text.
constexpr double kTextPadding = 1.5;
// The spreadsheet's smallest print scale.
constexpr double kMinScale = 0.10;

QPageSize pageSize(PaperSize paper)
{
    return QPageSize(paper == PaperSize::Letter ? QPageSize::Letter
                     : paper == PaperSize::A3   ? QPageSize::A3
                                                : QPageSize::A4);
}

// The paper in exact points: QPageSize rounds its point sizes to whole ones.
QSizeF paperPoints(const QPageLayout &layout)
{
    QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    if (layout.orientation() == QPageLayout::Landscape)
        mm.transpose();
    return mm * (72.0 / 25.4);
}

// Lengths that fall into bands of at most `room`; a hard start before the
// indexes listed in `breaks`.
std::vector<std::pair<int, int>> bands(int first, int last, double room, double scale,
                                       const std::function<double(int)> &length,
                                       const std::vector<int> &breaks)
{
    std::vector<std::pair<int, int>> out;
    int start = first;
    double used = 0;
    for (int i = first; i <= last; ++i) {
        const double l = length(i) * scale;
        const bool hardBreak = i > start && std::binary_search(breaks.begin(), breaks.end(), i);
        if (i > start && (hardBreak || used + l > room + 1e-6)) {
            out.emplace_back(start, i - 1);
            start = i;
            used = 0;
        }
        used += l;
    }
    if (last >= first)
        out.emplace_back(start, last);
    return out;
}

struct Band {
    std::vector<double> offsets; // offset of each row/column from the band's start, one more at the end
    int first = 1;
};

Band bandOffsets(int first, int last, const std::function<double(int)> &length)
{
    Band b;
    b.first = first;
    b.offsets.reserve(size_t(last - first + 2));
    double at = 0;
    for (int i = first; i <= last; ++i) {
        b.offsets.push_back(at);
        at += length(i);
    }
    b.offsets.push_back(at);
    return b;
}

// The position of a row or column relative to a band, also for indexes
// outside it (a merge reaching over the band's edge).
double offsetOf(const Band &b, int index, const std::function<double(int)> &length)
{
    const int last = b.first + int(b.offsets.size()) - 1;
    if (index >= b.first && index <= last)
        return b.offsets[size_t(index - b.first)];
    double at = 0;
    if (index < b.first) {
        for (int i = index; i < b.first; ++i)
            at -= length(i);
        return at;
    }
    at = b.offsets.back();
    for (int i = last; i < index; ++i)
        at += length(i);
    return at;
}

QFont sheetFont(const Font &f, double sizeScale, const QPaintDevice *device)
{
    QFont font(screenFontFamily(f.name));
    // Sizes are points on paper; the painter's transform already maps points
    // to the device, so the device's own resolution is taken out again.
    const double dpi = device ? device->logicalDpiY() : 72;
    font.setPointSizeF(std::max(0.5, f.size * sizeScale * 72.0 / dpi));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

QColor textColor(QRgb c)
{
    return c == kAutomaticColor ? QColor(Qt::black) : QColor::fromRgba(c);
}

// The fonts of a sheet's cells for one paint device, each made once and
// numbered for TextLayouts.
class SheetFonts {
public:
    struct Entry {
        QFont font;
        int id;
    };

    const Entry &get(const Font &font, double scale, const QPaintDevice *device)
    {
        auto it = std::find_if(mFonts.begin(), mFonts.end(),
                               [&](const auto &f) { return f.first.first == font && f.first.second == scale; });
        if (it == mFonts.end())
            it = mFonts.insert(mFonts.end(),
                               {{font, scale}, Entry{sheetFont(font, scale, device), int(mFonts.size())}});
        return it->second;
    }

private:
    // A sheet has a handful.
    std::vector<std::pair<std::pair<Font, double>, Entry>> mFonts;
};

// What painting one device learns of a sheet's texts.
struct TextCache {
    SheetFonts fonts;
    TextLayouts layouts;
};

// Draws one cell's text into its rectangle (given unturned: for turned text
// the painter has been rotated and the rectangle swapped).
// `fits`: the text is known to fit its box, and so is never shrunk.
void drawText(QPainter &p, TextCache &cache, const QRectF &box, const QString &text, const CellFormat &f,
              bool isNumber, const std::vector<SubscriptRun> &subs, bool fits)
{
    const QRectF inner = box.adjusted(kTextPadding, 0, -kTextPadding, 0);
    double sizeScale = 1.0;
    if (f.shrinkToFit && !f.wrap && !fits) {
        const double width = QFontMetricsF(cache.fonts.get(f.font, 1.0, p.device()).font, p.device()).horizontalAdvance(text);
        if (width > inner.width() && width > 0)
            sizeScale = inner.width() / width;
    }
    const SheetFonts::Entry &entry = cache.fonts.get(f.font, sizeScale, p.device());
    const QFont &font = entry.font;
    p.setFont(font);
    p.setPen(textColor(f.font.color));

    Qt::Alignment h = Qt::AlignLeft;
    if (f.hAlign == HAlign::Center)
        h = Qt::AlignHCenter;
    else if (f.hAlign == HAlign::Right || (f.hAlign == HAlign::General && isNumber))
        h = Qt::AlignRight;
    Qt::Alignment v = Qt::AlignBottom;
    if (f.vAlign == VAlign::Center)
        v = Qt::AlignVCenter;
    else if (f.vAlign == VAlign::Top)
        v = Qt::AlignTop;

    if (subs.empty()) {
        // The painter's clip decides where the text may go (see spillRect).
        cache.layouts.draw(p, entry.id, inner, int(h | v | Qt::TextDontClip | (f.wrap ? Qt::TextWordWrap : 0)), text);
        return;
    }
    // Text with subscript runs: fragment by fragment on one line.
    QFont small = sheetFont(f.font, sizeScale * 0.66, p.device());
    const QFontMetricsF fm(font, p.device());
    const QFontMetricsF sm(small, p.device());
    std::vector<bool> sub(size_t(text.size()), false);
    for (const SubscriptRun &r : subs) {
        for (int i = r.start; i < r.start + r.length && i < text.size(); ++i)
            sub[size_t(i)] = true;
    }
    double width = 0;
    for (int i = 0; i < text.size(); ++i)
        width += (sub[size_t(i)] ? sm : fm).horizontalAdvance(text.at(i));
    double x = inner.left();
    if (h & Qt::AlignHCenter)
        x = inner.center().x() - width / 2;
    else if (h & Qt::AlignRight)
        x = inner.right() - width;
    double baseline = inner.bottom() - fm.descent();
    if (v & Qt::AlignVCenter)
        baseline = inner.center().y() + (fm.ascent() - fm.descent()) / 2;
    else if (v & Qt::AlignTop)
        baseline = inner.top() + fm.ascent();
    for (int i = 0; i < text.size();) {
        int j = i;
        while (j < text.size() && sub[size_t(j)] == sub[size_t(i)])
            ++j;
        const QString piece = text.mid(i, j - i);
        const bool isSub = sub[size_t(i)];
        p.setFont(isSub ? small : font);
        const double shift = isSub ? fm.ascent() * 0.25 : 0;
        p.drawText(QPointF(x, baseline + shift), piece);
        x += (isSub ? sm : fm).horizontalAdvance(piece);
        i = j;
    }
}

QPen linePen(LineStyle style)
{
    QPen pen(Qt::black);
    pen.setWidthF(style == LineStyle::Medium ? kMediumPen : style == LineStyle::Thin ? kThinPen : kHairPen);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// The lines of a page, drawn together once its cells are painted: a pen is
// set once for each style, and the segments that continue one another (a
// row's line across its cells) are joined, each being a state change and a
// path to the PDF writer otherwise. Square caps make a joined line cover
// what its pieces covered.
class PageLines {
public:
    void add(LineStyle style, const QPointF &a, const QPointF &b)
    {
        if (style == LineStyle::None)
            return;
        if (a.y() == b.y())
            mSegments.push_back({style, true, a.y(), std::min(a.x(), b.x()), std::max(a.x(), b.x())});
        else
            mSegments.push_back({style, false, a.x(), std::min(a.y(), b.y()), std::max(a.y(), b.y())});
    }

    void draw(QPainter &p)
    {
        // By style, direction and line, then along it: pieces that meet end
        // to end come next to each other. Offsets come from one table of
        // sums, so meeting ends are equal, not merely close.
        std::sort(mSegments.begin(), mSegments.end(), [](const Segment &a, const Segment &b) {
            return std::tie(a.style, a.horizontal, a.at, a.from) < std::tie(b.style, b.horizontal, b.at, b.from);
        });
        std::vector<QLineF> lines;
        for (std::size_t i = 0; i < mSegments.size();) {
            const LineStyle style = mSegments[i].style;
            lines.clear();
            for (; i < mSegments.size() && mSegments[i].style == style; ++i) {
                Segment joined = mSegments[i];
                while (i + 1 < mSegments.size() && mSegments[i + 1].style == style
                       && mSegments[i + 1].horizontal == joined.horizontal && mSegments[i + 1].at == joined.at
                       && mSegments[i + 1].from <= joined.to) {
                    joined.to = std::max(joined.to, mSegments[++i].to);
                }
                lines.push_back(joined.horizontal ? QLineF(joined.from, joined.at, joined.to, joined.at)
                                                  : QLineF(joined.at, joined.from, joined.at, joined.to));
            }
            p.setPen(linePen(style));
            p.drawLines(lines.data(), int(lines.size()));
        }
        mSegments.clear();
    }

private:
    struct Segment {
        LineStyle style;
        bool horizontal;
        double at;       // the y of a horizontal line, the x of a vertical one
        double from, to; // along it
    };
    std::vector<Segment> mSegments;
};

// True when the text of a cell of box `box` (unturned), at its font's full
// size, stays inside the box's room.
bool fitsAtFullSize(const QPainter &p, TextCache &cache, const QRectF &box, const QString &text, const Font &font)
{
    const SheetFonts::Entry &entry = cache.fonts.get(font, 1.0, p.device());
    return cache.layouts.fits(p, entry.font, entry.id, box.adjusted(kTextPadding, 0, -kTextPadding, 0), text);
}

// A text on one line that is wider than its cell runs on over the empty
// cells to its right (left-aligned) or left (right-aligned), as in the
// spreadsheet; numbers, turned, wrapped and merged cells keep to their box.
QRectF spillRect(const Worksheet &sheet, const PageLayout::Page &page, const CellRange &m, const CellFormat &f,
                 const CellValue &v, const QRectF &box, const std::function<QRectF(const CellRange &)> &cellRect)
{
    if (!m.isSingleCell() || v.isNumber() || f.orientation != 0 || f.wrap || f.shrinkToFit
        || f.hAlign == HAlign::Center)
        return box;
    const bool right = f.hAlign == HAlign::Right;
    const int step = right ? -1 : 1;
    QRectF area = box;
    for (int c = m.left + step; c >= page.firstColumn && c <= page.lastColumn; c += step) {
        if (!sheet.value(m.top, c).isEmpty() || sheet.isMerged(m.top, c))
            break;
        area = area.united(cellRect(CellRange::cell(m.top, c)));
    }
    return area;
}

} // namespace

double columnWidthPoints(double w)
{
    const double pixels = w < 1 ? std::floor(w * 12 + 0.5) : std::floor(w * 7 + 0.5) + 5;
    return pixels * 0.75;
}

QString screenFontFamily(const QString &name)
{
    static const QStringList sans = {QStringLiteral("Arial"), QStringLiteral("Arial Cyr"),
                                     QStringLiteral("MS Sans Serif"), QStringLiteral("Helvetica")};
    for (const QString &s : sans) {
        if (name.compare(s, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Liberation Sans");
    }
    if (name.compare(u"Calibri", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Carlito");
    if (name.startsWith(u"Times New Roman", Qt::CaseInsensitive))
        return QStringLiteral("Liberation Serif");
    if (name.startsWith(u"Courier New", Qt::CaseInsensitive))
        return QStringLiteral("Liberation Mono");
    return name;
}

PageLayout layoutPages(const Worksheet &sheet)
{
    const PageSetup &ps = sheet.pageSetup();
    PageLayout layout;
    layout.pageLayout = QPageLayout(pageSize(ps.paper),
                                    ps.orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait,
                                    QMarginsF(ps.leftMargin, ps.topMargin, ps.rightMargin, ps.bottomMargin),
                                    QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    const QSizeF paper = paperPoints(layout.pageLayout);
    const double roomW = std::max(1.0, paper.width() - ps.leftMargin - ps.rightMargin);
    const double roomH = std::max(1.0, paper.height() - ps.topMargin - ps.bottomMargin);

    CellRange area{1, 1, std::max(1, sheet.lastFormattedRow()), std::max(1, sheet.lastFormattedColumn())};
    if (ps.printArea) {
        area = *ps.printArea;
        if (area.isWholeColumns())
            area.bottom = std::max(1, sheet.lastFormattedRow());
        if (area.isWholeRows())
            area.right = std::max(1, sheet.lastFormattedColumn());
    }
    if (sheet.lastFormattedRow() == 0 && !ps.printArea)
        return layout; // nothing to print

    const auto height = [&](int r) { return sheet.rowHeight(r); };
    const auto width = [&](int c) { return columnWidthPoints(sheet.columnWidth(c)); };

    std::vector<int> breaks;
    for (const int b : sheet.pageBreaks()) {
        // A break just after the last row still closes the page before it.
        if (b > area.top && b <= area.bottom + 1)
            breaks.push_back(b);
    }
    // The page set-up's zoom holds as it is: a page is never shrunk to fit,
    // rows that do not fit go on to the next page.
    const double scale = std::clamp(ps.zoom / 100.0, kMinScale, 4.0);
    layout.scale = scale;

    const auto rowBands = bands(area.top, area.bottom, roomH, scale, height, breaks);
    const auto columnBands = bands(area.left, area.right, roomW, scale, width, {});
    // Down, then over: as the spreadsheet numbers its pages.
    for (const auto &cb : columnBands) {
        for (const auto &rb : rowBands)
            layout.pages.push_back({rb.first, rb.second, cb.first, cb.second});
    }
    return layout;
}

static void paintPage(QPainter &p, const Worksheet &sheet, const PageLayout &layout, int pageIndex, TextCache &cache)
{
    const PageLayout::Page &page = layout.pages.at(size_t(pageIndex));
    const PageSetup &ps = sheet.pageSetup();
    const auto height = [&](int r) { return sheet.rowHeight(r); };
    const auto width = [&](int c) { return columnWidthPoints(sheet.columnWidth(c)); };
    const Band rows = bandOffsets(page.firstRow, page.lastRow, height);
    const Band cols = bandOffsets(page.firstColumn, page.lastColumn, width);

    const QSizeF paper = paperPoints(layout.pageLayout);
    const double s = layout.scale;
    const double usedW = cols.offsets.back() * s;
    const double usedH = rows.offsets.back() * s;
    double x0 = ps.leftMargin;
    double y0 = ps.topMargin;
    if (ps.centerHorizontally)
        x0 += (paper.width() - ps.leftMargin - ps.rightMargin - usedW) / 2;
    if (ps.centerVertically)
        y0 += (paper.height() - ps.topMargin - ps.bottomMargin - usedH) / 2;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.translate(x0, y0);
    p.scale(s, s);
    const QRectF bandRect(0, 0, cols.offsets.back(), rows.offsets.back());
    p.setClipRect(bandRect);

    auto cellRect = [&](const CellRange &m) {
        const double x = offsetOf(cols, m.left, width);
        const double y = offsetOf(rows, m.top, height);
        return QRectF(x, y, offsetOf(cols, m.right + 1, width) - x, offsetOf(rows, m.bottom + 1, height) - y);
    };

    // Fills and texts first, lines over them.
    for (int r = page.firstRow; r <= page.lastRow; ++r) {
        if (height(r) <= 0)
            continue;
        for (int c = page.firstColumn; c <= page.lastColumn; ++c) {
            const CellRange m = sheet.mergeArea(r, c);
            // A merge is painted once, from its first cell on this page.
            if (r != std::max(m.top, page.firstRow) || c != std::max(m.left, page.firstColumn))
                continue;
            const CellFormat &f = sheet.format(m.top, m.left);
            const QRectF box = cellRect(m);
            if (f.fill != kAutomaticColor)
                p.fillRect(box, QColor::fromRgba(f.fill));
            const CellValue v = sheet.value(m.top, m.left);
            if (v.isEmpty())
                continue;
            const QString text = sheet.displayText(m.top, m.left);
            const std::vector<SubscriptRun> &subs = sheet.subscripts(m.top, m.left);
            // A text that surely stays inside its box needs no clip of its
            // own: each clip is a saved and restored state in the PDF, most
            // of what a page would otherwise hold. Such a text is not shrunk
            // to fit either: it fits.
            const bool turned = f.orientation == 90;
            // Turned to read upwards: the box's height becomes the line's length.
            const QRectF lineBox = turned ? QRectF(0, 0, box.height(), box.width()) : box;
            const bool fits = (f.orientation == 0 || turned) && !f.wrap && subs.empty() && bandRect.contains(box)
                && fitsAtFullSize(p, cache, lineBox, text, f.font);
            const QTransform unturned = p.transform();
            if (!fits) {
                p.save();
                p.setClipRect(spillRect(sheet, page, m, f, v, box, cellRect).intersected(bandRect));
            }
            if (turned) {
                p.translate(box.left(), box.bottom());
                p.rotate(-90);
            }
            drawText(p, cache, lineBox, text, f, v.isNumber(), subs, fits);
            if (!fits)
                p.restore();
            else if (turned)
                p.setTransform(unturned);
        }
    }

    // A line on the page's edge is drawn whole, not cut along its middle.
    p.setClipRect(bandRect.adjusted(-kMediumPen, -kMediumPen, kMediumPen, kMediumPen));
    PageLines lines;
    for (int r = page.firstRow; r <= page.lastRow; ++r) {
        for (int c = page.firstColumn; c <= page.lastColumn; ++c) {
            const double x = cols.offsets[size_t(c - cols.first)];
            const double y = rows.offsets[size_t(r - rows.first)];
            const double x1 = cols.offsets[size_t(c - cols.first + 1)];
            const double y1 = rows.offsets[size_t(r - rows.first + 1)];
            const CellRange m = sheet.mergeArea(r, c);
            const Borders &own = sheet.format(r, c).borders;
            // Inside the page a line shows when either cell has it; on the
            // page's edges each cell prints its own lines only, so that the
            // next sheet's frame does not draw under this one. Lines inside a
            // merged area are not shown.
            if (r == page.firstRow)
                lines.add(own.top, {x, y}, {x1, y});
            if (c == page.firstColumn)
                lines.add(own.left, {x, y}, {x, y1});
            if (r == page.lastRow)
                lines.add(own.bottom, {x, y1}, {x1, y1});
            else if (r == m.bottom)
                lines.add(sheet.lineBelow(r, c), {x, y1}, {x1, y1});
            if (c == page.lastColumn)
                lines.add(own.right, {x1, y}, {x1, y1});
            else if (c == m.right)
                lines.add(sheet.lineRightOf(r, c), {x1, y}, {x1, y1});
        }
    }
    lines.draw(p);
    p.restore();
}

void paintPage(QPainter &p, const Worksheet &sheet, const PageLayout &layout, int pageIndex)
{
    TextCache cache;
    paintPage(p, sheet, layout, pageIndex, cache);
}

void paintSheet(const Worksheet &sheet, QPagedPaintDevice &device)
{
    TextCache cache;
    const PageLayout layout = layoutPages(sheet);
    device.setPageLayout(QPageLayout(layout.pageLayout.pageSize(), layout.pageLayout.orientation(),
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter p;
    if (!p.begin(&device))
        throw ExportError("the pages cannot be painted on this device");
    for (size_t i = 0; i < layout.pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        p.save();
        p.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
        paintPage(p, sheet, layout, int(i), cache);
        p.restore();
    }
    p.end();
}

void writePdf(const Worksheet &sheet, const QString &path, const QString &title)
{
    const auto failed = [&](const QString &why) {
        return ExportError(QStringLiteral("Файл \"%1\" не записан: %2").arg(path, why).toStdString());
    };
    // The PDF writer does not report failed writes, so the pages are made in
    // memory and written out here, where every write is checked; the file
    // is written beside the target and renamed over it, so the old one stays
    // whole when anything fails.
    QBuffer pages;
    pages.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pages);
        writer.setResolution(600);
        writer.setTitle(title.isEmpty() ? sheet.name() : title);
        writer.setCreator(QStringLiteral("Perechen"));
        try {
            paintSheet(sheet, writer);
        } catch (const ExportError &e) {
            throw failed(QString::fromStdString(e.what()));
        }
    }
    const QString part = path + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw failed(QString::fromLocal8Bit(std::strerror(errno)));
    const QByteArray &bytes = pages.data();
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n >= 0)
            done += n;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        QFile::remove(part);
        throw failed(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (std::rename(partName.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        throw failed(reason);
    }
}

namespace {

QImage measuringDevice()
{
    QImage device(1, 1, QImage::Format_Mono);
    const int dotsPerMeter = int(std::lround(600 / 0.0254));
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    return device;
}

} // namespace

PaintedTextMeasure::PaintedTextMeasure(const Font &font)
    : mDevice(measuringDevice()), mFont(sheetFont(font, 1.0, &mDevice)), mMetrics(mFont, &mDevice),
      mAdvances(0x500, -1.0)
{
}

bool PaintedTextMeasure::surelyFits(const QString &text, double room) const
{
    // Shaping changes the width of a Latin or Cyrillic line only by kerning,
    // which stays well inside this margin.
    constexpr double kKerningMargin = 1.05;
    double sum = 0;
    for (const QChar c : text) {
        if (c.unicode() >= mAdvances.size())
            return false;
        double &advance = mAdvances[c.unicode()];
        if (advance < 0)
            advance = mMetrics.horizontalAdvance(c);
        sum += advance;
    }
    return sum * kKerningMargin < room;
}

double PaintedTextMeasure::width(const QString &text) const
{
    return mMetrics.horizontalAdvance(text);
}

double PaintedTextMeasure::room(double boxWidth)
{
    return boxWidth - 2 * kTextPadding;
}

double PaintedTextMeasure::capHeight() const
{
    // The font is set so that its measures on the device are points; at
    // those few pixels they come hinted to whole ones, so the height is
    // taken from the font set large.
    constexpr double kLarge = 64;
    QFont large = mFont;
    large.setHintingPreference(QFont::PreferNoHinting);
    large.setPointSizeF(mFont.pointSizeF() * kLarge);
    return QFontMetricsF(large, &mDevice).capHeight() / kLarge;
}

double PaintedTextMeasure::lineSpacing() const
{
    return mMetrics.lineSpacing();
}

} // namespace perechen
