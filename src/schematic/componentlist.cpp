#include "schematic/componentlist.h"

#include "naming/composename.h"
#include "naming/matchpattern.h"
#include "schematic/attributes.h"
#include "schematic/cp1251.h"
#include "schematic/dbxstatus.h"
#include "schematic/refdes.h"

namespace perechen {

std::vector<ListRow> ReadComponentList(const DbxLibrary &dbx, MessageSeam &messages)
{
    const std::vector<ListRow> empty(1);
    DbxConversation conversation(dbx);
    if (const std::int32_t status = conversation.open(); status != DBX_OK) {
        conversation.close();
        messages.show({QStringLiteral("RefDesList : ") + DbxStatusText(status), MessageIcon::Exclamation});
        return empty;
    }
    std::vector<ListRow> rows;
    NameComposer composeName;
    ListNamer nameFromFields;
    ComponentRecord component{};
    for (std::int32_t status = dbx.TGetFirstComponent(conversation.handle(), &component); status == DBX_OK;
         status = dbx.TGetNextComponent(conversation.handle(), &component)) {
        const QString designator = TrimFixedText(component.refDes, sizeof component.refDes);
        // The whole field, NULs and what follows them included.
        const QString secondField = DecodeCp1251(component.compType, sizeof component.compType);
        if (MatchesPattern(secondField, u"*GND*") || !IsListedDesignator(designator))
            continue;
        const FieldSetNaming naming = nameFromFields(designator, ReadComponentAttributes(conversation, designator));
        const NamingAttributes &a = naming.attributes;
        rows.push_back({designator, composeName(designator, a.Title, a.Type, a.SType, a.Value, a.Addit, a.Docum),
                        a.Note});
    }
    // Rows without a designator are passed over by the sort; none get here.
    SortByRefDes(rows, [](const ListRow &row) { return row.refDes; });
    return rows.empty() ? empty : rows;
}

} // namespace perechen
