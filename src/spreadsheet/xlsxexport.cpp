#include "spreadsheet/xlsxexport.h"

#include "spreadsheet/pagepainter.h"
#include "spreadsheet/zippart.h"

#include <QFile>
#include <QHash>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>

namespace perechen {
namespace {

QString failure(const QString &path, const QString &why)
{
    return QStringLiteral("Файл \"%1\" не записан: %2").arg(path, why);
}

lxw_color_t rgb(QRgb c)
{
    return lxw_color_t(c & 0xFFFFFFu);
}

void setFont(lxw_format *f, const Font &font)
{
    const QByteArray name = font.name.toUtf8();
    format_set_font_name(f, name.constData());
    format_set_font_size(f, font.size);
    if (font.bold)
        format_set_bold(f);
    if (font.italic)
        format_set_italic(f);
    if (font.underline)
        format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (font.color != kAutomaticColor)
        format_set_font_color(f, rgb(font.color));
}

// A value the format cannot hold (a text longer than a cell takes) must not
// vanish from the file unnoticed.
void check(lxw_error rc, int row, int column)
{
    if (rc != LXW_NO_ERROR)
        throw ExportError((CellRange::cell(row, column).toA1() + QStringLiteral(": ")
                           + QString::fromUtf8(lxw_strerror(rc)))
                              .toStdString());
}

uint8_t borderStyle(LineStyle s)
{
    switch (s) {
    case LineStyle::Thin:
        return LXW_BORDER_THIN;
    case LineStyle::Hair:
        return LXW_BORDER_HAIR;
    case LineStyle::Medium:
        return LXW_BORDER_MEDIUM;
    case LineStyle::None:
        break;
    }
    return LXW_BORDER_NONE;
}

// Turns the sheet's interned formats into libxlsxwriter's, one each, on demand.
class FormatTable {
public:
    FormatTable(lxw_workbook *book, const Worksheet &sheet) : mBook(book), mSheet(sheet) {}

    lxw_format *cell(std::uint32_t id) { return cell(id, mSheet.formatById(id).borders); }

    // The format with the lines the cell is to carry in the file; `wrap`
    // wraps its text whatever the sheet's format says.
    lxw_format *cell(std::uint32_t id, const Borders &lines, bool wrap = false)
    {
        const quint64 key = quint64(id) << 9 | quint64(wrap) << 8 | quint64(lines.left) | quint64(lines.top) << 2
            | quint64(lines.right) << 4 | quint64(lines.bottom) << 6;
        if (const auto it = mCells.constFind(key); it != mCells.cend())
            return *it;
        // Formats of other ids can come out alike once their lines are the
        // cell's: the library finds an equal format again by hashing all of
        // its several hundred bytes for every cell that carries it, so each
        // written format is made once and shared.
        CellFormat cf = mSheet.formatById(id);
        cf.borders = lines;
        cf.wrap = cf.wrap || wrap;
        // The library takes a colour of 0 for none, so a black font and the
        // automatic one are the same format to it.
        if (rgb(cf.font.color) == LXW_COLOR_UNSET)
            cf.font.color = kAutomaticColor;
        if (const auto it = mWritten.constFind(cf); it != mWritten.cend()) {
            mCells.insert(key, *it);
            return *it;
        }
        lxw_format *f = workbook_add_format(mBook);
        const QByteArray code = cf.numberFormat.toUtf8();
        if (cf.numberFormat.compare(u"General", Qt::CaseInsensitive) != 0)
            format_set_num_format(f, code.constData());
        switch (cf.hAlign) {
        case HAlign::Left:
            format_set_align(f, LXW_ALIGN_LEFT);
            break;
        case HAlign::Center:
            format_set_align(f, LXW_ALIGN_CENTER);
            break;
        case HAlign::Right:
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        case HAlign::General:
            break;
        }
        if (cf.vAlign == VAlign::Center)
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        else if (cf.vAlign == VAlign::Top)
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (cf.orientation != 0)
            format_set_rotation(f, int16_t(cf.orientation));
        if (cf.wrap)
            format_set_text_wrap(f);
        if (cf.shrinkToFit)
            format_set_shrink(f);
        setFont(f, cf.font);
        if (cf.fill != kAutomaticColor) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(cf.fill));
        }
        format_set_left(f, borderStyle(cf.borders.left));
        format_set_right(f, borderStyle(cf.borders.right));
        format_set_top(f, borderStyle(cf.borders.top));
        format_set_bottom(f, borderStyle(cf.borders.bottom));
        mWritten.insert(cf, f);
        mCells.insert(key, f);
        return f;
    }

