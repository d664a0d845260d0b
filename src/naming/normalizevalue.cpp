#include "naming/normalizevalue.h"

#include "naming/matchpattern.h"
#include "naming/textrules.h"

#include <algorithm>
#include <span>

namespace perechen {

namespace {

// One row of a unit table: when the text matches `pattern`, every `from` is
// replaced by `to`, or, with `from` empty, `to` is appended. A row marked
// `afterNumber` adds a unit behind a word and applies only where that word is
// a number: a code such as "CM4" or "47053-1000" is no quantity.
struct UnitRule {
    const char16_t *pattern;
    const char16_t *from;
    const char16_t *to;
    bool afterNumber = false;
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
    {u"*# ±*#*%", u" ±", u" Ом ±", true},
    {u"*#k *", u"k ", u" кОм "},
    {u"*#K *", u"K ", u" кОм "},
    {u"*# k", u" k", u" кОм"},
    {u"*# K", u" K", u" кОм"},
    {u"*#k", u"k", u" кОм"},
    {u"*#K", u"K", u" кОм"},
    {u"*#k*", u"k", u" кОм"},
    {u"*#K*", u"K", u" кОм"},
    {u"*#", u"", u" Ом", true},
    {u"*# ", u"", u"Ом", true},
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
    {u"*#", u"", u" пФ", true},
    {u"*# ", u"", u"пФ", true},
};

// No row for a bare number: an inductor value without a unit letter keeps none.
// The henry is written "Гн" (ГОСТ 8.417), not "Г".
constexpr UnitRule kInductorRules[] = {
    {u"* nH*", u" nH", u" нГн"},
    {u"*#nH *", u"nH", u" нГн "},
    {u"*#nH*", u"nH", u" нГн"},
    {u"* uH*", u" uH", u" мкГн"},
    {u"*#uH *", u"uH", u" мкГн "},
    {u"*#uH*", u"uH", u" мкГн"},
    {u"* mH*", u" mH", u" мГн"},
    {u"*#mH *", u"mH ", u" мГн "},
    {u"*#mH*", u"mH", u" мГн"},
    {u"*#n *", u"n ", u" нГн "},
    {u"*#n*", u"n", u" нГн "},
    {u"*#u *", u"u ", u" мкГн "},
    {u"*#u*", u"u", u" мкГн "},
    {u"*#m *", u"m ", u" мГн "},
    {u"*#m*", u"m", u" мГн "},
};

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The word that ends just before `end` (blanks before `end` passed over).
QStringView wordBefore(const QString &text, qsizetype end)
{
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    qsizetype start = end;
    while (start > 0 && text.at(start - 1) != u' ')
        --start;
    return QStringView(text).mid(start, end - start);
}

// A code, not a quantity: a word holding a letter, or a dash after its first
// character ("CM4", "47053-1000", "1N4148").
bool isCodeWord(QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c.isLetter() || (c == u'-' && i > 0))
            return true;
    }
    return false;
}

// The first matching row alone is applied.
QString applyFirstRule(const QString &text, std::span<const UnitRule> rules)
{
    for (const UnitRule &rule : rules) {
        if (!MatchesPattern(text, rule.pattern))
            continue;
        const QString to = QString::fromUtf16(rule.to);
        const bool append = *rule.from == u'\0';
        const QString from = append ? QString() : QString::fromUtf16(rule.from);
        if (rule.afterNumber && isCodeWord(wordBefore(text, append ? text.size() : text.indexOf(from))))
            return text;
        if (append)
            return text + to;
        return replaceEvery(text, from, to);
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
        } else if (lead == 0 && word.size() > 1 && tail == word.size()
                   && (kind == u'R' ? word.at(0) == u'R' : letters.contains(word.at(0)))) {
            // "R47" is 0.47R, "u1" 0.1u
            out += u"0.";
            out += word.mid(1);
            out += word.at(0);
        } else if (word.size() > 1 && (word.at(0) == u'.' || word.at(0) == u',') && isAsciiDigit(word.at(1))) {
            // ".1u" is 0.1u
            out += u'0';
            out += word;
        } else {
            out += word;
        }
    }
    text = out;

    if (kind == u'R') {
        // "4.7kOhm", "10 ohm": the tables know the ohm as "Om"
        text = replaceEvery(text, QStringLiteral("Ohm"), QStringLiteral("Om"));
        text = replaceEvery(text, QStringLiteral("ohm"), QStringLiteral("Om"));
        for (qsizetype at = text.indexOf(u"MOm"); at >= 0; at = text.indexOf(u"MOm", at + 3)) {
            if (at > 0 && isAsciiDigit(text.at(at - 1))) {
                text.insert(at, u' ');
                ++at;
            }
        }
    }
    return text;
}


