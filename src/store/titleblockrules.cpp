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

// The names of the schematic documents by their codes (ГОСТ 2.701).
constexpr struct {
    QStringView code;
    QStringView name;
} kSchematicKinds[] = {
    {u"Э1", u"Схема электрическая структурная"},  {u"Э2", u"Схема электрическая функциональная"},
    {u"Э3", u"Схема электрическая принципиальная"}, {u"Э4", u"Схема электрическая соединений"},
    {u"Э5", u"Схема электрическая подключения"},  {u"Э6", u"Схема электрическая общая"},
    {u"Э7", u"Схема электрическая расположения"},
};

// Whether a line of the title names the schematic's own document: the
// principal circuit diagram, or the kind the designation's code stands for.
bool namesTheSchematic(const QString &line, const QString &designation)
{
    const QString text = trimBlanks(line);
    for (const auto &kind : kSchematicKinds) {
        if (text.compare(kind.name, Qt::CaseInsensitive) != 0)
            continue;
        if (kind.code == u"Э3" || trimBlanks(designation).endsWith(kind.code))
            return true;
    }
    return false;
}

// KiCad keeps a line break of the title as "\n" (the two characters, or the
// break itself): the product name is what stands before a line that names
// the schematic's own document; any other break stays a line break of the
// cell, never the two characters.
QString productName(const QString &title, const QString &designation)
{
    QString text = title;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    while (lines.size() > 1 && namesTheSchematic(lines.back(), designation))
        lines.removeLast();
    for (QString &line : lines)
        line = trimBlanks(line);
    return lines.join(u'\n');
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
        {u"comment5", &TitleBlockRecord::ADDF}, {u"comment6", &TitleBlockRecord::NCON},
        {u"date", &TitleBlockRecord::DESD},
    };
    TitleBlockRecord record;
    for (const auto &[name, text] : texts) {
        for (const auto &p : placed) {
            if (p.name == name)
                record.*p.field = trimBlanks(text);
        }
    }
    // Comment 5 is the technical inspector, on the additional signature row
    // whose caption is free.
    if (!record.ADDF.isEmpty())
        record.ADDB = QStringLiteral("Т. контр.");
    record.NAIM = productName(record.NAIM, record.OBOZ);
    record.OBOZ = listDesignation(record.OBOZ);
    record.DESD = panelDate(record.DESD);
    record.TDOC = DocumentKindOf(record.OBOZ);
    return record;
}

} // namespace perechen
