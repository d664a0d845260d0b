#include "output/vpdocument.h"

#include "output/designatorranges.h"
#include "output/groupstages.h"
#include "output/pagedrows.h"
#include "output/spdocument.h"

#include <map>
#include <tuple>

namespace perechen {

namespace {

// The name a bought item is ordered by: the composed name without the
// document of supply it ends in, which has a column of its own.
QString itemName(const ListComponent &c)
{
    QString name = c.name;
    if (const QString document = c.document.trimmed(); !document.isEmpty() && name.endsWith(document))
        name.chop(document.size());
    return name.simplified();
}

} // namespace

std::vector<VpEntry> BuildVp(const std::vector<ListComponent> &components, const QString &listDesignation,
                             bool dashRanges)
{
    const QString assembly = AssemblyDesignation(listDesignation);
    struct Item {
        VpEntry entry;
        QStringList designators;
    };
    std::vector<Item> items;
    std::map<std::tuple<QString, QString, QString>, std::size_t> seen;
    for (const ListComponent &c : components) {
        const auto key = std::tuple{c.name, c.supplier, c.productCode};
        auto found = seen.find(key);
        if (found == seen.end()) {
            found = seen.emplace(key, items.size()).first;
            items.push_back({{itemName(c), c.productCode, c.document.trimmed(), c.supplier, assembly, 0, 0, {}}, {}});
        }
        items[found->second].designators << c.designator;
    }
    // Gathered by group in the order the groups first appear, as on the СП.
    std::map<QString, std::size_t> groupOrder;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto [at, added] = groupOrder.try_emplace(GroupTitle(items[i].entry.name),
                                                        groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(i);
    }
    std::vector<VpEntry> out;
    for (const std::vector<std::size_t> &group : groups) {
        for (const std::size_t i : group) {
            VpEntry entry = items[i].entry;
            entry.perProduct = entry.total = int(items[i].designators.size());
            entry.note = DesignatorItemRows(DesignatorItems(items[i].designators.join(u','), dashRanges));
            out.push_back(std::move(entry));
        }
    }
    return out;
}

TitleBlockRecord VpTitleBlock(const TitleBlockRecord &listRecord)
{
    TitleBlockRecord record = listRecord;
    const QString assembly = AssemblyDesignation(listRecord.OBOZ);
    record.OBOZ = assembly.isEmpty() ? QString() : assembly + QStringLiteral(" ВП");
    record.TDOC = QStringLiteral("Ведомость покупных изделий");
    return record;
}

namespace {

enum Column { Line, Name, Code, Document, Supplier, WhereUsed, PerProduct, InSets, Adjustment, Total, Note };

std::vector<TableColumn> vpColumns()
{
    const auto quantity = [](const char16_t *heading) {
        return TableColumn{QString::fromUtf16(heading), 7, false, HAlign::Center, false, true};
    };
    return {
        {QStringLiteral("№ строки"), 8, true, HAlign::Center, false, true},
        {QStringLiteral("Наименование"), 12, false, HAlign::Left},
        {QStringLiteral("Код продукции"), 11, false, HAlign::Left},
        {QStringLiteral("Обозначение документа на поставку"), 11, false, HAlign::Left},
        {QStringLiteral("Поставщик"), 12, false, HAlign::Left},
        {QStringLiteral("Куда входит (обозначение)"), 11, false, HAlign::Left},
        quantity(u"Количество\nна изделие"),
        quantity(u"Количество\nв комплекты"),
        quantity(u"Количество\nна регулир."),
        quantity(u"Количество\nвсего"),
        {QStringLiteral("Примечание"), 11, false, HAlign::Left, true},
    };
}

} // namespace

TableLines VpSheetLines(const std::vector<VpEntry> &entries, const ColumnFits &fits, int firstSheetRows,
                        int sheetRows)
{
    const TextFits name = fits(Name), code = fits(Code), document = fits(Document), supplier = fits(Supplier),
                   whereUsed = fits(WhereUsed), note = fits(Note);
    std::vector<PagedUnit<TableLine>> units;
    int number = 0;
    for (const VpEntry &e : entries) {
        const QStringList columns[] = {BrokenText(e.name, name),         BrokenText(e.productCode, code),
                                       BrokenText(e.supplyDocument, document), BrokenText(e.supplier, supplier),
                                       BrokenText(e.whereUsed, whereUsed)};
        QStringList notes;
        for (const QString &n : e.note)
            notes << BrokenText(n, note);
        qsizetype count = std::max<qsizetype>(1, notes.size());
        for (const QStringList &c : columns)
            count = std::max(count, c.size());
        PagedUnit<TableLine> unit;
        ++number;
        for (qsizetype k = 0; k < count; ++k) {
            TableLine line;
            line.texts = QStringList(Note + 1);
            if (k == 0) {
                line.texts[Line] = QString::number(number);
                line.texts[PerProduct] = QString::number(e.perProduct);
                line.texts[Total] = QString::number(e.total);
            }
            for (int c = Name; c <= WhereUsed; ++c)
                line.texts[c] = columns[c - Name].value(k);
            line.texts[Note] = notes.value(k);
            unit.rows.push_back(std::move(line));
        }
        units.push_back(std::move(unit));
    }
    return PagedRows(units, firstSheetRows, sheetRows);
}

void DrawVp(Worksheet &sheet, const std::vector<VpEntry> &entries, const TitleBlockRecord &record,
            SpreadsheetApplication &application, bool frame, bool changeSheet)
{
    DrawDocumentTable(
        sheet, {kVpColumnsMm, vpColumns(), true},
        [&](const ColumnFits &fits, int firstSheetRows, int sheetRows) {
            return VpSheetLines(entries, fits, firstSheetRows, sheetRows);
        },
        record, application, frame, changeSheet);
}

} // namespace perechen
