#include "output/listbody.h"

#include "naming/composename.h"
#include "naming/fieldsets.h"
#include "naming/kicadclasswords.h"
#include "naming/matchpattern.h"
#include "naming/textrules.h"
#include "schematic/attributes.h"
#include "schematic/dbxlibrary.h"
#include "schematic/dbxstatus.h"
#include "schematic/refdes.h"
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/worksheet.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

namespace perechen {

namespace {

Finding LeftOutFinding(const QString &designator, FindingKind kind, const QString &why)
{
    return {designator, kind, QStringLiteral("Не вошёл в перечень: ") + why};
}

// The filters of the component walk, in the order it applies them: the rule
// that leaves the component out, or nothing when it belongs in the list.
std::optional<Finding> DesignatorLeftOut(const QString &designator)
{
    if (MatchesPattern(designator, u"[A-Z]*#*"))
        return std::nullopt;
    return LeftOutFinding(designator, FindingKind::DesignatorWithoutNumber,
                          MatchesPattern(designator, u"[A-Z]*")
                              ? QStringLiteral("в позиционном обозначении нет номера")
                              : QStringLiteral("позиционное обозначение не начинается с заглавной латинской буквы"));
}

std::optional<Finding> AttributesLeftOut(const QString &designator, const NamingAttributes &a)
{
    if (MatchesPattern(a.Type, u"*GND*"))
        return LeftOutFinding(designator, FindingKind::GroundType,
                              QStringLiteral("атрибут Type содержит «GND» (") + a.Type + u')');
    if (a.Title.isEmpty())
        return LeftOutFinding(designator, FindingKind::EmptyTitle, QStringLiteral("атрибут Title пуст"));
    if (MatchesPattern(a.Title, u"*{*"))
        return LeftOutFinding(designator, FindingKind::PlaceholderTitle,
                              QStringLiteral("в атрибуте Title стоит «{» (") + a.Title + u')');
    return std::nullopt;
}

} // namespace

std::vector<ListComponent> ReadListComponents(DbxConversation &conversation, Findings *findings, bool omitNotFitted,
                                              bool leftOutOnly)
{
    const DbxLibrary &dbx = conversation.dbx();
    std::vector<ListComponent> components;
    NameComposer composeName;
    ListNamer nameFromFields;
    ComponentRecord component{};
    for (std::int32_t status = dbx.TGetFirstComponent(conversation.handle(), &component); status == DBX_OK;
         status = dbx.TGetNextComponent(conversation.handle(), &component)) {
        const QString designator = TrimFixedText(component.refDes, sizeof component.refDes);
        if (std::optional<Finding> left = DesignatorLeftOut(designator)) {
            if (findings)
                AddComponentFinding(*findings, std::move(*left));
            continue;
        }
        const ComponentAttributes read = ReadComponentAttributes(conversation, designator);
        const FieldSetNaming naming = nameFromFields(designator, read);
        if (findings && !leftOutOnly && !naming.selfReference.isEmpty())
            AddComponentFinding(*findings, {designator, FindingKind::SelfReference,
                                            QStringLiteral("Шаблон поля «%1» ссылается сам на себя")
                                                .arg(naming.selfReference)});
        if (!naming.excludedBy.isEmpty()) {
            if (findings)
                AddComponentFinding(*findings, LeftOutFinding(designator, FindingKind::ExcludedByField,
                                                              QStringLiteral("его исключает поле «%1»")
                                                                  .arg(naming.excludedBy)));
            continue;
        }
        NamingAttributes a = naming.attributes;
        if (std::optional<Finding> left = AttributesLeftOut(designator, a)) {
            if (findings)
                AddComponentFinding(*findings, std::move(*left));
            continue;
        }
        // "DNP" is no value: the part is listed apart, marked, or left out when asked.
        const bool notFitted = IsNotFittedValue(a.Value);
        if (notFitted) {
            if (omitNotFitted)
                continue;
            a.Value.clear();
            a.Note = trimBlanks(a.Note).isEmpty() ? kNotFittedNote : kNotFittedNote + QStringLiteral("; ") + a.Note;
        }
        const QString subtype = a.SType.isEmpty() ? QStringLiteral(" ") : u' ' + a.SType + u' ';
        components.push_back({designator, composeName(designator, a.Title, a.Type, subtype, a.Value, a.Addit, a.Docum),
                              a.Note, a.Docum, read.Supplier, read.ProductCode, naming.adjusted,
                              naming.groupTitle.isEmpty() ? GroupClassTitle{} : GroupClassTitle{a.Title, naming.groupTitle},
                              notFitted});
        if (!findings || leftOutOnly)
            continue;
        // A name that says no more than the class and the case.
        if (!notFitted && trimBlanks(a.SType).isEmpty() && trimBlanks(a.Value).isEmpty() && trimBlanks(a.Addit).isEmpty()
            && trimBlanks(a.Docum).isEmpty())
            AddComponentFinding(*findings, {designator, FindingKind::EmptyName,
                                            QStringLiteral("В наименовании только класс и тип: нет ни значения, ни "
                                                           "подтипа, ни документа")});
        for (const QString &name : read.notHeld)
            AddComponentFinding(*findings,
                                {designator, FindingKind::UnheldAttribute,
                                 QStringLiteral("Атрибут %1 содержит знаки, которых нет в кодировке Windows-1251")
                                     .arg(name)});
        // The class word's ГОСТ 2.710 letters: KiCad's defaults (J, D, Q, Y) are not.
        const auto u16 = [](const QString &text) {
            return std::u16string_view(reinterpret_cast<const char16_t *>(text.constData()), std::size_t(text.size()));
        };
        if (const GostDesignators *gost = GostDesignatorsOf(u16(a.Title)); gost != nullptr) {
            const QString prefix = RefDesPrefix(designator);
            if (!GostAllows(*gost, u16(prefix)))
                AddComponentFinding(*findings, {designator, FindingKind::DesignatorNotGost,
                                                QStringLiteral("по ГОСТ 2.710 ")
                                                    + QString::fromUtf16(gost->says.data(), qsizetype(gost->says.size()))});
        }
        if (components.back().name.contains(u'?'))
            AddComponentFinding(*findings, {designator, FindingKind::UnknownCode,
                                            QStringLiteral("В наименовании стоит «?»: код для заказа не составлен")});
    }
    return components;
}

void SortListComponents(std::vector<ListComponent> &components)
{
    struct Keyed {
        QString prefix;
        int number;
        ListComponent component;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(components.size());
    for (ListComponent &c : components)
        keyed.push_back({RefDesPrefix(c.designator), RefDesNumber(c.designator), std::move(c)});
    // Prefixes are capital Latin letters only, so the ordinal comparison is
    // the case-blind one a spreadsheet sort makes.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (const int c = QString::compare(a.prefix, b.prefix, Qt::CaseInsensitive); c != 0)
            return c < 0;
        return a.number < b.number;
    });
    components.clear();
    for (Keyed &k : keyed)
        components.push_back(std::move(k.component));
}

