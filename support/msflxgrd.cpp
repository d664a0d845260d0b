// The grid control of the main window, built as a run-time module. It keeps
// the flex grid's model: the fixed header is row 0 and is drawn by the
// horizontal header, data rows 1.. are the table's rows 0...
#include "flexgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>

namespace {

using perechen::FlexGrid;

// Header texts wrap at their blanks, as "Поз. обозна- чение" expects.
const Qt::Alignment kWrappedCentre = Qt::Alignment::fromInt(int(Qt::AlignCenter) | int(Qt::TextWordWrap));

class FlexGridControl final : public QTableWidget, public FlexGrid {
public:
    explicit FlexGridControl(QWidget *parent) : QTableWidget(parent)
    {
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setSectionsClickable(true);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setDefaultAlignment(kWrappedCentre);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setFrameShape(QFrame::Box);
        setFrameShadow(QFrame::Plain);
        setLineWidth(1);
        setTabKeyNavigation(false);
        connect(horizontalHeader(), &QHeaderView::sectionPressed, this, [this](int col) {
            mMouseRow = 0;
            mMouseCol = col;
            mRow = 0;
        });
        connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int) {
            if (mClick)
                mClick();
        });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (mScroll)
                mScroll();
        });
    }

    QWidget *widget() override { return this; }

    void clear() override
    {
        QTableWidget::clearContents();
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem *h = horizontalHeaderItem(c))
                h->setText(QString());
    }

    void setRows(int rows) override
    {
        setRowCount(std::max(0, rows - mFixedRows));
        if (mRow >= rows)
            mRow = rows - 1;
    }
    int rows() const override { return rowCount() + mFixedRows; }
    void setFixedRows(int fixedRows) override
    {
        const int all = rows();
        mFixedRows = std::clamp(fixedRows, 0, 1);
        horizontalHeader()->setVisible(mFixedRows == 1);
        setRows(all);
    }

    void setFormatString(const QString &format) override
    {
        const QStringList heads = format.split(u'|');
        setColumnCount(int(heads.size()));
        mAlignments.clear();
        for (int c = 0; c < heads.size(); ++c) {
            QString head = heads[c];
            Qt::Alignment align = Qt::AlignLeft;
            if (head.startsWith(u'^'))
                align = Qt::AlignHCenter;
            else if (head.startsWith(u'>'))
                align = Qt::AlignRight;
            if (!head.isEmpty() && QStringLiteral("^<>").contains(head.front()))
                head.remove(0, 1);
            mAlignments.push_back(align | Qt::AlignVCenter);
            auto *item = new QTableWidgetItem(head);
            item->setTextAlignment(kWrappedCentre);
            setHorizontalHeaderItem(c, item);
        }
    }
    int cols() const override { return columnCount(); }

    void setTextMatrix(int row, int col, const QString &text) override
    {
        if (col < 0 || col >= columnCount())
            return;
        if (row < mFixedRows) {
            horizontalHeaderItem(col)->setText(text);
            return;
        }
        QTableWidgetItem *cell = item(row - mFixedRows, col);
        if (!cell) {
            cell = new QTableWidgetItem(text);
            cell->setTextAlignment(alignment(col));
            setItem(row - mFixedRows, col, cell);
        } else {
            cell->setText(text);
        }
    }
    QString textMatrix(int row, int col) const override
    {
        if (col < 0 || col >= columnCount())
            return {};
        if (row < mFixedRows)
            return horizontalHeaderItem(col) ? horizontalHeaderItem(col)->text() : QString();
        const QTableWidgetItem *cell = item(row - mFixedRows, col);
        return cell ? cell->text() : QString();
    }
    void setFixedAlignmentCentred(int col) override
    {
        if (QTableWidgetItem *h = horizontalHeaderItem(col))
            h->setTextAlignment(kWrappedCentre);
    }

    void setColWidth(int col, int pixels) override { setColumnWidth(col, pixels); }
    int colWidth(int col) const override { return columnWidth(col); }
    void setRowHeight(int row, int pixels) override
    {
        if (row < mFixedRows)
            horizontalHeader()->setFixedHeight(pixels);
        else
            QTableWidget::setRowHeight(row - mFixedRows, std::max(pixels, mRowHeightMin));
    }
    int rowHeight(int row) const override
    {
        return row < mFixedRows ? horizontalHeader()->height() : QTableWidget::rowHeight(row - mFixedRows);
    }
    void setRowHeightMin(int pixels) override
    {
        mRowHeightMin = pixels;
        verticalHeader()->setMinimumSectionSize(pixels);
        verticalHeader()->setDefaultSectionSize(pixels);
    }

    void setCellFont(int row, int col, const QFont &font) override
    {
        if (row < mFixedRows) {
            horizontalHeader()->setFont(font);
            return;
        }
        if (!item(row - mFixedRows, col))
            setTextMatrix(row, col, QString());
        if (QTableWidgetItem *cell = item(row - mFixedRows, col))
            cell->setFont(font);
    }
    QFont cellFont(int row, int col) const override
    {
        if (row < mFixedRows)
            return horizontalHeader()->font();
        const QTableWidgetItem *cell = item(row - mFixedRows, col);
        return cell ? cell->font() : font();
    }
    void setColours(const QColor &fixedBackground, const QColor &selectedBackground, const QColor &selectedText) override
    {
        QPalette p = palette();
        p.setColor(QPalette::Highlight, selectedBackground);
        p.setColor(QPalette::HighlightedText, selectedText);
        p.setColor(QPalette::Inactive, QPalette::Highlight, selectedBackground);
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, selectedText);
        setPalette(p);
        // Set again, an equal style sheet would still polish the header anew,
        // and Qt then draws its sections in the default font, not the one set.
        const QString sheet =
            QStringLiteral("QHeaderView::section { background-color: %1; color: black; border: 0px;"
                           " border-right: 1px solid gray; border-bottom: 1px solid gray; padding: 1px; }")
                .arg(fixedBackground.name());
        if (horizontalHeader()->styleSheet() != sheet)
            horizontalHeader()->setStyleSheet(sheet);
    }
    void setWordWrap(bool on) override { QTableWidget::setWordWrap(on); }

    void selectRange(int row, int col, int rowSel, int colSel) override
    {
        clearSelection();
        mRow = row;
        if (row < mFixedRows || rowSel < mFixedRows)
            return;
        const QTableWidgetSelectionRange range(row - mFixedRows, col, rowSel - mFixedRows, colSel);
        setRangeSelected(range, true);
        setCurrentCell(row - mFixedRows, col, QItemSelectionModel::NoUpdate);
    }
    int row() const override { return mRow; }
    int mouseRow() const override { return mMouseRow; }
    int mouseCol() const override { return mMouseCol; }
    int cellTop(int row) const override
    {
        if (row < mFixedRows)
            return horizontalHeader()->geometry().top();
        const QRect r = visualRect(model()->index(row - mFixedRows, 0));
        if (!r.isValid() || r.bottom() < 0 || r.top() > viewport()->height())
            return -1;
        return viewport()->mapTo(this, r.topLeft()).y();
    }
    void scrollTo(int row) override
    {
        if (row >= mFixedRows && row < rows())
            scrollToItem(item(row - mFixedRows, 0) ? item(row - mFixedRows, 0) : nullptr);
    }

    void setHandlers(std::function<void()> click, std::function<void()> scroll,
                     std::function<void()> keyMove) override
    {
        mClick = std::move(click);
        mScroll = std::move(scroll);
        mKeyMove = std::move(keyMove);
    }

