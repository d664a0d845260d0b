#pragma once

#include "spreadsheet/cellformat.h"
#include "spreadsheet/cellrange.h"
#include "spreadsheet/sheeterror.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace perechen {

// What a cell holds: nothing, a number or a text. An empty text is stored as
// nothing, as the spreadsheet does.
class CellValue {
public:
    CellValue() = default;
    CellValue(double number) : mValue(number) {}
    CellValue(int number) : mValue(double(number)) {}
    CellValue(const QString &text);
    CellValue(const char *utf8) : CellValue(QString::fromUtf8(utf8)) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(mValue); }
    bool isNumber() const { return std::holds_alternative<double>(mValue); }
    bool isText() const { return std::holds_alternative<QString>(mValue); }
    double number() const { return isNumber() ? std::get<double>(mValue) : 0.0; }
    // The text of a text cell; empty for numbers and empty cells.
    QString text() const { return isText() ? std::get<QString>(mValue) : QString(); }

    friend bool operator==(const CellValue &, const CellValue &) = default;

private:
    std::variant<std::monostate, double, QString> mValue;
};

// A run of characters of a cell's text set as subscript; start counts from 0.
struct SubscriptRun {
    int start = 0;
    int length = 0;
    friend bool operator==(const SubscriptRun &, const SubscriptRun &) = default;
};

struct SortKey {
    int column = 1; // sheet column
    bool ascending = true;
};

enum class SheetView : std::uint8_t { Normal = 1, PageBreakPreview = 2 };

struct WindowSettings {
    int frozenRows = 0;    // rows kept in view above the scrolling part
    int frozenColumns = 0;
    bool showZeros = true;
    SheetView view = SheetView::Normal;
    int zoom = 100;        // per cent
    int firstVisibleRow = 1;
    CellRange selection = CellRange::cell(1, 1);
};

// The spreadsheet's InchesToPoints: page set-up lengths are points.
constexpr double inchesToPoints(double inches)
{
    return inches * 72.0;
}

enum class PageOrientation : std::uint8_t { Portrait = 1, Landscape = 2 };
enum class PaperSize : std::uint8_t { Letter = 1, A3 = 8, A4 = 9 };

struct PageSetup {
    std::optional<CellRange> printArea; // none: the used part of the sheet
    // Margins in points, as the spreadsheet keeps them (72 points an inch).
    double leftMargin = 0.7 * 72;
    double rightMargin = 0.7 * 72;
    double topMargin = 0.75 * 72;
    double bottomMargin = 0.75 * 72;
    bool centerHorizontally = false;
    bool centerVertically = false;
    PageOrientation orientation = PageOrientation::Portrait;
    PaperSize paper = PaperSize::A4;
    int zoom = 100; // per cent, 10..400
};

// One worksheet: plain data, no drawing and no files. Rows and columns count
// from 1. Every operation either completes or throws SheetError before it has
// changed anything, so a stage can let the error end it (see sheeterror.h).
//
// Formats follow the spreadsheet's layering: a cell's own format, else its
// row's format, else its column's format, else the sheet's. Formatting whole
// rows, whole columns or the whole sheet sets those layers and costs no more
// than the cells that already exist.
//
// Rows are kept in a gap buffer with each row's height, format, page break
// and the merges whose top row it is, so inserting or deleting rows near the
// previous insertion costs the same on a sheet of ten rows or of a million.
class Worksheet {
public:
    explicit Worksheet(QString name = QStringLiteral("Лист1"));
    ~Worksheet();
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    QString name() const;

    // Values.
    CellValue value(int row, int column) const;
    void setValue(int row, int column, const CellValue &value);
    // One element per cell from (row, firstColumn) to the right.
    void setRowValues(int row, int firstColumn, const QList<CellValue> &values);
    // The text the cell shows: its text, or its number in the cell's number
    // format ("General": up to ten significant digits, comma as decimal mark;
    // "0": rounded to a whole number); empty for an empty cell.
    QString displayText(int row, int column) const;
    // The common displayed text of a range: the text when all its cells show
    // the same one (empty when all are empty), nullopt otherwise. A whole-sheet
    // range answers without visiting its billions of cells.
    std::optional<QString> displayText(const CellRange &range) const;
    // The first column of the row whose displayed text contains the text
    // (wholeCell: equals it), letters compared without regard to case;
    // nullopt when no cell matches.
    std::optional<int> findInRow(int row, const QString &text, bool wholeCell = false) const;
    // True when no cell of the row holds a value.
    bool isRowEmpty(int row) const;
    // The last row and column that hold a value (0 on an empty sheet).
    int lastUsedRow() const;
    int lastUsedColumn() const;
    // The last row that holds anything but a page break: a value, a format,
    // a height or a merge. Rows after it are all default.
    int lastFormattedRow() const;
    int lastFormattedColumn() const;

    // Subscript runs of a cell's text; start counts from 1 as the spreadsheet's
    // Characters(start, length). Writing a new value drops them.
    void setSubscript(int row, int column, int start, int length);
    std::vector<SubscriptRun> subscripts(int row, int column) const;