    // The font of a cell for one fragment of a rich text.
    lxw_format *fragment(std::uint32_t id, bool subscript)
    {
        const quint64 key = quint64(id) << 1 | (subscript ? 1 : 0);
        if (const auto it = mFragments.constFind(key); it != mFragments.cend())
            return *it;
        lxw_format *f = workbook_add_format(mBook);
        setFont(f, mSheet.formatById(id).font);
        if (subscript)
            format_set_font_script(f, LXW_FONT_SUBSCRIPT);
        mFragments.insert(key, f);
        return f;
    }

private:
    lxw_workbook *mBook;
    const Worksheet &mSheet;
    QHash<quint64, lxw_format *> mCells;
    QHash<CellFormat, lxw_format *> mWritten;
    QHash<quint64, lxw_format *> mFragments;
};

void writeRichText(lxw_worksheet *ws, int r, int c, const QString &text,
                   const std::vector<SubscriptRun> &runs, std::uint32_t id, lxw_format *cellFormat,
                   FormatTable &formats)
{
    std::vector<bool> sub(size_t(text.size()), false);
    for (const SubscriptRun &run : runs) {
        for (int i = run.start; i < run.start + run.length && i < text.size(); ++i)
            sub[size_t(i)] = true;
    }
    std::vector<QByteArray> pieces;
    std::vector<bool> pieceSub;
    for (int i = 0; i < text.size();) {
        int j = i;
        while (j < text.size() && sub[size_t(j)] == sub[size_t(i)])
            ++j;
        pieces.push_back(text.mid(i, j - i).toUtf8());
        pieceSub.push_back(sub[size_t(i)]);
        i = j;
    }
    if (pieces.size() < 2) {
        // One fragment is no rich text to the library: the cell's own font,
        // set as subscript when the whole text is.
        lxw_format *f = pieceSub.front() ? formats.fragment(id, true) : cellFormat;
        check(worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), pieces.front().constData(), f),
              r, c);
        return;
    }
    std::vector<lxw_rich_string_tuple> tuples(pieces.size());
    std::vector<lxw_rich_string_tuple *> list;
    for (size_t k = 0; k < pieces.size(); ++k) {
        tuples[k].format = formats.fragment(id, pieceSub[k]);
        tuples[k].string = const_cast<char *>(pieces[k].constData());
        list.push_back(&tuples[k]);
    }
    list.push_back(nullptr);
    check(worksheet_write_rich_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), list.data(), cellFormat),
          r, c);
}

// The sheet keeps each line between two cells on one of them; the file gets
// it on both, and a merged area's outer lines also on its first cell, since
// some readers take a merged cell's lines from that cell alone. Across the
// edge of a printed page each cell keeps its own lines only, as the page
// painter prints them: the next sheet's frame must not draw under this one.
struct LineContext {
    const Worksheet &sheet;
    std::vector<bool> pageStart; // index row: a page begins at this row
    // The sheet's merges, and for each cell of the rows and columns they
    // and the formats reach the one it lies in (-1: none), looked up once.
    std::vector<CellRange> merges;
    int rows = 0;
    int columns = 0;
    std::vector<std::int32_t> mergeOf;

