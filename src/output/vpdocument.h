#pragma once

#include "output/documenttable.h"
#include "output/listbody.h"
#include "store/titleblockrecord.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace perechen {

class SpreadsheetApplication;
class Worksheet;

// One row of the list of bought items (ВП, ГОСТ 2.106 form 5): one distinct
// bought item of the assembly.
struct VpEntry {
    QString name;           // «Наименование»: the composed name without the document it ends in
    QString productCode;    // «Код продукции»: the field "Код продукции"
    QString supplyDocument; // «Обозначение документа на поставку»: `Docum`
    QString supplier;       // «Поставщик»: the field "Поставщик"
    QString whereUsed;      // «Куда входит (обозначение)»: the assembly's designation
    int perProduct = 0;     // «Количество на изделие»
    int total = 0;          // «Количество всего»: one product, no sets, none for adjustment
    QStringList note;       // «Примечание»: the designator ranges
    bool operator==(const VpEntry &) const = default;
};

// The ВП of the assembly whose list has the designation `listDesignation`:
// every distinct bought item of `components` (the sorted list's) once, in
// the order the list first meets it, gathered by group as the СП gathers
// them, with its quantity and designators.
std::vector<VpEntry> BuildVp(const std::vector<ListComponent> &components, const QString &listDesignation,
                             bool dashRanges = false);

// The ВП's title block: the assembly's designation and "ВП", the kind of
// document under the product's name.
TitleBlockRecord VpTitleBlock(const TitleBlockRecord &listRecord);

// The ВП's columns in millimetres (form 5, on A3 across): № строки,
// Наименование, Код продукции, Обозначение документа на поставку, Поставщик,
// Куда входит, Количество на изделие, в комплекты, на регулир., всего,
// Примечание.
inline const std::vector<double> kVpColumnsMm{7, 60, 45, 70, 55, 70, 16, 16, 16, 16, 24};

// The ВП's rows on the drawing sheets: each entry's texts broken to their
// boxes, an entry never cut by a sheet's end.
TableLines VpSheetLines(const std::vector<VpEntry> &entries, const ColumnFits &fits, int firstSheetRows,
                        int sheetRows);

// The ВП on a fresh sheet, as DrawSp draws the СП, on A3 across.
void DrawVp(Worksheet &sheet, const std::vector<VpEntry> &entries, const TitleBlockRecord &record,
            SpreadsheetApplication &application, bool frame = true, bool changeSheet = false);

} // namespace perechen
