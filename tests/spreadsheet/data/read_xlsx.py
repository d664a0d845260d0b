"""Reads an .xlsx file back with openpyxl, independently of the writer, and
prints what the sheet holds as JSON: cells, merges, sizes, page set-up."""
import json
import re
import sys
import zipfile

import openpyxl


def color(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return None
    return c.rgb[-6:].upper()


def cell_info(cell):
    f, a, b = cell.font, cell.alignment, cell.border
    return {
        "value": cell.value,
        "number_format": cell.number_format,
        "font": {"name": f.name, "size": f.sz, "bold": bool(f.b), "italic": bool(f.i),
                 "underline": f.u or "", "color": color(f.color)},
        "align": {"horizontal": a.horizontal or "", "vertical": a.vertical or "",
                  "rotation": a.textRotation or 0, "wrap": bool(a.wrapText), "shrink": bool(a.shrinkToFit)},
        "border": {"left": b.left.style or "", "right": b.right.style or "",
                   "top": b.top.style or "", "bottom": b.bottom.style or ""},
    }


def subscripted_strings(path):
    # openpyxl of this age drops rich text; the shared strings say which
    # characters are subscript.
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/sharedStrings.xml").decode("utf-8")
    result = {}
    for si in re.findall(r"<si>(.*?)</si>", xml, re.S):
        runs = re.findall(r"<r>(.*?)</r>", si, re.S)
        if not runs:
            continue
        text, subs = "", []
        for run in runs:
            t = re.search(r"<t[^>]*>(.*?)</t>", run, re.S).group(1)
            if 'vertAlign val="subscript"' in run:
                subs.append([len(text), len(t)])
            text += t
        result[text] = subs
    return result


def default_font(path):
    # Font 0 of the styles, the Normal style's: the one column widths count
    # digits of.
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/styles.xml").decode("utf-8")
    font = re.search(r"<fonts[^>]*><font>(.*?)</font>", xml, re.S).group(1)
    return {"name": re.search(r'<name val="([^"]*)"', font).group(1),
            "size": float(re.search(r'<sz val="([^"]*)"', font).group(1))}


def main(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.active
    cells = {}
    for row in ws.iter_rows():
        for cell in row:
            cells[cell.coordinate] = cell_info(cell)
    widths = {}
    for dim in ws.column_dimensions.values():
        if dim.width is not None and dim.customWidth:
            for c in range(dim.min, dim.max + 1):
                widths[openpyxl.utils.get_column_letter(c)] = dim.width
    heights = {str(r): d.height for r, d in ws.row_dimensions.items() if d.height is not None}
    ps, pm, po = ws.page_setup, ws.page_margins, ws.print_options
    out = {
        "title": ws.title,
        "cells": cells,
        "merges": sorted(str(m) for m in ws.merged_cells.ranges),
        "widths": widths,
        "default_font": default_font(path),
        "heights": heights,
        "print_area": ",".join(ws.print_area) if isinstance(ws.print_area, list) else ws.print_area,
        "margins": [pm.left, pm.right, pm.top, pm.bottom],
        "centered": [bool(po.horizontalCentered), bool(po.verticalCentered)],
        "orientation": ps.orientation,
        "paper": str(ps.paperSize),
        "scale": ps.scale,
        "row_breaks": [b.id for b in ws.row_breaks.brk],
        "freeze": ws.freeze_panes,
        "show_zeros": ws.sheet_view.showZeros,
        "zoom": ws.sheet_view.zoomScale or 100,  # left out when 100
        "view": ws.sheet_view.view or "normal",
        "rich": subscripted_strings(path),
    }
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