ListSheetRows PairedRows(const std::vector<ListComponent> &components)
{
    static const QString kSeparator = QStringLiteral(", ");
    ListSheetRows rows;
    rows.reserve(components.size() / 2 + 1);
    std::size_t i = 0;
    while (i < components.size()) {
        const ListComponent &first = components[i];
        const std::size_t entryStart = rows.size();
        rows.push_back(ListSheetRow{first.adjusted ? first.designator + u'*' : first.designator, first.name, 1,
                                    first.note, false});
        QString d = first.designator;
        int count = 1;
        ++i;
        while (i < components.size() && !first.name.isEmpty() && !first.adjusted && !components[i].adjusted
               && components[i].notFitted == first.notFitted && components[i].name == first.name) {
            ++count;
            if (count % 2 == 0) {
                rows.back().designators = d + kSeparator + components[i].designator + kSeparator;
            } else {
                d = components[i].designator;
                rows.push_back(ListSheetRow{d, {}, 0, {}, false});
            }
            ++i;
        }
        if (count > 1) {
            rows[entryStart].quantity = count;
            QString last = trimBlanks(rows.back().designators);
            if (last.endsWith(u','))
                last.chop(1);
            rows.back().designators = last;
        }
    }
    return rows;
}

namespace {

const QString kBaseFont = QStringLiteral("Arial Cyr");

} // namespace

QString ListFontName()
{
    return kBaseFont;
}

void UseDrawingFont(Worksheet &sheet)
{
    sheet.modifyFormat(CellRange::all(), [](CellFormat &f) { f.font.name = kDrawingFontName; });
}