protected:
    // The frame takes the highlight colour while the grid has the keyboard:
    // the focused cell's own mark is too faint to find.
    void focusInEvent(QFocusEvent *event) override
    {
        QTableWidget::focusInEvent(event);
        setFrameColour(QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QTableWidget::focusOutEvent(event);
        setFrameColour(QApplication::palette().color(QPalette::Active, QPalette::WindowText));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        mMouseRow = at.isValid() ? at.row() + mFixedRows : -1;
        mMouseCol = at.isValid() ? at.column() : -1;
        QTableWidget::mousePressEvent(event);
        if (at.isValid()) {
            mRow = at.row() + mFixedRows;
            // The whole row is the flex grid's selection, whatever cell was hit.
            selectRange(mRow, 0, mRow, columnCount() - 1);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int before = currentRow();
        QTableWidget::keyPressEvent(event);
        const int now = currentRow();
        if (now < 0 || now == before)
            return;
        mRow = now + mFixedRows;
        selectRange(mRow, 0, mRow, columnCount() - 1);
        if (mKeyMove)
            mKeyMove();
    }
    // The grid's item is a whole row: Home and End go to the first and the
    // last, not to the ends of the row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action == MoveHome || action == MoveEnd)
            modifiers |= Qt::ControlModifier;
        return QTableWidget::moveCursor(action, modifiers);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QTableWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && mMouseRow >= mFixedRows && mClick)
            mClick();
    }

private:
    void setFrameColour(const QColor &colour)
    {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
    }
    Qt::Alignment alignment(int col) const
    {
        return col < int(mAlignments.size()) ? mAlignments[col] : (Qt::AlignLeft | Qt::AlignVCenter);
    }

    int mFixedRows = 1;
    int mRow = 0;
    int mMouseRow = -1;
    int mMouseCol = -1;
    int mRowHeightMin = 0;
    std::vector<Qt::Alignment> mAlignments;
    std::function<void()> mClick;
    std::function<void()> mScroll;
    std::function<void()> mKeyMove;
};

} // namespace

extern "C" __attribute__((visibility("default"))) FlexGrid *CreateFlexGrid(QWidget *parent)
{
    return new FlexGridControl(parent);
}
