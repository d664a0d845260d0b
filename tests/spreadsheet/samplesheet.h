#pragma once

#include "spreadsheet/worksheet.h"

namespace perechen::test {

// A framed list of two drawing sheets, built with the operations and sizes the
// output stages use: fifteen grid columns, a turned heading, merged table
// columns, thin lines with hairlines between list rows, a title block with a
// subscript litera, A4 page set-up and a break before each following sheet.
inline void buildTwoSheetList(Worksheet &s)
{
    const double widths[] = {2, 3, 3, 3, 1, 4, 6, 7, 4.8, 7, 28.4, 7, 5, 4.2, 4.8};
    for (int c = 1; c <= 15; ++c)
        s.setColumnWidth(c, widths[c - 1]);
    s.setFontName(CellRange::all(), "Arial Cyr");
    s.setItalic(CellRange::all(), true);
    s.setVerticalAlignment(CellRange::all(), VAlign::Center);
    s.setHorizontalAlignment(CellRange::all(), HAlign::Center);
    s.setRowHeight(CellRange::all(), 25);

    for (int first : {1, 37}) {
        const int heading = first == 1 ? 1 : first;
        const int lastList = first == 1 ? 23 : first + 29;
        const int titleTop = lastList + 1;
        const int formatLine = first == 1 ? 36 : first + 33;
        s.setRowHeight(heading, 42.5);
        s.setRowValues(heading, 3, {"Зона", "Поз.\nобозна-\nчение", {}, {}, "Наименование", {}, {}, {}, {},
                                    "Кол.", "Примечание"});
        s.setOrientation(CellRange::cell(heading, 3), 90);
        s.setFontSize(CellRange{heading, 3, heading, 15}, 12);
        for (int r = heading; r <= lastList; ++r) {
            s.merge({r, 4, r, 6});
            s.merge({r, 7, r, 11});
            s.merge({r, 13, r, 15});
        }
        for (int r = heading + 1; r <= lastList; ++r) {
            const int n = r - heading;
            s.setRowValues(r, 4, {QStringLiteral("R%1").arg(n), {}, {},
                                  QStringLiteral("Резистор С2-33Н-0,25-%1 кОм ±5%").arg(n)});
            s.setValue(r, 12, n % 3 + 1);
        }
        s.setHorizontalAlignment(CellRange{heading + 1, 7, lastList, 11}, HAlign::Left);
        s.setRowHeight(CellRange{titleTop, 1, formatLine, kMaxColumns}, 14);
        s.setFontSize(CellRange{titleTop, 1, formatLine, 15}, 10);
        s.merge({titleTop, 10, formatLine - 1, 14});
        s.setValue(titleTop, 10, "ПЕРЕ.123456.001 ПЭ3");
        s.setFontSize(CellRange::cell(titleTop, 10), 20);
        s.setValue(titleTop, 15, "Лист");
        s.merge({titleTop + 1, 15, formatLine - 1, 15});
        s.setValue(titleTop + 1, 15, first == 1 ? 1 : 2);
        s.merge({formatLine, 12, formatLine, 15});
        s.setValue(formatLine, 12, "Формат А4");
        s.setHorizontalAlignment(CellRange::cell(formatLine, 12), HAlign::Right);
        s.setAllBorders(CellRange{heading, 3, formatLine - 1, 15}, LineStyle::Thin);
        s.setBorder(CellRange{heading + 1, 3, lastList, 15}, BorderEdge::InsideHorizontal, LineStyle::Hair);
        s.setBorder(CellRange{titleTop, 3, titleTop, 15}, BorderEdge::Top, LineStyle::Medium);
        s.merge({first == 1 ? 26 : first + 26, 1, formatLine - 1, 1});
        s.setValue(first == 1 ? 26 : first + 26, 1, "Инв. № подл.");
        s.setOrientation(CellRange::cell(first == 1 ? 26 : first + 26, 1), 90);
        s.setAllBorders(CellRange{first == 1 ? 16 : first + 16, 1, formatLine - 1, 2}, LineStyle::Thin);
        s.addPageBreak(formatLine + 1);
    }
    s.setValue(34, 3, "О1");
    s.setSubscript(34, 3, 2, 1);
    s.setFontColorIndex(CellRange::cell(3, 13), 2);
    s.setValue(3, 13, "white");

    s.window().frozenRows = 1;
    s.window().showZeros = false;
    s.window().view = SheetView::PageBreakPreview;
    PageSetup &p = s.pageSetup();
    p.printArea = CellRange::parse("$A:$O");
    p.leftMargin = p.rightMargin = p.topMargin = p.bottomMargin = 0;
    p.centerHorizontally = p.centerVertically = true;
    p.paper = PaperSize::A4;
    p.zoom = 100;
}

} // namespace perechen::test
