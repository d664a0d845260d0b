#include "naming/partnumber.h"

#include "naming/matchpattern.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

namespace perechen {

namespace {

struct CodeRow {
    const char16_t *pattern;
    const char16_t *code;
};

QString firstMatch(const QString &text, std::span<const CodeRow> rows, const char16_t *otherwise)
{
    for (const CodeRow &row : rows)
        if (MatchesPattern(text, row.pattern))
            return QString::fromUtf16(row.code);
    return QString::fromUtf16(otherwise);
}

constexpr CodeRow kEpcosVoltage[] = {
    {u"*6,3 В*", u"7"},
    {u"*10 В*", u"8"},
    {u"*16 В*", u"9"},
    {u"*25 В*", u"0"},
    {u"*50 В*", u"5"},
    {u"*100 В*", u"1"},
    {u"*200 В*", u"2"},
    {u"*500 В*", u"3"},
};

constexpr CodeRow kAvxVoltage[] = {
    {u"*2,5 В*", u"002"},
    {u"*4 В*", u"004"},
    {u"*6,3 В*", u"006"},
    {u"*10 В*", u"010"},
    {u"*16 В*", u"016"},
    {u"*20 В*", u"020"},
    {u"*25 В*", u"025"},
    {u"*35 В*", u"035"},
    {u"*50 В*", u"050"},
};

// The per-cent rows need a blank before the number: "± 0,5%" gives no letter.
constexpr CodeRow kToleranceLetters[] = {
    {u"*± 0,1 пФ*", u"B"},
    {u"*± 0,25 пФ*", u"C"},
    {u"*± 0,5 пФ*", u"D"},
    {u"* 1%*", u"F"},
    {u"* 2%*", u"G"},
    {u"* 5%*", u"J"},
    {u"* 10%*", u"K"},
    {u"* 20%*", u"M"},
};

constexpr CodeRow kAvxCases[] = {
    {u"*3216-18*", u"TPSA"},
    {u"*3528-21*", u"TPSB"},
    {u"*6032-28*", u"TPSC"},
    {u"*7343-31*", u"TPSD"},
    {u"*7343-43*", u"TPSE"},
    {u"*2012-12*", u"TPSR"},
    {u"*3216-12*", u"TPSS"},
    {u"*3528-12*", u"TPST"},
    {u"*7361-38*", u"TPSV"},
    {u"*6032-15*", u"TPSW"},
    {u"*7343-15*", u"TPSX"},
    {u"*7343-20*", u"TPSY"},
};

constexpr const char16_t *kEpcosSizes[] = {u"*0402*", u"*0603*", u"*0805*", u"*1206*",
                                           u"*1210*", u"*1812*", u"*2220*"};

enum class EpcosTail { Zero, FiveBelow10pF, ZeroBelow10pFElseStar };

// One dielectric row: its tests, the series per size of kEpcosSizes (null:
// no such series) and the tail rule.
struct EpcosSeries {
    const char16_t *tests[4];
    const char16_t *series[7];
    EpcosTail tail;
};

constexpr EpcosSeries kEpcosSeries[] = {
    {{u"*X5R*"},
     {u"B37621", u"B37631", u"B37641", u"B37572", u"B37650", u"B37653", nullptr},
     EpcosTail::Zero},
    // Letter O and digit 0 are both accepted, and told apart.
    {{u"*COG*", u"*C0G*", u"*NPO*", u"*NP0*"},
     {u"B37920", u"B37930", u"B37940", u"B37871", u"B37949", nullptr, nullptr},
     EpcosTail::FiveBelow10pF},
    {{u"*X7R*"},
     {u"B37921", u"B37931", u"B37941", u"B37872", u"B37950", u"B37953", u"B37956"},
     EpcosTail::Zero},
    {{u"*HQF*"},
     {u"B37923", u"B37933", nullptr, nullptr, nullptr, nullptr, nullptr},
     EpcosTail::ZeroBelow10pFElseStar},
    {{u"*CPPS*"},
     {nullptr, u"B37937", u"B37947", nullptr, nullptr, nullptr, nullptr},
     EpcosTail::Zero},
};

bool matchesAny(const QString &text, const char16_t *const (&tests)[4])
{
    for (const char16_t *test : tests)
        if (test && MatchesPattern(text, test))
            return true;
    return false;
}

QString epcosCode(const QString &base)
{
    QString series = QStringLiteral("?");
    QString tail;
    for (const EpcosSeries &row : kEpcosSeries) {
        if (!matchesAny(base, row.tests))
            continue;
        // The first size that occurs decides, even where the row has no
        // series for it.
        for (std::size_t i = 0; i < std::size(kEpcosSizes); ++i) {
            if (MatchesPattern(base, kEpcosSizes[i])) {
                if (row.series[i])
                    series = QString::fromUtf16(row.series[i]);
                break;
            }
        }
        const bool below10pF = PicofaradValue(base) < 10.0f;
        switch (row.tail) {
        case EpcosTail::Zero:
            tail = QStringLiteral("0");
            break;
        case EpcosTail::FiveBelow10pF:
            tail = below10pF ? QStringLiteral("5") : QStringLiteral("0");
            break;
        case EpcosTail::ZeroBelow10pFElseStar:
            tail = below10pF ? QStringLiteral("0") : QStringLiteral("*");
            break;
        }
        break;
    }
    return series + EpcosVoltageCode(base) + CapacitanceCode(base) + ToleranceLetter(base) + tail
        + QStringLiteral("60");
}

QString avxCode(const QString &base)
{
    return firstMatch(base, kAvxCases, u"?") + CapacitanceCode(base) + ToleranceLetter(base)
        + AvxVoltageCode(base);
}

// The number written just before the unit that starts at `unitAt`: the run
// of digits and commas to its left, commas read as decimal points, up to the
// first other character. Nothing readable reads as 0.
double numberBefore(const QString &text, qsizetype unitAt)
{
    qsizetype first = unitAt;
    while (first > 0) {
        const QChar c = text.at(first - 1);
        if (!((c >= u'0' && c <= u'9') || c == u','))
            break;
        --first;
    }
    std::string digits;
    bool point = false;
    for (qsizetype i = first; i < unitAt; ++i) {
        const char c = char(text.at(i).unicode());
        if (c == ',') {
            if (point)
                break; // "1,2,3" reads as 1.2
            point = true;
            digits += '.';
        } else {
            digits += c;
        }
    }
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return read.ec == std::errc() ? value : 0.0;
}

// Plain decimal notation, at most 15 significant digits, never an exponent;
// the decimal mark is the list's comma.
QString plainDecimal(double value)
{
    // A run of hundreds of digits overflows; it has no code either way.
    if (value == 0.0 || !std::isfinite(value))
        return QStringLiteral("0");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf is "d.dddddddddddddde±XX": one digit, the point, 14 digits.
    std::string mantissa(1, buf[0]);
    mantissa.append(buf + 2, 14);
    const int exponent = std::atoi(buf + 17);
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    std::string out;
    if (exponent < 0) {
        out = "0," + std::string(std::size_t(-exponent - 1), '0') + mantissa;
    } else if (std::size_t(exponent) + 1 >= mantissa.size()) {
        out = mantissa + std::string(std::size_t(exponent) + 1 - mantissa.size(), '0');
    } else {
        out = mantissa.substr(0, std::size_t(exponent) + 1) + ',' + mantissa.substr(std::size_t(exponent) + 1);
    }
    return QString::fromLatin1(out);
}

} // namespace

QString BuildPartNumber(QString base, QString maker)
{
    if (maker == u"EPCOS")
        return epcosCode(base);
    if (maker == u"AVX")
        return avxCode(base);
    return QString();
}

QString EpcosVoltageCode(QString base)
{
    return firstMatch(base, kEpcosVoltage, u"?");
}

QString AvxVoltageCode(QString base)
{
    return firstMatch(base, kAvxVoltage, u"?");
}

QString ToleranceLetter(QString base)
{
    return firstMatch(base, kToleranceLetters, u"");
}

QString CapacitanceCode(QString base)
{
    // The order of the units decides, not their position in the text.
    static constexpr struct {
        const char16_t *unit;
        double multiplier;
    } kUnits[] = {{u" пФ", 1.0}, {u" нФ", 1e3}, {u" мкФ", 1e6}};
    for (const auto &unit : kUnits) {
        const qsizetype at = base.indexOf(QStringView(unit.unit));
        if (at < 0)
            continue;
        const QString s = plainDecimal(numberBefore(base, at) * unit.multiplier);
        return s.left(2) + QString::number(s.size() - 2);
    }
    return QString();
}

float PicofaradValue(QString base)
{
    const qsizetype at = base.indexOf(QStringView(u" пФ"));
    return at < 0 ? 0.0f : float(numberBefore(base, at));
}

} // namespace perechen
