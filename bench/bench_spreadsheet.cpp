// The worksheet engine under the output stages' load: rows inserted one at a
// time near the top of a long sheet, and the export of a long sheet.
#include "spreadsheet/pagepainter.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsxexport.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "gui_bench_main.h"
#include <memory>
#include <xlsxwriter.h>

namespace {

using namespace perechen;

// One list row as the list body writes it, with the frame's merges and lines.
void writeListRow(Worksheet &s, int r, int n)
{
    s.setRowValues(r, 4, {QStringLiteral("R%1").arg(n), {}, {},
                          QStringLiteral("Резистор С2-33Н-0,25-%1 кОм ±5%").arg(n), {}, {}, {}, {}, n % 7 + 1,
                          QStringLiteral("Прим.")});
}

void fillList(Worksheet &s, int rows)
{
    s.setFontName(CellRange::all(), "Arial Cyr");
    s.setItalic(CellRange::all(), true);
    s.setRowHeight(CellRange::all(), 26);
    for (int r = 2; r < rows + 2; ++r) {
        writeListRow(s, r, r);
        s.merge({r, 4, r, 6});
        s.merge({r, 7, r, 11});
        s.merge({r, 13, r, 15});
    }
    s.setAllBorders(CellRange{2, 3, rows + 1, 15}, LineStyle::Thin);
    s.setBorder(CellRange{2, 3, rows + 1, 15}, BorderEdge::InsideHorizontal, LineStyle::Hair);
    s.setHorizontalAlignment(CellRange{2, 7, rows + 1, 11}, HAlign::Left);
}

// A new list sheet of the given length, made outside the timing; the last one
// is dropped there too.
void startWithList(benchmark::State &state, std::unique_ptr<Worksheet> &sheet, int rows)
{
    state.PauseTiming();
    sheet = std::make_unique<Worksheet>();
    fillList(*sheet, rows);
    state.ResumeTiming();
}

// 10,000 insertions at row 3 of a sheet that starts with state.range(0) rows
// and grows by each one; the cost per insertion must not follow the length.
void BM_InsertAtRow3(benchmark::State &state)
{
    std::unique_ptr<Worksheet> s;
    for (auto _ : state) {
        startWithList(state, s, int(state.range(0)));
        for (int i = 0; i < 10000; ++i) {
            s->insertRows(3);
            writeListRow(*s, 3, i);
        }
        benchmark::DoNotOptimize(s->lastUsedRow());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_InsertAtRow3)->Arg(2)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Insertions walking down a long sheet, as the group stages insert an empty
// row wherever the prefix changes.
void BM_InsertWalkingDown(benchmark::State &state)
{
    std::unique_ptr<Worksheet> s;
    for (auto _ : state) {
        startWithList(state, s, int(state.range(0)));
        for (int r = 3; r < int(state.range(0)); r += 10)
            s->insertRows(r);
        benchmark::DoNotOptimize(s->lastUsedRow());
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) / 10));
}
BENCHMARK(BM_InsertWalkingDown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr int kExportRows = 10000;

void BM_ExportXlsx(benchmark::State &state)
{
    QTemporaryDir dir;
    Workbook book;
    fillList(book.activeSheet(), kExportRows);
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    for (auto _ : state)
        writeXlsx(book, path);
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

// The same cells, merges and lines written with libxlsxwriter directly, the
// formats made once by hand: the floor the export is measured against.
void BM_DirectXlsx(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("direct.xlsx")).toUtf8();
    for (auto _ : state) {
        lxw_workbook *book = workbook_new(path.constData());
        lxw_worksheet *ws = workbook_add_worksheet(book, "Лист1");
        auto make = [&](uint8_t align, uint8_t top, uint8_t bottom) {
            lxw_format *f = workbook_add_format(book);
            format_set_font_name(f, "Arial Cyr");
            format_set_italic(f);
            format_set_align(f, align);
            format_set_left(f, LXW_BORDER_THIN);
            format_set_right(f, LXW_BORDER_THIN);
            format_set_top(f, top);
            format_set_bottom(f, bottom);
            return f;
        };
        lxw_format *general = make(LXW_ALIGN_NONE, LXW_BORDER_HAIR, LXW_BORDER_HAIR);
        lxw_format *left = make(LXW_ALIGN_LEFT, LXW_BORDER_HAIR, LXW_BORDER_HAIR);
        worksheet_set_default_row(ws, 26, LXW_FALSE);
        for (int r = 1; r <= kExportRows; ++r) {
            const QByteArray des = QStringLiteral("R%1").arg(r + 1).toUtf8();
            const QByteArray name = QStringLiteral("Резистор С2-33Н-0,25-%1 кОм ±5%").arg(r + 1).toUtf8();
            worksheet_write_blank(ws, lxw_row_t(r), 2, general);
            worksheet_merge_range(ws, lxw_row_t(r), 3, lxw_row_t(r), 5, des.constData(), general);
            worksheet_merge_range(ws, lxw_row_t(r), 6, lxw_row_t(r), 10, name.constData(), left);
            worksheet_write_number(ws, lxw_row_t(r), 11, (r + 1) % 7 + 1, general);
            worksheet_merge_range(ws, lxw_row_t(r), 12, lxw_row_t(r), 14, "Прим.", general);
        }
        workbook_close(book);
    }
}
BENCHMARK(BM_DirectXlsx)->Unit(benchmark::kMillisecond);

void BM_ExportPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    Worksheet s;
    fillList(s, kExportRows);
    s.pageSetup().printArea = CellRange::parse("$A:$O");
    s.pageSetup().leftMargin = s.pageSetup().rightMargin = 0;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    for (auto _ : state)
        writePdf(s, path);
}
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

PERECHEN_GUI_BENCHMARK_MAIN()
