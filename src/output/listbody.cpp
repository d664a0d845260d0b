#include "output/listbody.h"

#include "schematic/dbxstatus.h"
#include "schematic/refdes.h"

#include <algorithm>

namespace perechen {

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
        rows.push_back(ListSheetRow{first.designator, first.name, 1, first.note, false});
        QString d = first.designator;
        int count = 1;
        ++i;
        while (i < components.size() && !first.name.isEmpty() && components[i].name == first.name) {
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
            QString last = TrimBlanks(rows.back().designators);
            if (last.endsWith(u','))
                last.chop(1);
            rows.back().designators = last;
        }
    }
    return rows;
}

} // namespace perechen