    bool startsPage(int row) const { return row < int(pageStart.size()) && pageStart[size_t(row)]; }
    std::int32_t mergeIndex(int r, int c) const
    {
        return r <= rows && c <= columns ? mergeOf[size_t(r - 1) * size_t(columns) + size_t(c - 1)] : -1;
    }
    CellRange mergeArea(int r, int c) const
    {
        const std::int32_t i = mergeIndex(r, c);
        return i < 0 ? CellRange::cell(r, c) : merges[size_t(i)];
    }
};

Borders linesOf(const LineContext &lc, int r, int c, const CellFormat &own)
{
    const Worksheet &sheet = lc.sheet;
    const CellRange m = lc.mergeArea(r, c);
    const bool anchor = r == m.top && c == m.left;
    const int bottom = anchor ? m.bottom : r;
    const int right = anchor ? m.right : c;
    Borders b;
    b.top = r > 1 && !lc.startsPage(r) ? sheet.lineBelow(r - 1, c) : own.borders.top;
    b.left = c > 1 ? sheet.lineRightOf(r, c - 1) : own.borders.left;
    b.bottom = lc.startsPage(bottom + 1) ? sheet.format(bottom, c).borders.bottom : sheet.lineBelow(bottom, c);
    b.right = sheet.lineRightOf(r, right);
    return b;
}

// The cell (r, c) of format `id`, with `lines`, holding `v`.
void writeCell(lxw_worksheet *ws, const LineContext &lc, int r, int c, FormatTable &formats, std::uint32_t id,
               const Borders &lines, const CellValue &v)
{
    const Worksheet &sheet = lc.sheet;
    const auto row = lxw_row_t(r - 1);
    const auto col = lxw_col_t(c - 1);
    if (v.isNumber()) {
        check(worksheet_write_number(ws, row, col, v.number(), formats.cell(id, lines)), r, c);
    } else if (v.isText()) {
        // A text of several lines wraps, or a spreadsheet shows it as one
        // clipped line.
        lxw_format *format = formats.cell(id, lines, v.text().contains(u'\n'));
        const std::vector<SubscriptRun> runs = sheet.subscripts(r, c);
        if (runs.empty())
            check(worksheet_write_string(ws, row, col, v.text().toUtf8().constData(), format), r, c);
        else
            writeRichText(ws, r, c, v.text(), runs, id, format, formats);
    } else {
        check(worksheet_write_blank(ws, row, col, formats.cell(id, lines)), r, c);
    }
}

void writeCell(lxw_worksheet *ws, const LineContext &lc, int r, int c, FormatTable &formats)
{
    const std::uint32_t id = lc.sheet.formatId(r, c);
    writeCell(ws, lc, r, c, formats, id, linesOf(lc, r, c, lc.sheet.formatById(id)), lc.sheet.value(r, c));
}

// Columns: their widths and formats; the sheet's own format stands for
// every column that has none. Then the default row height.
void writeColumns(lxw_worksheet *ws, const Worksheet &sheet, FormatTable &formats, int lastColumn)
{
    const std::uint32_t sheetFormat = sheet.sheetFormatId();
    for (int c = 1; c <= lastColumn; ++c) {
        const auto own = sheet.columnFormatId(c);
        if (!own && !sheet.hasCustomWidth(c) && sheetFormat == 0)
            continue;
        worksheet_set_column(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), sheet.columnWidth(c),
                             formats.cell(own.value_or(sheetFormat)));
    }
    if (sheetFormat != 0)
        worksheet_set_column(ws, lxw_col_t(lastColumn), LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH,
                             formats.cell(sheetFormat));
    // Written as set by hand even when it is the library's 15: a spreadsheet
    // derives an unset default from the default font, which is not the one
    // the sheet's 15 points come from.
    double defaultHeight = sheet.defaultRowHeight();
    if (defaultHeight == LXW_DEF_ROW_HEIGHT)
        defaultHeight = std::nextafter(defaultHeight, 16.0);
    worksheet_set_default_row(ws, defaultHeight, LXW_FALSE);
}