// The start of a word that is a quantity: its number ("330", "4.7", "0,1",
// ".1") and where the number ends; 0 when the word does not begin with one.
qsizetype numberEnd(QStringView word)
{
    qsizetype end = 0;
    bool digit = false;
    while (end < word.size() && (isAsciiDigit(word.at(end)) || word.at(end) == u'.' || word.at(end) == u',')) {
        digit = digit || isAsciiDigit(word.at(end));
        ++end;
    }
    return digit ? end : 0;
}

struct Spelling {
    QStringView russian;
    QStringView latin;
};

// Russian designers type the multiplier and the unit in Russian: "330к",
// "4,7мк", "1н2", "1.5кОм", "10мкГн". Such a word is spelled the Latin way
// the unit tables read, and only where they will read it; any other word
// stays as typed. Units are tried before multipliers ("Гн" is no giga).
constexpr Spelling kRussianUnits[] = {
    {u"Ом", u"Om"}, {u"Гн", u"H"}, {u"Гц", u"Hz"}, {u"Вт", u"W"}, {u"Ф", u"F"}, {u"В", u"V"}, {u"А", u"A"},
};
constexpr Spelling kRussianMultipliers[] = {
    {u"мк", u"u"}, {u"п", u"p"}, {u"н", u"n"}, {u"м", u"m"}, {u"к", u"k"}, {u"М", u"M"}, {u"Г", u"G"},
};

const Spelling *spellingAt(QStringView text, std::span<const Spelling> table)
{
    for (const Spelling &s : table) {
        if (text.startsWith(s.russian))
            return &s;
    }
    return nullptr;
}

// The multiplier letters each kind's table reads; the units any kind reads
// are the ones of unitWords below, and its own.
QStringView kindMultipliers(QChar kind)
{
    switch (kind.unicode()) {
    case u'R':
        return u"kM";
    case u'C':
        return u"pnu";
    case u'L':
        return u"num";
    default:
        return u"";
    }
}

bool kindReadsUnit(QChar kind, QStringView unit)
{
    if (unit == u"A" || unit == u"Hz" || unit == u"W" || unit == u"V")
        return true;
    return (kind == u'R' && unit == u"Om") || (kind == u'C' && unit == u"F") || (kind == u'L' && unit == u"H");
}

QString latinWord(QChar kind, QStringView word)
{
    const qsizetype number = numberEnd(word);
    if (number == 0 || number == word.size() || isAsciiLetter(word.at(number)))
        return QString();
    QString out = word.left(number).toString();
    QStringView rest = word.mid(number);
    const Spelling *multiplier = nullptr;
    const Spelling *unit = spellingAt(rest, kRussianUnits);
    if (unit == nullptr) {
        multiplier = spellingAt(rest, kRussianMultipliers);
        if (multiplier == nullptr)
            return QString();
        rest = rest.mid(multiplier->russian.size());
        unit = spellingAt(rest, kRussianUnits);
    }
    if (unit != nullptr) {
        rest = rest.mid(unit->russian.size());
        if (!rest.isEmpty() || !kindReadsUnit(kind, unit->latin))
            return QString();
    } else {
        // "330к" or "4к7": a multiplier the kind's table reads, then digits or nothing
        if (!kindMultipliers(kind).contains(multiplier->latin))
            return QString();
        for (const QChar c : rest) {
            if (!isAsciiDigit(c))
                return QString();
        }
    }
    if (multiplier != nullptr)
        out += multiplier->latin;
    if (unit != nullptr)
        out += unit->latin;
    out += rest;
    return out;
}

