#include "store/titleblockrules.h"

#include "naming/matchpattern.h"
#include "naming/textrules.h"

#include <QDate>
#include <QRegularExpression>

namespace perechen {

namespace {

// The list's designation from the schematic's: the same document number,
// the kind code of a list.
QString listDesignation(const QString &schematic)
{
    if (schematic.endsWith(QStringLiteral("ПЭ3")) || !schematic.endsWith(QStringLiteral("Э3")))
        return schematic;
    return schematic.chopped(2) + QStringLiteral("ПЭ3");
}

// KiCad's own form (yyyy-mm-dd) and the two Russian ones, as the panel
// writes dates (dd.mm.yy); anything that is no calendar date gives nothing.
QString panelDate(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression dotted(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{2}|\\d{4})$"));
    int year = 0, month = 0, day = 0;
    if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if (const QRegularExpressionMatch d = dotted.match(text); d.hasMatch()) {
        day = d.captured(1).toInt();
        month = d.captured(2).toInt();
        year = d.captured(3).size() == 2 ? 2000 + d.captured(3).toInt() : d.captured(3).toInt();
    } else {
        return {};
    }
    const QDate date(year, month, day);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yy")) : QString();
}

} // namespace

QString DocumentKindOf(const QString &designation)
{
    return MatchesPattern(designation, u"* ПЭ#*") ? QStringLiteral("Перечень элементов") : QString();
}

TitleBlockRecord TitleBlockFromDesign(const DesignTitleTexts &texts)
{
    const struct {
        QStringView name;
        QString TitleBlockRecord::*field;
    } placed[] = {
        {u"comment1", &TitleBlockRecord::OBOZ}, {u"title", &TitleBlockRecord::NAIM},
        {u"company", &TitleBlockRecord::FIRM},  {u"comment2", &TitleBlockRecord::DESI},
        {u"comment3", &TitleBlockRecord::CHEC}, {u"comment4", &TitleBlockRecord::APPR},
        {u"date", &TitleBlockRecord::DESD},
    };
    TitleBlockRecord record;
    for (const auto &[name, text] : texts) {
        for (const auto &p : placed) {
            if (p.name == name)
                record.*p.field = trimBlanks(text);
        }
    }
    record.OBOZ = listDesignation(record.OBOZ);
    record.DESD = panelDate(record.DESD);
    record.TDOC = DocumentKindOf(record.OBOZ);
    return record;
}

} // namespace perechen