    // Structure. Inserted rows and columns take the format and size of the row
    // above / column to the left; later rows and columns move on with their
    // values, formats, merges, borders, heights, widths and page breaks. A
    // merge the insertion falls inside grows. Pushing a cell that holds a
    // value past the sheet's end throws.
    void insertRows(int row, int count = 1);
    void deleteRows(int row, int count = 1);
    void insertColumns(int column, int count = 1);
    void deleteColumns(int column, int count = 1);
    // Values, formats, subscripts and merges of every cell go; heights, widths,
    // page breaks, window and page set-up stay.
    void clear();
    void clear(const CellRange &range);
    // Values only.
    void clearContents(const CellRange &range);

    // Merging keeps the value of the top left cell and empties the others.
    // Merges wholly inside the range are absorbed; a merge that only partly
    // overlaps it throws.
    void merge(const CellRange &range);
    // Undoes every merge that meets the range.
    void unmerge(const CellRange &range);
    // The merged area the cell belongs to, or the cell itself.
    CellRange mergeArea(int row, int column) const;
    bool isMerged(int row, int column) const;
    // All merges, ordered by top row, then left column.
    std::vector<CellRange> merges() const;

    // Values, formats, subscripts and merges of the source go to the area of
    // the same size whose top left cell is the destination's. Merges inside
    // that area are dropped first; one that only partly overlaps it throws.
    void copy(const CellRange &source, const CellRange &destination);

    // Sorts the rows of the range by its cells in the key columns, the second
    // key deciding between equal first keys; the range's columns move, the
    // rest of each row stays. Numbers before texts, texts without regard to
    // case, empty cells last whatever the order; equal rows keep their order.
    // With a heading, the range's first row stays in place. A merge inside
    // the range throws.
    void sort(const CellRange &range, SortKey key1, std::optional<SortKey> key2 = std::nullopt,
              bool hasHeading = false);

    // Formats.
    const CellFormat &format(int row, int column) const;
    // Applies a change to the format of every cell of the range.
    void modifyFormat(const CellRange &range, const std::function<void(CellFormat &)> &change);
    void setNumberFormat(const CellRange &range, const QString &code);
    void setHorizontalAlignment(const CellRange &range, HAlign align);
    void setVerticalAlignment(const CellRange &range, VAlign align);
    void setOrientation(const CellRange &range, int degrees); // 0 or 90, else throws
    void setWrapText(const CellRange &range, bool wrap);
    void setShrinkToFit(const CellRange &range, bool shrink);
    void setFontName(const CellRange &range, const QString &name);
    void setFontSize(const CellRange &range, double points);
    void setBold(const CellRange &range, bool bold);
    void setItalic(const CellRange &range, bool italic);
    void setUnderline(const CellRange &range, bool underline);
    void setFontColor(const CellRange &range, QRgb color);
    void setFontColorIndex(const CellRange &range, int colorIndex);
    void setFill(const CellRange &range, QRgb color); // kAutomaticColor: no fill
    // One kind of line of the range. An outer edge also clears the facing
    // edge of the neighbouring cell, so each line between two cells is kept
    // in one place only.
    void setBorder(const CellRange &range, BorderEdge edge, LineStyle style);
    // All four outer edges and all inner lines.
    void setAllBorders(const CellRange &range, LineStyle style);
    // The line drawn between (row, column) and its neighbour on the given
    // side: the stronger of the two cells' facing edges.
    LineStyle lineBelow(int row, int column) const;
    LineStyle lineRightOf(int row, int column) const;

    // Sizes: heights in points, widths in the sheet's character units.
    static constexpr double kDefaultRowHeight = 15.0;
    static constexpr double kDefaultColumnWidth = 8.43;
    double rowHeight(int row) const;
    void setRowHeight(int row, double points);
    // The range's rows; for all rows of the sheet this sets the sheet's
    // default height and drops every row's own.
    void setRowHeight(const CellRange &rows, double points);
    double defaultRowHeight() const;
    double columnWidth(int column) const;
    void setColumnWidth(int column, double width);
    void setColumnWidth(const CellRange &columns, double width);

    // Manual horizontal page breaks: a break before the given row.
    std::vector<int> pageBreaks() const;
    void addPageBreak(int row);
    void removePageBreak(int row);
    // Moves the first page break to the given row; with none yet, places one.
    void setFirstPageBreak(int row);

    WindowSettings &window();
    const WindowSettings &window() const;
    PageSetup &pageSetup();
    const PageSetup &pageSetup() const;
    // Selects the range (the spreadsheet's Select); it is kept in window().
    void select(const CellRange &range);

    // For the writers: formats are interned, a cell's format is an index into
    // the sheet's table of formats.
    std::uint32_t formatId(int row, int column) const;
    const CellFormat &formatById(std::uint32_t id) const;
    std::size_t formatCount() const;
    // The format id a row or column carries of its own, if any.
    std::optional<std::uint32_t> rowFormatId(int row) const;
    std::optional<std::uint32_t> columnFormatId(int column) const;
    std::uint32_t sheetFormatId() const;
    bool hasCustomHeight(int row) const;
    bool hasCustomWidth(int column) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace perechen
