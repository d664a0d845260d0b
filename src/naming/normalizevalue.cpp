#include "naming/normalizevalue.h"

#include "naming/matchpattern.h"
#include "naming/textrules.h"

#include <span>

namespace perechen {

namespace {

// One row of a unit table: when the text matches `pattern`, every `from` is
// replaced by `to`, or, with `from` empty, `to` is appended.
struct UnitRule {
    const char16_t *pattern;
    const char16_t *from;
    const char16_t *to;
};

constexpr UnitRule kResistorRules[] = {
    {u"* kOm*", u" kOm", u" кОм"},
    {u"* KOm*", u" KOm", u" кОм"},
    {u"*#kOm*", u"kOm", u" кОм"},
    {u"*#KOm*", u"KOm", u" кОм"},
    {u"* MOm*", u" MOm", u" МОм"},
    {u"*#M *", u"M ", u" МОм "},
    {u"*# M", u" M", u" МОм"},
    {u"*#M", u"M", u" МОм"},
    {u"* Om*", u" Om", u" Ом"},
    {u"*Om*", u"Om", u" Ом"},
    {u"* R*", u" R", u" Ом"},
    {u"*R *", u"R ", u" Ом "},
    {u"*#R*", u"R", u" Ом"},
    {u"*# ±*#*%", u" ±", u" Ом ±"},
    {u"*#k *", u"k ", u" кОм "},
    {u"*#K *", u"K ", u" кОм "},
    {u"*# k", u" k", u" кОм"},
    {u"*# K", u" K", u" кОм"},
    {u"*#k", u"k", u" кОм"},
    {u"*#K", u"K", u" кОм"},
    {u"*#k*", u"k", u" кОм"},
    {u"*#K*", u"K", u" кОм"},
    {u"*#", u"", u" Ом"},
    {u"*# ", u"", u"Ом"},
};

constexpr UnitRule kCapacitorVoltageRules[] = {
    {u"*#kv*", u"kv", u" кВ "},
    {u"*#kV*", u"kV", u" кВ "},
    {u"* kv*", u" kv", u" кВ"},
    {u"* kV*", u" kV", u" кВ"},
    {u"*kv *", u"kv ", u" кВ "},
    {u"*kV *", u"kV ", u" кВ "},
    {u"*#v*", u"v", u" В "},
    {u"*#V*", u"V", u" В "},
    {u"* v*", u" v", u" В"},
    {u"* V*", u" V", u" В"},
    {u"*v *", u"v", u" В "},
    {u"*V *", u"V", u" В "},
};

constexpr UnitRule kCapacitanceRules[] = {
    {u"* uF*", u" uF", u" мкФ"},
    {u"*#uF*", u"uF", u" мкФ"},
    {u"* u*", u" u", u" мкФ"},
    {u"*#u *", u"u ", u" мкФ "},
    {u"*#u", u"u", u" мкФ"},
    {u"*#u*", u"u", u" мкФ"},
    {u"*#U*", u"U", u" мкФ"},
    {u"* nF*", u" nF", u" нФ"},
    {u"*#nF*", u"nF", u" нФ"},
    {u"* n*", u" n", u" нФ"},
    {u"*#n", u"n", u" нФ"},
    {u"*#n *", u"n ", u" нФ "},
    {u"*#n*", u"n", u" нФ "},
    {u"* pF*", u" pF", u" пФ"},
    {u"*#pF*", u"pF", u" пФ"},
    {u"* p*", u" p", u" пФ"},
    {u"*#p *", u"p ", u" пФ "},
    {u"*#p", u"p", u" пФ"},
    {u"*#", u"", u" пФ"},
    {u"*# ", u"", u"пФ"},
};

// No row for a bare number: an inductor value without a unit letter keeps none.
constexpr UnitRule kInductorRules[] = {
    {u"* nH*", u" nH", u" нГ"},
    {u"*#nH *", u"nH", u" нГ "},
    {u"*#nH*", u"nH", u" нГ"},
    {u"* uH*", u" uH", u" мкГ"},
    {u"*#uH *", u"uH", u" мкГ "},
    {u"*#uH*", u"uH", u" мкГ"},
    {u"* mH*", u" mH", u" мГ"},
    {u"*#mH *", u"mH ", u" мГ "},
    {u"*#mH*", u"mH", u" мГ"},
    {u"*#n *", u"n ", u" нГ "},
    {u"*#n*", u"n", u" нГ "},
    {u"*#u *", u"u ", u" мкГ "},
    {u"*#u*", u"u", u" мкГ "},
    {u"*#m *", u"m ", u" мГ "},
    {u"*#m*", u"m", u" мГ "},
};

// The first matching row alone is applied.
QString applyFirstRule(const QString &text, std::span<const UnitRule> rules)
{
    for (const UnitRule &rule : rules) {
        if (!MatchesPattern(text, rule.pattern))
            continue;
        const QString to = QString::fromUtf16(rule.to);
        if (*rule.from == u'\0')
            return text + to;
        return replaceEvery(text, QString::fromUtf16(rule.from), to);
    }
    return text;
}

bool isDigitOrComma(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u',';
}

// "10k 5 %" becomes "10k ± 5%"; whatever follows the first "%" is dropped.
QString toleranceForm(const QString &text)
{
    if (MatchesPattern(text, u"*±*#*%*"))
        return text;
    const qsizetype percent = text.indexOf(u'%');
    qsizetype last = percent - 1;
    while (last >= 0 && text.at(last) == u' ')
        --last;
    if (last < 0)
        return text;
    // The character reached belongs to the number whatever it is; outside
    // the BMP it is two units.
    qsizetype first = last;
    if (first > 0 && text.at(first).isLowSurrogate() && text.at(first - 1).isHighSurrogate())
        --first;
    while (first > 0 && isDigitOrComma(text.at(first - 1)))
        --first;
    if (first == 0)
        return text; // a bare tolerance such as "15%"
    return trimBlanks(text.left(first)) + QStringLiteral(" ± ")
        + text.mid(first, last - first + 1) + u'%';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool startsAt(const QString &text, qsizetype at, QStringView what)
{
    return QStringView(text).mid(at).startsWith(what);
}

// KiCad designs are UTF-8, and KiCad users type "100µF" and "10kΩ". The
// micro sign (U+00B5) reaches the naming as itself, since Windows-1251 holds
// it; the Greek mu and both ohm signs it does not hold, so they arrive in
// the connector's readable stand-in form. Micro becomes the "u" the
// capacitor and inductor tables know; an ohm sign after a resistance (a
// number, or a number and its multiplier letter) says nothing the tables do
// not add themselves and is dropped. Any other ohm sign is left as it stands.
QString unitSigns(QChar kind, const QString &text)
{
    static const QStringView micro[] = {u"\u00B5", u"\u03BC", u"<U+03BC>"};
    static const QStringView ohm[] = {u"\u03A9", u"\u2126", u"<U+03A9>", u"<U+2126>"};
    const auto signAt = [&text](qsizetype at, std::span<const QStringView> signs) -> qsizetype {
        for (const QStringView sign : signs) {
            if (startsAt(text, at, sign))
                return sign.size();
        }
        return 0;
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (kind != u'R') {
            if (const qsizetype n = signAt(i, micro)) {
                out += u'u';
                i += n;
                continue;
            }
        } else if (const qsizetype n = signAt(i, ohm)) {
            qsizetype end = out.size();
            while (end > 0 && out.at(end - 1) == u' ')
                --end;
            const bool afterNumber = end > 0 && isAsciiDigit(out.at(end - 1));
            const bool afterMultiplier = end > 1 && QStringView(u"kKMR").contains(out.at(end - 1))
                && isAsciiDigit(out.at(end - 2));
            if (afterNumber || afterMultiplier) {
                i += n;
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

// Designers write "0.5%" with a point, put the voltage after the tolerance,
// use the unit letter as the decimal mark ("4k7", "R47") and glue "MOm" to
// the number. The unit tables read none of these as meant, so such texts are
// first brought into the notation the tables were made for. `kind` is the
// designator's first letter: R, C or L.
QString designerNotation(QChar kind, QString text)
{
    text = unitSigns(kind, text);

    // The tolerance number takes a point as well as a comma.
    if (const qsizetype percent = text.indexOf(u'%'); percent >= 0) {
        qsizetype end = percent;
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        qsizetype start = end;
        while (start > 0 && (isDigitOrComma(text.at(start - 1)) || text.at(start - 1) == u'.'))
            --start;
        if (start < end) {
            for (qsizetype i = start; i < end; ++i) {
                if (text.at(i) == u'.')
                    text[i] = u',';
            }
            // Words after the tolerance ("10% 50V") would be dropped with
            // everything behind the "%": they go before it. A text that
            // already has its "±" keeps all its words where they stand.
            const QString after = text.mid(percent + 1);
            if (start > 0 && text.at(start - 1) == u' ' && !trimBlanks(after).isEmpty() && !after.contains(u'%')
                && !MatchesPattern(text, u"*±*#*%*")) {
                text = trimBlanks(text.left(start)) + u' ' + trimBlanks(after) + u' '
                    + text.mid(start, percent - start + 1);
            }
        }
    }

    QString letters;
    switch (kind.unicode()) {
    case u'R':
        letters = QStringLiteral("RKkM");
        break;
    case u'C':
        letters = QStringLiteral("pnu");
        break;
    default:
        letters = QStringLiteral("num");
        break;
    }
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == u' ') {
            out += u' ';
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end) != u' ')
            ++end;
        const QStringView word = QStringView(text).mid(i, end - i);
        i = end;
        qsizetype lead = 0;
        while (lead < word.size() && isAsciiDigit(word.at(lead)))
            ++lead;
        qsizetype tail = lead + 1;
        while (tail < word.size() && isAsciiDigit(word.at(tail)))
            ++tail;
        const bool infix = lead > 0 && lead + 1 < word.size() && tail == word.size() && letters.contains(word.at(lead));
        if (infix) {
            // "4k7" is 4.7k
            out += word.left(lead);
            out += u'.';
            out += word.mid(lead + 1);
            out += word.at(lead);
        } else if (kind == u'R' && lead == 0 && word.size() > 1 && word.at(0) == u'R' && tail == word.size()) {
            // "R47" is 0.47R
            out += u"0.";
            out += word.mid(1);
            out += u'R';
        } else {
            out += word;
        }
    }
    text = out;

    if (kind == u'R') {
        for (qsizetype at = text.indexOf(u"MOm"); at >= 0; at = text.indexOf(u"MOm", at + 3)) {
            if (at > 0 && isAsciiDigit(text.at(at - 1))) {
                text.insert(at, u' ');
                ++at;
            }
        }
    }
    return text;
}

} // namespace

QChar ValueUnitLetter(QStringView refDes)
{
    if (refDes.startsWith(u'R') || refDes.startsWith(u'C') || refDes.startsWith(u'L'))
        return refDes.front();
    return {};
}

QString NormalizeValue(QString refDes, QString value)
{
    const QChar kind = ValueUnitLetter(refDes);
    if (!kind.isNull())
        value = designerNotation(kind, value);
    QString text = toleranceForm(value);
    if (kind == u'R') {
        text = applyFirstRule(text, kResistorRules);
    } else if (kind == u'C') {
        text = applyFirstRule(text, kCapacitorVoltageRules);
        text = applyFirstRule(text, kCapacitanceRules);
    } else if (kind == u'L') {
        text = applyFirstRule(text, kInductorRules);
    }
    text = replaceEvery(text, QStringLiteral("."), QStringLiteral(","));
    return replaceEvery(text, QStringLiteral("*"), QString());
}

QString SetValueTolerance(QString value, QString tolerance)
{
    const qsizetype percent = value.indexOf(u'%');
    if (percent < 0)
        return value + u' ' + tolerance;
    const QChar mark = value.contains(u'±') ? QChar(u'±') : QChar(u' ');
    const qsizetype found = percent > 0 ? value.lastIndexOf(mark, percent - 1) : -1;
    // Landing on the first character counts as reaching the start of the text.
    if (found <= 0)
        return tolerance;
    return trimBlanks(trimBlanks(value.left(found)) + u' ' + tolerance);
}

} // namespace perechen
