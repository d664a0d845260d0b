#include "output/documenttable.h"

#include "spreadsheet/worksheet.h"

namespace perechen {

TableWriter::TableWriter(Worksheet &sheet, std::vector<DocumentGrid::Span> spans, std::vector<TableColumn> columns)
    : mSheet(sheet), mSpans(std::move(spans)), mColumns(std::move(columns))
{
}

void TableWriter::block(int heading, int last)
{
    const CellRange all{heading, mSpans.front().first, last, mSpans.back().last};
    for (int r = heading; r <= last; ++r) {
        for (const DocumentGrid::Span &s : mSpans) {
            if (s.last > s.first)
                mSheet.merge({r, s.first, r, s.last});
        }
    }
    if (last > heading) {
        const CellRange rows{heading + 1, all.left, last, all.right};
        mSheet.modifyFormat(rows, [](CellFormat &f) {
            f.vAlign = VAlign::Center;
            f.orientation = 0;
            f.wrap = false;
            f.font.size = 11;
            f.font.underline = false;
        });
        for (std::size_t k = 0; k < mSpans.size(); ++k) {
            const CellRange column{rows.top, mSpans[k].first, rows.bottom, mSpans[k].last};
            mSheet.setHorizontalAlignment(column, mColumns[k].align);
            if (mColumns[k].number)
                mSheet.setNumberFormat(column, QStringLiteral("0"));
            if (mColumns[k].shrink)
                mSheet.setShrinkToFit(column, true);
        }
    }
    mSheet.setAllBorders(all, LineStyle::Thin);
    if (last > heading + 1)
        mSheet.setBorder({heading + 1, all.left, last, all.right}, BorderEdge::InsideHorizontal, LineStyle::Hair);

    for (std::size_t k = 0; k < mSpans.size(); ++k) {
        const CellRange box = span(heading, k);
        mSheet.setValue(heading, box.left, mColumns[k].heading);
        const TableColumn &c = mColumns[k];
        mSheet.modifyFormat(box, [&c](CellFormat &f) {
            f.hAlign = HAlign::Center;
            f.vAlign = VAlign::Center;
            f.orientation = c.turnedHeading ? 90 : 0;
            f.wrap = c.heading.contains(u'\n') || (!c.turnedHeading && c.heading.contains(u' '));
            f.font.size = c.headingPoints;
            f.font.underline = false;
        });
    }
}

void TableWriter::line(int row, const TableLine &l)
{
    for (std::size_t k = 0; k < mSpans.size() && k < std::size_t(l.texts.size()); ++k) {
        const QString &text = l.texts[qsizetype(k)];
        if (text.isEmpty())
            continue;
        bool whole = false;
        const int number = mColumns[k].number ? text.toInt(&whole) : 0;
        if (whole)
            mSheet.setValue(row, mSpans[k].first, number);
        else
            mSheet.setValue(row, mSpans[k].first, text);
    }
    if (l.titleColumn >= 0) {
        const bool underlined = l.underlined;
        mSheet.modifyFormat(span(row, std::size_t(l.titleColumn)), [underlined](CellFormat &f) {
            f.hAlign = HAlign::Center;
            f.font.underline = underlined;
        });
    }
}

} // namespace perechen
