// perechen export of generated designs to .xlsx and PDF, the whole way: the
// connector serving the file in this process, every output stage, the
// workbook writer and the page painter.
//
// bench_export --compare OTHER_BUILD_DIR [--pairs N] [--components N] [--cpu N]
// runs `perechen export` of this build and of another build tree side by
// side instead, as whole processes on one processor, and prints the median
// ratios of their times.
// bench_export --write-designs DIR [N] writes the designs it compares.

#include "output/listexport.h"
#include "schematic/cp1251.h"
#include "schematic/dbxlibrary.h"
#include "spreadsheet/sheeterror.h"
#include "spreadsheet/zippart.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "gen_design.h"
#include "side_by_side.h"

#include <QGuiApplication>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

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

// The export of `document` of a generated design of state.range(0) components.
void exportDocument(benchmark::State &state, OutputDocument document)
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
    request.document = document;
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

void BM_ExportXlsxAndPdf(benchmark::State &state)
{
    exportDocument(state, OutputDocument::List);
}
BENCHMARK(BM_ExportXlsxAndPdf)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// The СП of the same designs, to compare with BM_ExportXlsxAndPdf.
void BM_ExportSpXlsxAndPdf(benchmark::State &state)
{
    exportDocument(state, OutputDocument::Sp);
}
BENCHMARK(BM_ExportSpXlsxAndPdf)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

struct Times {
    double cpu; // user + system, seconds
    double wall;
};

