// perechen check against building the list it checks: the same headless run
// over the generated designs, once plain and once collecting the findings
// (the filters' reasons, the names and notes measured as the pages paint
// them, the title block). Read the ratio of the two at equal size.

#include "gen_design.h"

#include "output/listexport.h"
#include "schematic/dbxlibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "gui_bench_main.h"

using namespace perechen;

namespace {

// range(0): components; range(1): 1 for values that differ from component
// to component (about one list entry per component), 0 for the plain design.
void runList(benchmark::State &state, bool check)
{
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("generated.sch"));
    QFile file(design);
    const std::string text = bench::generateDesign(int(state.range(0)), state.range(1) != 0);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        state.SkipWithError("cannot write the design");
        return;
    }
    file.close();
    const DbxLibrary dbx(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"));
    ListExportRequest request; // no output files: the list is built and let go
    request.design = design;
    request.database = QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb");
    std::size_t found = 0;
    for (auto _ : state) {
        Findings findings;
        request.findings = check ? &findings : nullptr;
        if (const QString error = ExportList(dbx, request); !error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        found = findings.size();
    }
    state.counters["findings"] = double(found);
}

void BM_BuildList(benchmark::State &state)
{
    runList(state, false);
}
void BM_CheckList(benchmark::State &state)
{
    runList(state, true);
}
BENCHMARK(BM_BuildList)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckList)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

PERECHEN_GUI_BENCHMARK_MAIN()
