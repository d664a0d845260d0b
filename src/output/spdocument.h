#pragma once

#include "output/listbody.h"
#include "store/titleblockrecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace perechen {

// The assembly's СП (спецификация, ГОСТ 2.106 forms 1 and 1а) as data: its
// sections in the standard's order, each with its entries. The sheets are
// laid out from it by spsheet.h.

// The printed circuit board, when the design names it: the one part of the
// section «Детали».
struct SpBoard {
    QString designation;
    QString name;
    bool operator==(const SpBoard &) const = default;
};

struct SpEntry {
    QString format;      // «Формат»: "А4" for documents, empty for items
    int position = 0;    // «Поз.»; 0: none (documents)
    QString designation; // «Обозначение»
    QString name;        // «Наименование», the class word left out under a group title
    int quantity = 0;    // «Кол.»; 0: empty
    QStringList note;    // «Примечание», one text a row: the designator ranges, then the parts' own notes
    bool operator==(const SpEntry &) const = default;
};

// A run of entries under one group title ("Резисторы"); an empty title for
// entries of no group of the class table.
struct SpGroup {
    QString title;
    std::vector<SpEntry> entries;
    bool operator==(const SpGroup &) const = default;
};

struct SpSection {
    QString title; // «Документация», «Детали», «Стандартные изделия», «Прочие изделия»
    std::vector<SpGroup> groups;
    bool operator==(const SpSection &) const = default;
};

struct SpOptions {
    bool dashRanges = false; // designator ranges "C8 – C12" instead of "C8...C12"
    int reservedPositions = 0; // position numbers left free after each section of items
};

// The assembly's own designation: the document's designation without its
// document code ("ПРЧН.468332.004 ПЭ3" and "ПРЧН.468332.004Э3" give
// "ПРЧН.468332.004").
QString AssemblyDesignation(const QString &designation);

// True when the composed name names a state or industry standard (ГОСТ, ОСТ,
// also ГОСТ Р and ГОСТ IEC): such a part is a standard item.
bool IsStandardItem(const QString &name);

// The СП of the assembly whose list of elements has the designation
// `listDesignation`: the schematic and the list of elements under
// «Документация», the board (if any) under «Детали», and every distinct
// composed name of `components` once, with its quantity and designators,
// under «Стандартные изделия» or «Прочие изделия». Within a section the
// names keep the order in which the sorted list first meets them, gathered
// by group title in the order the groups first appear. Positions count
// through the document from 1.
std::vector<SpSection> BuildSp(const std::vector<ListComponent> &components, const QString &listDesignation,
                               const std::optional<SpBoard> &board = std::nullopt, const SpOptions &options = {});

// The СП's title block: the assembly's designation, the product's name, no
// kind of document under it; everything else as the list's.
TitleBlockRecord SpTitleBlock(const TitleBlockRecord &listRecord);

} // namespace perechen
