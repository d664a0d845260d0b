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

QString DecimalCommas(const QString &text)
{
    if (!text.contains(u'.'))
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size();) {
        qsizetype end = i;
        bool latin = false;
        while (end < out.size() && out.at(end) != u' ') {
            const QChar c = out.at(end);
            latin = latin || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            ++end;
        }
        if (!latin) {
            for (qsizetype k = i; k < end; ++k) {
                if (out.at(k) == u'.')
                    out[k] = u',';
            }
        }
        i = end + 1;
    }
    return out;
}

} // namespace perechen
