#include "output/findings.h"

#include "output/frame.h"
#include "output/listbody.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/worksheet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace perechen {

QString FindingKindName(FindingKind kind)
{
    switch (kind) {
    case FindingKind::DesignatorWithoutNumber:
        return QStringLiteral("designator-without-number");
    case FindingKind::GroundType:
        return QStringLiteral("ground-type");
    case FindingKind::EmptyTitle:
        return QStringLiteral("empty-title");
    case FindingKind::PlaceholderTitle:
        return QStringLiteral("placeholder-title");
    case FindingKind::DesignRefused:
        return QStringLiteral("design-refused");
    case FindingKind::NameTooWide:
        return QStringLiteral("name-too-wide");
    case FindingKind::NoteTooWide:
        return QStringLiteral("note-too-wide");
    case FindingKind::UnknownCode:
        return QStringLiteral("unknown-code");
    case FindingKind::UnheldAttribute:
        return QStringLiteral("unheld-attribute");
    case FindingKind::TitleBlockEmpty:
        return QStringLiteral("title-block-empty");
    case FindingKind::NoTitleBlock:
        return QStringLiteral("no-title-block");
    case FindingKind::ExcludedByField:
        return QStringLiteral("excluded");
    case FindingKind::SelfReference:
        return QStringLiteral("self-reference");
    case FindingKind::DesignatorNotGost:
        return QStringLiteral("designator-not-gost");
    case FindingKind::EmptyName:
        return QStringLiteral("empty-name");
    case FindingKind::TitleBlockTooLong:
        return QStringLiteral("title-block-too-long");
    }
    return {};
}

bool LeavesOut(FindingKind kind)
{
    switch (kind) {
    case FindingKind::DesignatorWithoutNumber:
    case FindingKind::GroundType:
    case FindingKind::EmptyTitle:
    case FindingKind::PlaceholderTitle:
    case FindingKind::ExcludedByField:
        return true;
    case FindingKind::SelfReference:
    case FindingKind::DesignatorNotGost:
    case FindingKind::EmptyName:
    case FindingKind::DesignRefused:
    case FindingKind::NameTooWide:
    case FindingKind::NoteTooWide:
    case FindingKind::UnknownCode:
    case FindingKind::UnheldAttribute:
    case FindingKind::TitleBlockEmpty:
    case FindingKind::NoTitleBlock:
    case FindingKind::TitleBlockTooLong:
        return false;
    }
    return false;
}

bool LeavesOutUnasked(FindingKind kind)
{
    // A ground symbol is no part, and a field's exclusion was asked for.
    return LeavesOut(kind) && kind != FindingKind::ExcludedByField && kind != FindingKind::GroundType;
}

bool IsNote(FindingKind kind)
{
    return kind == FindingKind::ExcludedByField || kind == FindingKind::DesignatorNotGost;
}

QStringList LeftOutUnasked(const Findings &findings)
{
    QStringList out;
    for (const Finding &f : findings) {
        if (LeavesOutUnasked(f.kind))
            out << f.designator;
    }
    return out;
}

QString LeftOutWarning(const QStringList &designators)
{
    const qsizetype n = designators.size();
    if (n == 0)
        return {};
    const qsizetype last = n % 10;
    const qsizetype tens = n % 100;
    const QString what = last == 1 && tens != 11                                    ? QStringLiteral("элемент не вошёл")
                         : last >= 2 && last <= 4 && (tens < 12 || tens > 14) ? QStringLiteral("элемента не вошли")
                                                                              : QStringLiteral("элементов не вошли");
    return QStringLiteral("%1 %2 в перечень: %3 — подробнее: perechen check").arg(n).arg(what, designators.join(u", "));
}

void AddComponentFinding(Findings &findings, Finding finding)
{
    if (finding.designator.startsWith(u'#'))
        return;
    findings.push_back(std::move(finding));
}

QString FindingLine(const Finding &finding)
{
    return finding.designator.isEmpty() ? finding.message : finding.designator + QStringLiteral(": ") + finding.message;
}

