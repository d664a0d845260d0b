#include "naming/composename.h"

#include "naming/matchpattern.h"
#include "naming/normalizevalue.h"
#include "naming/partnumber.h"
#include "naming/textrules.h"

namespace perechen {

namespace {

// AVX TPS case letters and their case sizes, the texts BuildPartNumber looks
// for when it chooses the case code.
constexpr struct {
    char16_t letter;
    const char16_t *size;
} kTpsCases[] = {
    {u'A', u"3216-18"}, {u'B', u"3528-21"}, {u'C', u"6032-28"}, {u'D', u"7343-31"},
    {u'E', u"7343-43"}, {u'R', u"2012-12"}, {u'S', u"3216-12"}, {u'T', u"3528-12"},
    {u'V', u"7361-38"}, {u'W', u"6032-15"}, {u'X', u"7343-15"}, {u'Y', u"7343-20"},
};

} // namespace

QString CaseSizeFromType(QString type)
{
    if (const qsizetype underscore = type.indexOf(u'_'); underscore >= 0) {
        if (MatchesPattern(type, u"[CR]_####"))
            return type.mid(2);
        return type.left(underscore);
    }
    if (MatchesPattern(type, u"TPS-[A-Z]")) {
        const QChar letter = type.at(4);
        for (const auto &tps : kTpsCases)
            if (letter == tps.letter)
                return QString::fromUtf16(tps.size);
        return QStringLiteral("TPS") + letter;
    }
    return type;
}

QString SubtypeForName(QString sType)
{
    return sType;
}

QString ComposeName(QString refDes, QString title, QString type, QString sType, QString value,
                    QString addit, QString docum)
{
    QString base = trimBlanks(CaseSizeFromType(type) + u' ' + SubtypeForName(sType) + u' '
                              + NormalizeValue(refDes, value));
    // Placeholders that library symbols leave in unfilled attributes; removed
    // after trimming, so the blank that separated them stays.
    base = replaceEvery(base, QStringLiteral("{ID}"), QString());
    base = replaceEvery(base, QStringLiteral("{Value}"), QString());
    base = replaceEvery(base, QStringLiteral("  "), QStringLiteral(" "));
    // A base that begins with a document designation keeps its points, and
    // so does every order code in it.
    if (!MatchesPattern(base, u"????.######.###*"))
        base = DecimalCommas(base);

    if (docum == u"EPCOS")
        return title + u' ' + BuildPartNumber(base, docum) + QStringLiteral(" (") + base + u' ' + addit + QStringLiteral(") ") + docum;
    if (docum == u"AVX")
        return title + u' ' + BuildPartNumber(base, docum) + addit + QStringLiteral(" (") + base + QStringLiteral(") ") + docum;
    return title + u' ' + base + u' ' + addit + u' ' + docum;
}

QString NameComposer::operator()(const QString &refDes, const QString &title, const QString &type,
                                 const QString &sType, const QString &value, const QString &addit,
                                 const QString &docum)
{
    Key key{ValueUnitLetter(refDes), title, type, sType, value, addit, docum};
    if (const auto it = mNames.constFind(key); it != mNames.cend())
        return *it;
    QString name = ComposeName(refDes, title, type, sType, value, addit, docum);
    mNames.insert(std::move(key), name);
    return name;
}

} // namespace perechen