void UseDrawingFontHeights(Worksheet &sheet)
{
    static constexpr double kHeightsMm[] = {7, 5, 3.5, 2.5};
    // Measured once for each size the sheet holds.
    QHash<double, double> seriesOf;
    sheet.modifyFormat(CellRange::all(), [&seriesOf](CellFormat &f) {
        const auto known = seriesOf.constFind(f.font.size);
        if (known != seriesOf.cend()) {
            f.font.size = *known;
            return;
        }
        const double capital = PaintedTextMeasure(f.font).capHeight() * 25.4 / 72; // millimetres
        double size = f.font.size;
        for (const double h : kHeightsMm) {
            if (h <= capital + 1e-6 && capital > 0) {
                size = std::round(f.font.size * h / capital * 10) / 10;
                break;
            }
        }
        seriesOf.insert(f.font.size, size);
        seriesOf.insert(size, size);
        f.font.size = size;
    });
}

void PrepareSheet(Worksheet &sheet)
{
    sheet.clear();
    sheet.modifyFormat(CellRange::all(), [](CellFormat &f) {
        f.numberFormat = QStringLiteral("General");
        f.hAlign = HAlign::Center;
        f.vAlign = VAlign::Center;
        f.orientation = 0;
        f.borders = Borders{};
        f.wrap = false;
        f.font.name = kBaseFont;
        f.font.size = 11;
        f.font.italic = true;
        f.font.bold = false;
        f.font.underline = false;
        f.font.color = kBlack;
    });
    sheet.setRowHeight(CellRange::rows(1, kMaxRows), 26);
    sheet.setRowHeight(kListHeadingRow, 45);
    sheet.setFontSize(CellRange::rows(kListHeadingRow, kListHeadingRow), 12);
}

void WriteListHeading(Worksheet &sheet)
{
    const double widths[] = {3, 10, 56, 4.8, 17.5};
    for (int c = 1; c <= 5; ++c)
        sheet.setColumnWidth(c, widths[c - 1]);
    sheet.setHorizontalAlignment(CellRange::columns(kListQuantityColumn, kListQuantityColumn), HAlign::Center);
    sheet.setHorizontalAlignment(CellRange::columns(kListNameColumn, kListNameColumn), HAlign::Left);
    sheet.setRowValues(kListHeadingRow, 1,
                       {QStringLiteral("Зона"), QStringLiteral("Поз.\nобозна-\nчение"), QStringLiteral("Наименование"),
                        QStringLiteral("Кол."), QStringLiteral("Примечание")});
    const CellRange headings{kListHeadingRow, 1, kListHeadingRow, 5};
    sheet.setHorizontalAlignment(headings, HAlign::Center);
    sheet.setVerticalAlignment(headings, VAlign::Center);
    const CellRange zone = CellRange::cell(kListHeadingRow, 1);
    sheet.setFontSize(zone, 11);
    sheet.setOrientation(zone, 90);
}

void InsertListRows(int row, int count, Worksheet &sheet)
{
    if (count <= 0)
        return;
    sheet.insertRows(row, count);
    const CellRange rows = CellRange::rows(row, row + count - 1);
    sheet.setRowHeight(rows, 26);
    sheet.modifyFormat(rows, [](CellFormat &f) {
        f.fill = kAutomaticColor;
        f.vAlign = VAlign::Center;
        f.orientation = 0;
        f.wrap = false;
        f.font.size = 11;
        f.font.underline = false;
        f.font.bold = false;
        f.font.color = kAutomaticColor;
    });
}

bool OpenListConversation(DbxConversation &conversation, const QString &variant, MessageSeam &messages)
{
    const DbxLibrary &dbx = conversation.dbx();
    std::int32_t status = conversation.open();
    // A variant that cannot be walked is said, not listed as an empty design.
    if (status == DBX_OK && !variant.isEmpty())
        status = dbx.DbxUseVariant(conversation.handle(), variant.toUtf8().constData());
    if (status != DBX_OK) {
        conversation.close();
        messages.show({QStringLiteral("Orvik: ") + DbxStatusText(status), MessageIcon::Exclamation});
        return false;
    }
    return true;
}

