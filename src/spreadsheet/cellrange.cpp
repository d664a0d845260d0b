#include "spreadsheet/cellrange.h"

#include "spreadsheet/sheeterror.h"

#include <QStringList>

#include <algorithm>

namespace perechen {
namespace {

[[noreturn]] void badAddress(const QString &a1)
{
    throw SheetError(QStringLiteral("Неверный адрес ячеек: \"%1\"").arg(a1).toStdString());
}

// One end of an address: letters, digits or both, "$" allowed before each.
struct End {
    int row = 0;    // 0: not given
    int column = 0; // 0: not given
};

End parseEnd(const QString &text, const QString &whole)
{
    End end;
    int i = 0;
    const int n = int(text.size());
    if (i < n && text[i] == u'$')
        ++i;
    qint64 column = 0;
    while (i < n && text[i].toUpper() >= u'A' && text[i].toUpper() <= u'Z') {
        column = column * 26 + (text[i].toUpper().unicode() - u'A' + 1);
        if (column > kMaxColumns)
            badAddress(whole);
        ++i;
    }
    if (i < n && text[i] == u'$')
        ++i;
    qint64 row = 0;
    const int digitsFrom = i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        row = row * 10 + (text[i].unicode() - u'0');
        if (row > kMaxRows)
            badAddress(whole);
        ++i;
    }
    if (i != n || (column == 0 && i == digitsFrom) || (i > digitsFrom && row == 0))
        badAddress(whole);
    end.row = int(row);
    end.column = int(column);
    return end;
}

} // namespace

CellRange CellRange::parse(const QString &a1)
{
    const QStringList parts = a1.trimmed().split(u':');
    if (parts.size() > 2 || parts.first().isEmpty())
        badAddress(a1);
    const End a = parseEnd(parts.first(), a1);
    const End b = parts.size() == 2 ? parseEnd(parts.last(), a1) : a;
    const bool wholeColumns = a.row == 0 && b.row == 0;
    const bool wholeRows = a.column == 0 && b.column == 0;
    if (parts.size() == 1 && (wholeColumns || wholeRows))
        badAddress(a1); // "A" or "5" alone is no address
    if ((a.row == 0) != (b.row == 0) || (a.column == 0) != (b.column == 0))
        badAddress(a1);
    CellRange r;
    r.top = wholeColumns ? 1 : std::min(a.row, b.row);
    r.bottom = wholeColumns ? kMaxRows : std::max(a.row, b.row);
    r.left = wholeRows ? 1 : std::min(a.column, b.column);
    r.right = wholeRows ? kMaxColumns : std::max(a.column, b.column);
    return r;
}

CellRange CellRange::relative(const QString &a1) const
{
    const CellRange r = parse(a1);
    // Whole rows stay whole rows, whole columns whole columns.
    const int dr = r.isWholeColumns() ? 0 : top - 1;
    const int dc = r.isWholeRows() ? 0 : left - 1;
    const CellRange moved = r.offset(dr, dc);
    if (!moved.isValid())
        badAddress(a1);
    return moved;
}

QString columnName(int column)
{
    QString name;
    while (column > 0) {
        const int d = (column - 1) % 26;
        name.prepend(QChar(u'A' + d));
        column = (column - 1) / 26;
    }
    return name;
}

QString CellRange::toA1() const
{
    if (isWholeRows() && !isWholeColumns())
        return QStringLiteral("%1:%2").arg(top).arg(bottom);
    if (isWholeColumns() && !isWholeRows())
        return columnName(left) + u':' + columnName(right);
    const QString first = columnName(left) + QString::number(top);
    if (isSingleCell())
        return first;
    return first + u':' + columnName(right) + QString::number(bottom);
}

} // namespace perechen
