#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QWidget;

namespace perechen {

// The grid control as the window sees it. The control itself lives in the
// run-time module "MSFLXGRD.OCX" (the old names: docs/glossary.md) and is reached only through this interface;
// its description (".OCA") names the interface and version below. Rows and
// columns count as the flex grid counts them: the fixed header is row 0.
class FlexGrid {
public:
    virtual ~FlexGrid() = default;

    virtual QWidget *widget() = 0;

    virtual void clear() = 0; // empties every cell, fixed ones included
    virtual void setRows(int rows) = 0;
    virtual int rows() const = 0;
    virtual void setFixedRows(int fixedRows) = 0;
    // Columns, header texts and alignments: "^Head|<Head|..." ("^" centred,
    // "<" left, ">" right), as the flex grid's FormatString.
    virtual void setFormatString(const QString &format) = 0;
    virtual int cols() const = 0;
    virtual void setTextMatrix(int row, int col, const QString &text) = 0;
    virtual QString textMatrix(int row, int col) const = 0;
    virtual void setFixedAlignmentCentred(int col) = 0;

    virtual void setColWidth(int col, int pixels) = 0;
    virtual int colWidth(int col) const = 0;
    virtual void setRowHeight(int row, int pixels) = 0; // row 0 is the header
    virtual int rowHeight(int row) const = 0;
    virtual void setRowHeightMin(int pixels) = 0;

    virtual void setCellFont(int row, int col, const QFont &font) = 0;
    virtual QFont cellFont(int row, int col) const = 0;
    virtual void setColours(const QColor &fixedBackground, const QColor &selectedBackground,
                            const QColor &selectedText) = 0;
    virtual void setWordWrap(bool on) = 0;

    // Row, Col, RowSel and ColSel of the flex grid.
    virtual void selectRange(int row, int col, int rowSel, int colSel) = 0;
    virtual int row() const = 0;
    virtual int mouseRow() const = 0;
    virtual int mouseCol() const = 0;
    // Top edge of a cell within the control, in pixels; -1 when not in view.
    virtual int cellTop(int row) const = 0;
    virtual void scrollTo(int row) = 0;

    // Click (after the selection has moved), scroll, and a move to another
    // row by the keyboard (arrows, Page Up/Down, Home, End; after the
    // selection has moved). Home and End go to the first and the last row.
    virtual void setHandlers(std::function<void()> click, std::function<void()> scroll,
                             std::function<void()> keyMove) = 0;
};

inline constexpr char kFlexGridProgId[] = "MSFlexGridLib.MSFlexGrid";
inline constexpr char kFlexGridInterface[] = "perechen.FlexGrid/2";
inline constexpr char kFlexGridFactory[] = "CreateFlexGrid";
using FlexGridFactory = FlexGrid *(*)(QWidget *parent);

} // namespace perechen