// Merges first, without a format: the library then only notes the area,
// where with one it would write a blank into every cell of it. Every cell of
// a merge is written by writeCells, each once. Notes in `lc` the merge each
// cell lies in.
void writeMerges(lxw_worksheet *ws, const Worksheet &sheet, LineContext &lc, int lastRow, int lastColumn)
{
    lc.merges = sheet.merges();
    lc.rows = lastRow;
    lc.columns = lastColumn;
    for (const CellRange &m : lc.merges) {
        lc.rows = std::max(lc.rows, m.bottom);
        lc.columns = std::max(lc.columns, m.right);
    }
    lc.mergeOf.assign(size_t(lc.rows) * size_t(lc.columns), -1);
    for (size_t i = 0; i < lc.merges.size(); ++i) {
        const CellRange &m = lc.merges[i];
        check(worksheet_merge_range(ws, lxw_row_t(m.top - 1), lxw_col_t(m.left - 1), lxw_row_t(m.bottom - 1),
                                    lxw_col_t(m.right - 1), "", nullptr),
              m.top, m.left);
        for (int r = m.top; r <= m.bottom; ++r) {
            for (int c = m.left; c <= m.right; ++c)
                lc.mergeOf[size_t(r - 1) * size_t(lc.columns) + size_t(c - 1)] = std::int32_t(i);
        }
    }
}

// Row by row: each row's height and format, then its cells.
void writeCells(lxw_worksheet *ws, const Worksheet &sheet, const LineContext &lc, FormatTable &formats, int lastRow,
                int lastColumn)
{
    const std::uint32_t sheetFormat = sheet.sheetFormatId();
    for (int r = 1; r <= lastRow; ++r) {
        const auto rowFormat = sheet.rowFormatId(r);
        if (rowFormat || sheet.hasCustomHeight(r)) {
            double height = sheet.rowHeight(r);
            // The library leaves out a height equal to its own default (15),
            // which under a sheet default of another height loses it.
            if (height == LXW_DEF_ROW_HEIGHT && sheet.defaultRowHeight() != LXW_DEF_ROW_HEIGHT)
                height = std::nextafter(height, 16.0);
            worksheet_set_row(ws, lxw_row_t(r - 1), height, rowFormat ? formats.cell(*rowFormat) : nullptr);
        }
        for (int c = 1; c <= lastColumn; ++c) {
            const std::uint32_t id = sheet.formatId(r, c);
            const CellFormat &own = sheet.formatById(id);
            const CellValue v = sheet.value(r, c);
            const Borders lines = linesOf(lc, r, c, own);
            // Empty cells that show what their row or column gives them need
            // no entry of their own, unless they lie in a merge.
            if (v.isEmpty() && lc.mergeIndex(r, c) < 0 && lines == own.borders
                && id == rowFormat.value_or(sheet.columnFormatId(c).value_or(sheetFormat)))
                continue;
            writeCell(ws, lc, r, c, formats, id, lines, v);
        }
    }
    // The cells of a merge that reaches past the last formatted row or column.
    for (const CellRange &m : lc.merges) {
        for (int r = m.top; r <= m.bottom; ++r) {
            for (int c = m.left; c <= m.right; ++c) {
                if (r > lastRow || c > lastColumn)
                    writeCell(ws, lc, r, c, formats);
            }
        }
    }
}

// Frozen panes, zeros, zoom and the selection.
void writeView(lxw_worksheet *ws, const WindowSettings &w)
{
    if (w.frozenRows > 0 || w.frozenColumns > 0) {
        worksheet_freeze_panes_opt(ws, lxw_row_t(w.frozenRows), lxw_col_t(w.frozenColumns),
                                   lxw_row_t(std::max(w.frozenRows, w.firstVisibleRow - 1)),
                                   lxw_col_t(w.frozenColumns), 0);
    }
    if (!w.showZeros)
        worksheet_hide_zero(ws);
    worksheet_set_zoom(ws, uint16_t(std::clamp(w.zoom, 10, 400)));
    const CellRange &sel = w.selection;
    worksheet_set_selection(ws, lxw_row_t(sel.top - 1), lxw_col_t(sel.left - 1), lxw_row_t(sel.bottom - 1),
                            lxw_col_t(sel.right - 1));
}

