#include "naming/textrules.h"

namespace perechen {

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QString replaceEvery(const QString &text, const QString &from, const QString &to)
{
    if (from.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    for (qsizetype hit = text.indexOf(from, 0, Qt::CaseSensitive); hit >= 0;
         hit = text.indexOf(from, pos, Qt::CaseSensitive)) {
        result.append(QStringView(text).mid(pos, hit - pos));
        result += to;
        pos = hit + from.size();
    }
    result.append(QStringView(text).mid(pos));
    return result;
}

int compareOrdinal(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // At the first difference a surrogate stands for a code point above
        // every BMP unit, though its unit value lies below U+E000.
        const bool xs = QChar::isSurrogate(x);
        const bool ys = QChar::isSurrogate(y);
        if (xs != ys)
            return xs ? 1 : -1;
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace perechen
