#include "output/spsheet.h"

#include "output/documenttable.h"
#include "output/listbody.h"
#include "output/pagedrows.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

#include <algorithm>
#include <memory>

namespace perechen {
namespace {

using Unit = PagedUnit<SpLine>;

std::vector<Unit> units(const std::vector<SpSection> &sections, const SpFits &fits)
{
    std::vector<Unit> out;
    for (const SpSection &section : sections) {
        SpLine title;
        title.name = section.title;
        title.kind = SpLine::Kind::SectionTitle;
        out.push_back({{SpLine{}, title, SpLine{}}, true, true});
        for (const SpGroup &group : section.groups) {
            if (!group.title.isEmpty()) {
                SpLine line;
                line.name = group.title;
                line.kind = SpLine::Kind::GroupTitle;
                out.push_back({{line}, true, false});
            }
            for (const SpEntry &entry : group.entries) {
                const QStringList designations = BrokenText(entry.designation, fits.designation);
                const QStringList names = BrokenText(entry.name, fits.name);
                QStringList notes;
                for (const QString &note : entry.note)
                    notes << BrokenText(note, fits.note);
                const qsizetype count = std::max({designations.size(), names.size(), notes.size(), qsizetype(1)});
                Unit unit;
                for (qsizetype k = 0; k < count; ++k) {
                    SpLine line;
                    if (k == 0) {
                        line.format = entry.format;
                        line.position = entry.position > 0 ? QString::number(entry.position) : QString();
                        line.quantity = entry.quantity;
                    }
                    line.designation = designations.value(k);
                    line.name = names.value(k);
                    line.note = notes.value(k);
                    unit.rows.push_back(std::move(line));
                }
                out.push_back(std::move(unit));
            }
        }
    }
    // The spacer row under the heading is the first title's empty row.
    if (!out.empty() && out.front().leadingEmpty)
        out.front().rows.erase(out.front().rows.begin());
    if (!out.empty())
        out.front().leadingEmpty = false;
    return out;
}

} // namespace

SpLines SpSheetLines(const std::vector<SpSection> &sections, const SpFits &fits, int firstSheetRows, int sheetRows)
{
    return PagedRows(units(sections, fits), firstSheetRows, sheetRows);
}

namespace {

enum Column { Format, Zone, Position, Designation, Name, Quantity, Note };

// The form's columns; the narrow ones have their heading turned, the sizes
// leave each heading room in its box.
std::vector<TableColumn> spColumns()
{
    return {
        {QStringLiteral("Формат"), 9, true, HAlign::Center},
        {QStringLiteral("Зона"), 10, true, HAlign::Center},
        {QStringLiteral("Поз."), 10, true, HAlign::Center},
        {QStringLiteral("Обозначение"), 12, false, HAlign::Left},
        {QStringLiteral("Наименование"), 12, false, HAlign::Left},
        {QStringLiteral("Кол."), 10, true, HAlign::Center, false, true},
        {QStringLiteral("Примечание"), 10, false, HAlign::Left, true},
    };
}

TableLine tableLine(const SpLine &l)
{
    TableLine out;
    out.texts = {l.format, QString(), l.position, l.designation, l.name,
                 l.quantity > 0 ? QString::number(l.quantity) : QString(), l.note};
    if (l.kind != SpLine::Kind::Plain) {
        out.titleColumn = Name;
        out.underlined = l.kind == SpLine::Kind::SectionTitle;
    }
    return out;
}

} // namespace

void DrawSp(Worksheet &sheet, const std::vector<SpSection> &sections, const TitleBlockRecord &record,
            SpreadsheetApplication &application, bool frame, bool changeSheet)
{
    const DocumentForm form{kSpColumnsMm, spColumns(), false};
    DrawDocumentTable(
        sheet, form,
        [&](const ColumnFits &fits, int firstSheetRows, int sheetRows) {
            TableLines out;
            for (const SpLine &line :
                 SpSheetLines(sections, {fits(Designation), fits(Name), fits(Note)}, firstSheetRows, sheetRows))
                out.push_back(tableLine(line));
            return out;
        },
        record, application, frame, changeSheet);
}

} // namespace perechen