// One `perechen export DESIGN -o OUT [EXTRA...]` as a process of its own;
// nothing when it fails.
std::optional<Times> timeExport(const std::string &program, const std::string &design, const std::string &out,
                                const std::vector<std::string> &extra = {})
{
    std::vector<const char *> argv{program.c_str(), "export", design.c_str(), "-o", out.c_str()};
    for (const std::string &e : extra)
        argv.push_back(e.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return Times{seconds(usage.ru_utime) + seconds(usage.ru_stime),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// Runs A and B in alternating order, `pairs` times, after one unmeasured run
// of each; prints the median of the pairs' ratios A/B. False when a run
// failed.
// `extraA` are further arguments of A's runs.
bool comparePairs(const char *label, const std::string &programA, const std::string &designA,
                  const std::string &programB, const std::string &designB, int pairs, const std::string &out,
                  const std::vector<std::string> &extraA = {}, const std::vector<std::string> &extraB = {})
{
    if (!timeExport(programA, designA, out, extraA) || !timeExport(programB, designB, out, extraB)) {
        std::printf("%-34s a run failed\n", label);
        return false;
    }
    const auto r = bench::alternatePairs(
        pairs, [&] { return timeExport(programA, designA, out, extraA); },
        [&] { return timeExport(programB, designB, out, extraB); });
    if (!r) {
        std::printf("%-34s a run failed\n", label);
        return false;
    }
    std::printf("%-34s CPU %.3f  wall %.3f  (median CPU %.3f s against %.3f s, %d pairs)\n", label, r->cpu, r->wall,
                r->cpuA, r->cpuB, pairs);
    return true;
}

// Why the workbooks at a and b differ, or nothing when they hold the same
// parts alike but the time they were written.
std::optional<std::string> workbooksDiffer(const std::string &a, const std::string &b)
{
    const auto read = [](const std::string &path) {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly))
            throw ExportError("cannot read " + path);
        return readZipEntries(f.readAll());
    };
    try {
        const auto x = read(a);
        const auto y = read(b);
        if (x.size() != y.size())
            return std::string("they hold different parts");
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].first != y[i].first)
                return std::string("they hold different parts");
            if (x[i].first != "docProps/core.xml" && x[i].second != y[i].second)
                return x[i].first.toStdString() + " differs";
        }
    } catch (const ExportError &e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// DIR/design.sch, DIR/kicad/design.kicad_sch with its sheets, and the same
// hierarchy with the ESKD templates' fields in DIR/eskd/.
bool writeDesignsTo(const std::filesystem::path &dir, int components)
{
    std::ofstream pcad(dir / "design.sch", std::ios::binary);
    pcad << bench::generateDesign(components);
    bool ok = pcad.flush().good();
    for (const auto &[folder, eskd] : {std::pair{"kicad", false}, std::pair{"eskd", true}}) {
        std::filesystem::create_directories(dir / folder);
        for (const auto &[name, text] : bench::generateKicadDesign(components, eskd)) {
            std::ofstream f(dir / folder / name, std::ios::binary);
            f << text;
            ok = f.flush().good() && ok;
        }
    }
    return ok;
}

// Compares two designs with this build only while they make one list.
bool compareDesigns(const char *label, const std::string &self, const std::string &a, const std::string &b,
                    const std::filesystem::path &dir, int pairs, const std::string &out)
{
    const std::string listA = (dir / "a.xlsx").string();
    const std::string listB = (dir / "b.xlsx").string();
    std::optional<std::string> differ = std::string("a run failed");
    if (timeExport(self, a, listA) && timeExport(self, b, listB))
        differ = workbooksDiffer(listA, listB);
    if (differ) {
        std::printf("%-34s not compared: the two designs give different workbooks (%s)\n", label, differ->c_str());
        return false;
    }
    return comparePairs(label, self, a, self, b, pairs, out);
}

int writeDesigns(const char *dir, int components)
{
    if (!writeDesignsTo(dir, components)) {
        std::fprintf(stderr, "bench_export: cannot write the designs into %s\n", dir);
        return 1;
    }
    std::printf("%s/design.sch\n%s/kicad/design.kicad_sch\n%s/eskd/design.kicad_sch\n", dir, dir, dir);
    return 0;
}

int compareBuilds(int argc, char **argv)
{
    const std::string other = argv[2];
    int pairs = 15;
    int components = 10000;
    int cpu = ::sched_getcpu();
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pairs") == 0)
            pairs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--components") == 0)
            components = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cpu") == 0)
            cpu = std::atoi(argv[i + 1]);
    }
    if (!bench::keepOnProcessor(cpu, "bench_export"))
        return 2;
    const std::string self = PERECHEN_BIN_DIR "/perechen";
    const std::string that = other + "/bin/perechen";
    if (::access(that.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_export: no %s\n", that.c_str());
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string pattern = (std::filesystem::temp_directory_path() / "perechen-compareXXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("bench_export");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::string pcad = (dir / "design.sch").string();
    if (!writeDesignsTo(dir, components)) {
        std::fprintf(stderr, "bench_export: cannot write the designs into %s\n", dir.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    const std::string kicad = (dir / "kicad" / "design.kicad_sch").string();
    const std::string out = (dir / "list.xlsx").string();

    std::printf("perechen export -o .xlsx, %d components; ratios are medians of pairs run side by side\n"
                "this build:  %s\nother build: %s\non processor %d\n",
                components, self.c_str(), that.c_str(), cpu);
    bool ok = comparePairs("P-CAD, this / other", self, pcad, that, pcad, pairs, out);
    comparePairs("KiCad, this / other", self, kicad, that, kicad, pairs, out);
    // The next lines compare two designs only while they make one list.
    ok = compareDesigns("this build, KiCad / P-CAD", self, kicad, pcad, dir, pairs, out) && ok;
    const std::string eskd = (dir / "eskd" / "design.kicad_sch").string();
    ok = compareDesigns("this build, ESKD fields / own", self, eskd, kicad, dir, pairs, out) && ok;
    // The СП of the same design against its list, both of this build.
    ok = comparePairs("this build, P-CAD, СП / list", self, pcad, self, pcad, pairs, out, {"--document", "sp"}) && ok;
    // What the pages add to the workbook, and this build's export of both
    // against the other's.
    const std::string pdf = (dir / "list.pdf").string();
    ok = comparePairs("this build, .xlsx + PDF / .xlsx", self, pcad, self, pcad, pairs, out, {"--pdf", pdf}) && ok;
    comparePairs("P-CAD .xlsx + PDF, this / other", self, pcad, that, pcad, pairs, out, {"--pdf", pdf}, {"--pdf", pdf});
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0)
        return compareBuilds(argc, argv);
    // The designs --compare measures, kept to profile one export by hand.
    if (argc >= 3 && std::strcmp(argv[1], "--write-designs") == 0)
        return writeDesigns(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 10000);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
