#include "output/designatorranges.h"

#include "output/listbody.h"
#include "schematic/refdes.h"

namespace perechen {
namespace {

const QString kRangeMark = QStringLiteral("...");
const QString kRangeDash = QStringLiteral(" – ");

// A run goes on while the next designator has the same prefix and a number
// equal to or one above the one before. Without the prefix test R8, R9, RK10
// of one name would read "R8...RK10".
bool continuesRun(const QString &before, const QString &next)
{
    const int step = RefDesNumber(next) - RefDesNumber(before);
    return step >= 0 && step <= 1 && RefDesPrefix(before) == RefDesPrefix(next);
}

} // namespace

std::vector<DesignatorItem> DesignatorItems(const QString &designators, bool dash)
{
    QString joined = designators;
    joined.remove(u' ');
    QStringList list = joined.split(u',', Qt::SkipEmptyParts);

    std::vector<DesignatorItem> items;
    qsizetype i = 0;
    while (i < list.size()) {
        qsizetype end = i + 1;
        while (end < list.size() && continuesRun(list[end - 1], list[end]))
            ++end;
        if (end - i >= 3) {
            items.push_back({list[i] + (dash ? kRangeDash : kRangeMark) + list[end - 1], true});
        } else {
            for (qsizetype k = i; k < end; ++k)
                items.push_back({list[k], false});
        }
        i = end;
    }
    return items;
}

QStringList DesignatorItemRows(const std::vector<DesignatorItem> &items)
{
    QStringList rows;
    bool halfRow = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString text = i + 1 < items.size() ? items[i].text + u',' : items[i].text;
        const bool range = items[i].range;
        if (halfRow && !range) {
            rows.back() += text;
            halfRow = false;
        } else {
            rows.push_back(text);
            halfRow = !range;
        }
    }
    return rows;
}

ListSheetRows CompressedRows(const ListSheetRows &rows, bool dash)
{
    ListSheetRows out;
    out.reserve(rows.size());
    std::size_t r = 0;
    while (r < rows.size()) {
        std::size_t end = r + 1;
        if (!rows[r].name.isEmpty()) {
            while (end < rows.size() && rows[end].isContinuation())
                ++end;
        }
        if (end - r < 2) {
            out.push_back(rows[r]);
            ++r;
            continue;
        }
        QString joined;
        for (std::size_t k = r; k < end; ++k)
            joined += rows[k].designators;
        QStringList texts = DesignatorItemRows(DesignatorItems(joined, dash));
        if (texts.isEmpty())
            texts.push_back(QString());
        ListSheetRow first = rows[r];
        first.designators = texts.front();
        out.push_back(first);
        for (qsizetype k = 1; k < texts.size(); ++k)
            out.push_back(ListSheetRow{texts[k], {}, 0, {}, false});
        r = end;
    }
    return out;
}

void CompressDesignators(Worksheet &sheet, bool dash)
{
    const ListSheetRows rows = ReadListRows(sheet);
    WriteListRows(sheet, rows.size(), CompressedRows(rows, dash));
}

} // namespace perechen
