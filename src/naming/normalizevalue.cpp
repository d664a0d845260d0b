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

} // namespace

QString NormalizeValue(QString refDes, QString value)
{
    QString text = toleranceForm(value);
    if (refDes.startsWith(u'R')) {
        text = applyFirstRule(text, kResistorRules);
    } else if (refDes.startsWith(u'C')) {
        text = applyFirstRule(text, kCapacitorVoltageRules);
        text = applyFirstRule(text, kCapacitanceRules);
    } else if (refDes.startsWith(u'L')) {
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
