// perechen export of generated designs to .xlsx and PDF, the whole way: the
// connector serving the file in this process, every output stage, the
// workbook writer and the page painter.

#include "output/listexport.h"
#include "schematic/cp1251.h"
#include "schematic/dbxlibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "gui_bench_main.h"

#include <iterator>

using namespace perechen;

namespace {

// A design whose list is as long as a real one of that size: unique
// designators in seven groups, values that change every few components, so
// the list holds runs to pair and ranges to compress, and most components
// start an entry of their own.
QByteArray listDesign(int components)
{
    struct Kind {
        const char *prefix;
        const char *title;
        const char *type;
        const char *unit;
    };
    static const Kind kinds[] = {
        {"R", "Резистор", "0805", "k"},       {"C", "Конденсатор", "0805", "n"},
        {"VD", "Диод", "1N4148", ""},          {"DD", "Микросхема", "SN74HC00D", ""},
        {"L", "Дроссель", "1210", "uH"},       {"VT", "Транзистор", "BC847C", ""},
        {"XP", "Вилка", "PLS-10", ""},
    };
    constexpr int kindCount = int(std::size(kinds));
    QString text = QStringLiteral("ACCEL_ASCII \"list.sch\"\r\n\r\n(asciiHeader\r\n  (asciiVersion 3 0)\r\n"
                                  "  (fileUnits Mil)\r\n)\r\n\r\n(netlist \"Netlist_1\"\r\n");
    for (int i = 0; i < components; ++i) {
        const Kind &k = kinds[i % kindCount];
        const int number = i / kindCount + 1;
        const QString value = *k.unit ? QString::number(number / 3 % 97 + 1) + QString::fromLatin1(k.unit)
                                      : QString::number(number / 3 % 97 + 1);
        text += QStringLiteral("  (compInst \"%1%2\"\r\n    (compRef \"PART\")\r\n"
                               "    (attr \"Title\" \"%3\")\r\n    (attr \"Type\" \"%4\")\r\n"
                               "    (attr \"Value\" \"%5\")\r\n    (attr \"Note\" \"\")\r\n  )\r\n")
                    .arg(QString::fromLatin1(k.prefix))
                    .arg(number)
                    .arg(QString::fromUtf8(k.title), QString::fromLatin1(k.type), value);
    }
    text += QStringLiteral(")\r\n");
    return EncodeCp1251(text).bytes;
}

void BM_ExportXlsxAndPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("generated.sch"));
    QFile file(design);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the design");
        return;
    }
    file.write(listDesign(int(state.range(0))));
    file.close();
    const DbxLibrary dbx(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"));
    ListExportRequest request;
    request.design = design;
    request.xlsx = dir.filePath(QStringLiteral("list.xlsx"));
    request.pdf = dir.filePath(QStringLiteral("list.pdf"));
    request.database = QStringLiteral(PERECHEN_BIN_DIR "/DATABASE.mdb");
    for (auto _ : state) {
        if (const QString error = ExportList(dbx, request); !error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    state.SetComplexityN(state.range(0));
    state.counters["pdf_kB"] = double(QFile(request.pdf).size()) / 1024;
    state.counters["xlsx_kB"] = double(QFile(request.xlsx).size()) / 1024;
}
BENCHMARK(BM_ExportXlsxAndPdf)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

PERECHEN_GUI_BENCHMARK_MAIN()