// Applies `change` to every blank-separated word; a null result keeps the word.
template <typename Change>
QString eachWord(const QString &text, Change change)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        while (end < text.size() && text.at(end) != u' ')
            ++end;
        if (end == i) {
            out += u' ';
            ++i;
            continue;
        }
        const QStringView word = QStringView(text).mid(i, end - i);
        const QString changed = change(word);
        out += changed.isNull() ? word : QStringView(changed);
        i = end;
    }
    return out;
}

bool hasCyrillic(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0410 && c.unicode() <= 0x044F)
            return true;
    }
    return false;
}

QString russianNotation(QChar kind, const QString &text)
{
    if (!hasCyrillic(text))
        return text;
    return eachWord(text, [kind](QStringView word) { return latinWord(kind, word); });
}

// "1/4W": the fraction as a decimal, when it has one of at most four places.
QString decimalFraction(QStringView number)
{
    const qsizetype slash = number.indexOf(u'/');
    if (slash < 0)
        return number.toString();
    bool okNum = false;
    bool okDen = false;
    const int num = number.left(slash).toInt(&okNum);
    const int den = number.mid(slash + 1).toInt(&okDen);
    if (!okNum || !okDen || den <= 0)
        return QString();
    const long long scaled = 10000LL * num;
    if (scaled % den != 0)
        return QString();
    QString out = QString::number(double(num) / den, 'f', 4);
    while (out.endsWith(u'0'))
        out.chop(1);
    if (out.endsWith(u'.'))
        out.chop(1);
    return out;
}

// Quantities of any part: current, frequency, power and voltage ("0.5A",
// "8MHz", "1/4W", "500mA", "12V") become number, blank, Russian unit.
// A capacitor's voltage is its table's business.
QString unitWords(QChar kind, const QString &text)
{
    struct Unit {
        QStringView latin, russian;
    };
    static constexpr Unit kUnits[] = {{u"Hz", u"Гц"}, {u"W", u"Вт"}, {u"A", u"А"}, {u"V", u"В"}};
    static constexpr Spelling kMultipliers[] = {
        {u"мк", u"\u00B5"}, {u"мк", u"\u03BC"}, {u"мк", u"<U+03BC>"}, {u"мк", u"u"},
        {u"м", u"m"}, {u"к", u"k"}, {u"М", u"M"}, {u"Г", u"G"},
    };
    return eachWord(text, [kind](QStringView word) -> QString {
        qsizetype number = numberEnd(word);
        if (number == 0)
            return QString();
        // "1/4W"
        if (number < word.size() && word.at(number) == u'/') {
            const qsizetype den = numberEnd(word.mid(number + 1));
            if (den == 0)
                return QString();
            number += 1 + den;
        }
        const QStringView rest = word.mid(number);
        for (const Unit &unit : kUnits) {
            if ((kind == u'C' && unit.latin == u"V") || !rest.endsWith(unit.latin))
                continue;
            const QStringView multiplier = rest.chopped(unit.latin.size());
            QStringView prefix;
            if (!multiplier.isEmpty()) {
                const auto m = std::find_if(std::begin(kMultipliers), std::end(kMultipliers),
                                            [&](const Spelling &s) { return s.latin == multiplier; });
                if (m == std::end(kMultipliers))
                    continue;
                prefix = m->russian;
            }
            const QString value = decimalFraction(word.left(number));
            if (value.isEmpty())
                return QString();
            return value + u' ' + prefix.toString() + unit.russian.toString();
        }
        return QString();
    });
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
    value = russianNotation(kind, value);
    if (!kind.isNull())
        value = designerNotation(kind, value);
    value = unitWords(kind, value);
    QString text = toleranceForm(value);
    if (kind == u'R') {
        text = applyFirstRule(text, kResistorRules);
    } else if (kind == u'C') {
        text = applyFirstRule(text, kCapacitorVoltageRules);
        text = applyFirstRule(text, kCapacitanceRules);
    } else if (kind == u'L') {
        text = applyFirstRule(text, kInductorRules);
    }
    text = DecimalCommas(text);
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