void WriteListBody(Worksheet &sheet, const DbxLibrary &dbx, MessageSeam &messages, Findings *findings,
                   ListCounts *counts, const QString &variant, bool omitNotFitted)
{
    // The conversation closes when this stage ends, also when a sheet
    // operation throws.
    DbxConversation conversation(dbx);
    if (!OpenListConversation(conversation, variant, messages))
        return;
    PrepareSheet(sheet);
    WriteListHeading(sheet);
    const CellRange quantities = CellRange::columns(kListQuantityColumn, kListQuantityColumn);
    sheet.setNumberFormat(quantities, QStringLiteral("0"));
    sheet.setHorizontalAlignment(quantities, HAlign::Center);

    // What is left out is known by its findings, counted also when the
    // caller wants no findings.
    Findings own;
    Findings *found = findings ? findings : counts ? &own : nullptr;
    const std::size_t before = found ? found->size() : 0;
    // Counted without findings asked for: the parts left out are all there is to know.
    std::vector<ListComponent> components = ReadListComponents(conversation, found, omitNotFitted, !findings);
    conversation.close();
    if (counts) {
        counts->read = true;
        counts->listed = int(components.size());
        counts->leftOut = int(std::count_if(found->begin() + std::ptrdiff_t(before), found->end(),
                                            [](const Finding &f) { return LeavesOut(f.kind); }));
        counts->leftOutUnasked = LeftOutUnasked(Findings(found->begin() + std::ptrdiff_t(before), found->end()));
        counts->groupTitles.clear();
        for (const ListComponent &c : components) {
            if (!c.groupTitle.title.isEmpty()
                && std::find(counts->groupTitles.begin(), counts->groupTitles.end(), c.groupTitle)
                    == counts->groupTitles.end())
                counts->groupTitles.push_back(c.groupTitle);
        }
    }

    SortListComponents(components);
    // The spacer row 2 and the list rows under it.
    InsertListRows(kListFirstRow - 1, 1, sheet);
    WriteListRows(sheet, 0, PairedRows(components));
    sheet.window().frozenRows = 1;
    sheet.select(CellRange::cell(2, 1));
}

namespace {

// A printed name holds no blank at its ends and never two in a row, whatever
// the removal of a class word or an empty attribute left in it.
QString collapsedBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u' ' && (out.isEmpty() || out.back() == u' '))
            continue;
        out += c;
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

} // namespace

ListSheetRows ReadListRows(const Worksheet &sheet)
{
    int last = kListFirstRow - 1;
    for (int r = kListFirstRow; r <= kMaxRows && r - last <= kListEndEmptyRows; ++r) {
        if (!sheet.isRowEmpty(r))
            last = r;
    }
    ListSheetRows rows;
    rows.reserve(std::size_t(last - kListFirstRow + 1));
    for (int r = kListFirstRow; r <= last; ++r) {
        ListSheetRow row;
        row.designators = sheet.displayText(r, kListDesignatorColumn);
        row.name = sheet.displayText(r, kListNameColumn);
        const CellValue quantity = sheet.value(r, kListQuantityColumn);
        row.quantity = quantity.isNumber() ? int(quantity.number()) : 0;
        row.note = sheet.displayText(r, kListNoteColumn);
        row.title = row.designators.isEmpty() && !row.name.isEmpty()
            && sheet.format(r, kListNameColumn).hAlign == HAlign::Center;
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteListRows(Worksheet &sheet, std::size_t oldCount, const ListSheetRows &rows)
{
    const int oldRows = int(oldCount);
    const int newRows = int(rows.size());
    if (newRows > oldRows)
        InsertListRows(kListFirstRow + oldRows, newRows - oldRows, sheet);
    else if (newRows < oldRows)
        sheet.deleteRows(kListFirstRow + newRows, oldRows - newRows);
    if (newRows == 0)
        return;
    const int lastRow = kListFirstRow + newRows - 1;
    sheet.setShrinkToFit(CellRange{kListFirstRow, kListDesignatorColumn, lastRow, kListDesignatorColumn}, true);
    sheet.setHorizontalAlignment(CellRange{kListFirstRow, kListNameColumn, lastRow, kListNameColumn}, HAlign::Left);
    for (int i = 0; i < newRows; ++i) {
        const ListSheetRow &row = rows[std::size_t(i)];
        const int r = kListFirstRow + i;
        sheet.setRowValues(r, kListDesignatorColumn,
                           {row.designators, collapsedBlanks(row.name), row.quantity > 0 ? CellValue(row.quantity) : CellValue(),
                            row.note});
        if (row.title)
            sheet.setHorizontalAlignment(CellRange::cell(r, kListNameColumn), HAlign::Center);
    }
}

} // namespace perechen