// The print area, margins, centring, orientation, paper, scale and breaks.
void writePageSetup(lxw_worksheet *ws, const Worksheet &sheet, const PageLayout &layout)
{
    const PageSetup &p = sheet.pageSetup();
    if (p.printArea) {
        const CellRange &a = *p.printArea;
        worksheet_print_area(ws, lxw_row_t(a.top - 1), lxw_col_t(a.left - 1), lxw_row_t(a.bottom - 1),
                             lxw_col_t(a.right - 1));
    }
    worksheet_set_margins(ws, p.leftMargin / 72, p.rightMargin / 72, p.topMargin / 72, p.bottomMargin / 72);
    if (p.centerHorizontally)
        worksheet_center_horizontally(ws);
    if (p.centerVertically)
        worksheet_center_vertically(ws);
    if (p.orientation == PageOrientation::Landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    worksheet_set_paper(ws, uint8_t(p.paper));
    // The scale the pages were laid out at: lower than the zoom where a
    // manual break asks for more rows than fit, so that the spreadsheet
    // cuts the pages where the preview did.
    const int scale = int(std::floor(layout.scale * 100 + 1e-6));
    worksheet_set_print_scale(ws, uint16_t(std::clamp(scale, 10, 400)));
    std::vector<lxw_row_t> breaks;
    for (const int r : sheet.pageBreaks())
        breaks.push_back(lxw_row_t(r - 1));
    if (!breaks.empty()) {
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(ws, breaks.data());
    }
}

lxw_worksheet *writeSheet(lxw_workbook *book, const Worksheet &sheet)
{
    lxw_worksheet *ws = workbook_add_worksheet(book, sheet.name().toUtf8().constData());
    if (!ws)
        throw ExportError("the sheet name \"" + sheet.name().toStdString() + "\" is not allowed");
    FormatTable formats(book, sheet);

    const int lastRow = sheet.lastFormattedRow();
    const int lastColumn = sheet.lastFormattedColumn();
    const PageLayout layout = layoutPages(sheet);
    LineContext lc{sheet, std::vector<bool>(size_t(lastRow) + 2, false), {}, 0, 0, {}};
    for (const PageLayout::Page &page : layout.pages) {
        if (page.firstRow > 1 && page.firstRow <= lastRow + 1)
            lc.pageStart[size_t(page.firstRow)] = true;
    }

    writeColumns(ws, sheet, formats, lastColumn);
    writeMerges(ws, sheet, lc, lastRow, lastColumn);
    writeCells(ws, sheet, lc, formats, lastRow, lastColumn);
    writeView(ws, sheet.window());
    writePageSetup(ws, sheet, layout);
    return ws;
}

// libxlsxwriter has no call for the workbook's default font: its default
// format, the first it makes and the only one with the XF index 0 before any
// cell is written, is given the font. Its font becomes the file's font 0.
void setDefaultFont(lxw_workbook *book)
{
    lxw_format *normal = STAILQ_FIRST(book->formats);
    if (!normal || normal->xf_index != 0)
        throw ExportError("the library's default format is not where it was");
    const QByteArray name = kWorkbookDefaultFont.name.toUtf8();
    format_set_font_name(normal, name.constData());
    format_set_font_size(normal, kWorkbookDefaultFont.size);
    format_set_font_family(normal, 1); // roman
}

// libxlsxwriter of this age cannot open a sheet in page break preview: the
// view goes into the sheet's <sheetView> inside the written package.
qsizetype sheetViewEnd(QByteArrayView xml)
{
    const QByteArrayView tag = "<sheetView ";
    const qsizetype at = xml.indexOf(tag);
    const qsizetype end = at < 0 ? -1 : xml.indexOf('>', at);
    if (end < 0)
        return -1;
    if (xml.sliced(at, end - at).contains(" view=\""))
        throw ExportError("the sheet view is set already");
    return at + tag.size() - 1;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExportError(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        throw ExportError(file.errorString().toStdString());
    return bytes;
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw ExportError(file.errorString().toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw ExportError(file.errorString().toStdString());
}

// libxlsxwriter writes each part to a temporary file first and does not see
// when that write fails (a full disk, a file-size limit): the part then goes
// into the package cut short, and the package is whole in itself. Each XML
// part must end with the end of the element it begins with.
void checkPartsComplete(const QByteArray &package)
{
    for (const auto &[name, bytes] : readZipEntries(package)) {
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        qsizetype at = bytes.indexOf('<');
        if (at >= 0 && bytes.mid(at, 2) == "<?")
            at = bytes.indexOf('<', bytes.indexOf("?>", at));
        qsizetype end = at + 1;
        while (end < bytes.size() && bytes[end] != ' ' && bytes[end] != '>' && bytes[end] != '/')
            ++end;
        const QByteArray root = bytes.mid(at + 1, end - at - 1);
        const QByteArray tail = bytes.trimmed();
        if (at < 0 || (!tail.endsWith("</" + root + ">") && !tail.endsWith("/>")))
            throw ExportError(("the part " + name + " was written incomplete").toStdString());
    }
}

} // namespace

void writeXlsx(const Workbook &workbook, const QString &path)
{
    // Written beside the target and renamed over it, so that a failure leaves
    // the old file whole.
    const QString part = path + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    lxw_workbook_options options{};
    lxw_workbook *book = workbook_new_opt(partName.constData(), &options);
    if (!book)
        throw ExportError(failure(path, QStringLiteral("не удалось начать книгу")).toStdString());
    try {
        setDefaultFont(book);
        for (int i = 0; i < workbook.sheetCount(); ++i) {
            lxw_worksheet *ws = writeSheet(book, workbook.sheet(i));
            if (i == workbook.activeIndex())
                worksheet_activate(ws);
        }
    } catch (const ExportError &e) {
        workbook_close(book);
        QFile::remove(part);
        throw ExportError(failure(path, QString::fromStdString(e.what())).toStdString());
    }
    if (const lxw_error rc = workbook_close(book); rc != LXW_NO_ERROR) {
        QFile::remove(part);
        throw ExportError(failure(path, QString::fromUtf8(lxw_strerror(rc))).toStdString());
    }
    // The system's reason for a part written incomplete, kept for the caller.
    const int closeErrno = errno;
    // libxlsxwriter names the worksheets' parts by their order.
    std::vector<QByteArray> breakPreview;
    for (int i = 0; i < workbook.sheetCount(); ++i) {
        if (workbook.sheet(i).window().view == SheetView::PageBreakPreview)
            breakPreview.push_back("xl/worksheets/sheet" + QByteArray::number(i + 1) + ".xml");
    }
    try {
        QByteArray package = readAll(part);
        try {
            checkPartsComplete(package);
        } catch (const ExportError &e) {
            // The library keeps no error of its own writes: a file-size limit
            // or a full disk are what cut a part short.
            int reason = closeErrno;
            if (reason == 0) {
                rlimit limit{};
                reason = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? EFBIG : ENOSPC;
            }
            throw ExportError(std::string(e.what()) + " (" + std::strerror(reason) + ")");
        }
        if (!breakPreview.empty()) {
            for (const QByteArray &entry : breakPreview)
                insertIntoZipEntry(package, entry, sheetViewEnd, " view=\"pageBreakPreview\"");
            writeAll(part, package);
        }
    } catch (const ExportError &e) {
        QFile::remove(part);
        throw ExportError(failure(path, QString::fromStdString(e.what())).toStdString());
    }
    if (std::rename(partName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        throw ExportError(failure(path, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    }
}

} // namespace perechen