QByteArray FindingsJson(const Findings &findings)
{
    QJsonArray array;
    for (const Finding &f : findings)
        array.append(QJsonObject{{QStringLiteral("designator"), f.designator},
                                 {QStringLiteral("kind"), FindingKindName(f.kind)},
                                 {QStringLiteral("message"), f.message}});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

namespace {

// The widest word of a text: the drawing sheets break a text at blanks onto
// the entry's next rows, so only a word wider than its box is cut off.
double widestWord(const QString &text, const PaintedTextMeasure &measure, double room)
{
    double widest = 0;
    for (const QString &word : UnbrokenParts(text)) {
        if (!measure.surelyFits(word, room))
            widest = std::max(widest, measure.width(word));
    }
    return widest;
}

// The first designator of a row's list: "R1, R2, " and "R1...R5," give R1.
QString firstDesignator(const QString &designators)
{
    QString first = designators.section(u',', 0, 0);
    for (const QString &mark : {QStringLiteral("..."), QStringLiteral(" – ")}) {
        if (const qsizetype at = first.indexOf(mark); at >= 0)
            first.truncate(at);
    }
    return first.trimmed();
}

QString overflowText(const QString &what, double width, double room)
{
    const double millimetres = (width - room) * 25.4 / 72;
    return QStringLiteral("%1 шире графы на %2 мм и будет обрезано при печати")
        .arg(what, QString::number(std::max(0.1, std::ceil(millimetres * 10) / 10), 'f', 1));
}

} // namespace

void ReportCutOffTexts(const Worksheet &sheet, Findings &findings)
{
    const ListSheetRows rows = ReadListRows(sheet);
    if (rows.empty())
        return;
    const PaintedTextMeasure names(sheet.format(kListFirstRow, kListNameColumn).font);
    const PaintedTextMeasure notes(sheet.format(kListFirstRow, kListNoteColumn).font);
    const double nameRoom = PaintedTextMeasure::room(DrawingGridPoints(kFramedNameFirstColumn, kFramedNameLastColumn));
    const double noteRoom = PaintedTextMeasure::room(DrawingGridPoints(kFramedNoteFirstColumn, kFramedNoteLastColumn));
    for (const ListSheetRow &row : rows) {
        if (row.title || row.designators.isEmpty())
            continue;
        if (const double w = widestWord(row.name, names, nameRoom); w > nameRoom)
            findings.push_back({firstDesignator(row.designators), FindingKind::NameTooWide,
                                overflowText(QStringLiteral("Наименование"), w, nameRoom)});
        if (const double w = widestWord(row.note, notes, noteRoom); w > noteRoom)
            findings.push_back({firstDesignator(row.designators), FindingKind::NoteTooWide,
                                overflowText(QStringLiteral("Примечание"), w, noteRoom)});
    }
}

Finding RefusedDesignFinding(const QString &reason)
{
    return {QString(), FindingKind::DesignRefused, QStringLiteral("Схема не прочитана: ") + reason};
}

void ReportTitleBlock(bool held, const QString &schematicName, const TitleBlockRecord &record,
                      Findings &findings, const QString &fontName)
{
    if (!held) {
        findings.push_back({QString(), FindingKind::NoTitleBlock,
                            QStringLiteral("Нет записи основной надписи для «%1» в базе").arg(schematicName)});
        return;
    }
    const struct {
        const QString TitleBlockRecord::*field;
        const char16_t *code;
        const char16_t *what;
        const char16_t *notFilled; // agrees with `what` in gender
    } printed[] = {
        {&TitleBlockRecord::OBOZ, u"OBOZ", u"обозначение документа", u"не заполнено"},
        {&TitleBlockRecord::NAIM, u"NAIM", u"наименование изделия", u"не заполнено"},
        {&TitleBlockRecord::DESI, u"DESI", u"фамилия разработчика", u"не заполнена"},
        {&TitleBlockRecord::CHEC, u"CHEC", u"фамилия проверившего", u"не заполнена"},
    };
    for (const auto &p : printed) {
        if ((record.*p.field).isEmpty())
            findings.push_back({QString(), FindingKind::TitleBlockEmpty,
                                QStringLiteral("Основная надпись: %1 %2 (%3)")
                                    .arg(QString::fromUtf16(p.notFilled), QString::fromUtf16(p.what),
                                         QString::fromUtf16(p.code))});
    }
    Font font;
    font.name = fontName.isEmpty() ? ListFontName() : fontName;
    font.italic = true;
    for (const FittedTitleText &t : FitTitleBlock(record, font)) {
        if (!t.fits)
            findings.push_back({QString(), FindingKind::TitleBlockTooLong,
                                QStringLiteral("Основная надпись: текст графы %1 не помещается в графу "
                                               "и при наименьшем размере шрифта и будет обрезан")
                                    .arg(t.code)});
    }
}

} // namespace perechen
