#pragma once

#include "store/titleblockrecord.h"

#include <QList>
#include <QString>

#include <utility>

namespace perechen {

// The texts a design's title block fills, by the names the connector gives
// them ("title", "date", "rev", "company", "comment1" to "comment9").
using DesignTitleTexts = QList<std::pair<QString, QString>>;

// The document's title block as KiCad's GOST sheet templates print the
// design's: comment 1 is the designation (a schematic's "…Э3" becomes the
// list's "…ПЭ3"), title the product name, company the enterprise, comments
// 2, 3 and 4 the developer, the checker and the approver, comments 5 and 6
// the technical inspector («Т. контр.» on the additional row) and the
// standards inspector («Н. контр.»), and the date the developer's date
// (dd.mm.yy) when it is a date at all. A title of several lines (KiCad's
// "\n") loses a last line that names the schematic's own document
// ("Схема электрическая принципиальная"); other breaks stay breaks. The kind
// of document follows the designation as on the panel. Everything else
// stays empty.
TitleBlockRecord TitleBlockFromDesign(const DesignTitleTexts &texts);

// "Перечень элементов" for a designation of a list ("* ПЭ#*"), else empty.
QString DocumentKindOf(const QString &designation);

} // namespace perechen
