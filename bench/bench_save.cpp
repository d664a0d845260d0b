// A save of a design after one edit, the way sch-host makes it: the DBX
// connector serving the design in the benchmark's own process (the same
// service sch-host runs), one attribute changed, TSaveDesign. The save
// looks at the files, writes the changed ones beside them, reads the result
// back, puts the new files in place and reads the design again.
//
// bench_save --compare OTHER_BUILD_DIR [--pairs N] [--components N] [--saves N] [--cpu N]
// runs the saves of this build's connector and of another build tree's
// (OTHER_BUILD_DIR/bin/DBX32.dll) side by side instead, each in a process of
// its own on one processor, and prints the median ratios of the time spent
// in TSaveDesign.

#include "gen_design.h"
#include "side_by_side.h"

#include "dbx/dbx32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Connector {
    explicit Connector(const std::string &path)
        : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    template <typename Fn>
    Fn get(const char *name) const
    {
        return reinterpret_cast<Fn>(handle ? dlsym(handle, name) : nullptr);
    }
    void *handle;
    TOpenDesignFn open = get<TOpenDesignFn>("TOpenDesign");
    TCloseDesignFn close = get<TCloseDesignFn>("TCloseDesign");
    TGetFirstCompAttributeFn firstAttribute = get<TGetFirstCompAttributeFn>("TGetFirstCompAttribute");
    TGetNextCompAttributeFn nextAttribute = get<TGetNextCompAttributeFn>("TGetNextCompAttribute");
    TChangeCompAttributeFn modify = get<TChangeCompAttributeFn>("TModifyCompAttribute");
    TSaveDesignFn save = get<TSaveDesignFn>("TSaveDesign");
    DbxServeDesignFileFn serveFile = get<DbxServeDesignFileFn>("DbxServeDesignFile");
    bool ok() const { return open && close && firstAttribute && nextAttribute && modify && save && serveFile; }
};

// DIR/design.sch, or DIR/kicad/design.kicad_sch with its sheets.
std::string writeDesign(const std::filesystem::path &dir, int components, bool kicad)
{
    if (!kicad) {
        std::ofstream(dir / "design.sch", std::ios::binary) << perechen::bench::generateDesign(components);
        return (dir / "design.sch").string();
    }
    std::filesystem::create_directories(dir / "kicad");
    for (const auto &[name, text] : perechen::bench::generateKicadDesign(components))
        std::ofstream(dir / "kicad" / name, std::ios::binary) << text;
    return (dir / "kicad" / "design.kicad_sch").string();
}

double seconds(clockid_t clock)
{
    timespec t {};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Times {
    double cpu = 0; // of the process, in TSaveDesign
    double wall = 0;
};

// One edit of R1's Value and a save; false (with the status) when a call failed.
bool editAndSave(Connector &d, int serial, Times *times, int32_t *status)
{
    int32_t conv = 0;
    if ((*status = d.open(0, 16000, "sch", &conv)) != 0)
        return false;
    AttributeRecord attr {};
    int32_t rc = d.firstAttribute(&conv, "R1", &attr);
    while (rc == 0 && std::strcmp(attr.name, "Value") != 0)
        rc = d.nextAttribute(&conv, &attr);
    if (rc != 0) {
        *status = rc;
        d.close(&conv, "");
        return false;
    }
    std::snprintf(attr.value, sizeof attr.value, "%dk 5%%", 1 + serial % 97);
    if ((*status = d.modify(&conv, "R1", &attr)) != 0) {
        d.close(&conv, "");
        return false;
    }
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = seconds(CLOCK_MONOTONIC);
    *status = d.save(&conv);
    if (times != nullptr) {
        times->cpu += seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        times->wall += seconds(CLOCK_MONOTONIC) - wall;
    }
    d.close(&conv, "");
    return *status == 0;
}

Connector &own()
{
    static Connector c(PERECHEN_BIN_DIR "/DBX32.dll");
    return c;
}

void BM_SaveAfterOneEdit(benchmark::State &state)
{
    Connector &d = own();
    if (!d.ok()) {
        state.SkipWithError("the connector cannot be loaded");
        return;
    }
    std::string pattern = "/tmp/perechen-saveXXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    const std::string design = writeDesign(dir, static_cast<int>(state.range(0)), state.range(1) != 0);
    char message[512] = {};
    if (d.serveFile(design.c_str(), nullptr, message, sizeof message) != 0) {
        state.SkipWithError(message);
        return;
    }
    int serial = 0;
    for (auto _ : state) {
        int32_t status = 0;
        if (!editAndSave(d, ++serial, nullptr, &status)) {
            state.SkipWithError(("a call failed with " + std::to_string(status)).c_str());
            break;
        }
    }
    d.serveFile(nullptr, nullptr, nullptr, 0);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveAfterOneEdit)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->ArgNames({"components", "kicad"})
    ->Unit(benchmark::kMillisecond);

// bench_save --worker CONNECTOR DESIGN SAVES: the saves of one connector,
// printing the seconds spent in TSaveDesign ("cpu wall").
int worker(const char *connector, const char *design, int saves)
{
    Connector d(connector);
    if (!d.ok())
        return 2;
    char message[512] = {};
    if (d.serveFile(design, nullptr, message, sizeof message) != 0) {
        std::fprintf(stderr, "%s\n", message);
        return 1;
    }
    Times times;
    for (int i = 0; i < saves; ++i) {
        int32_t status = 0;
        // Unmeasured first: the connector's first conversation reads the design.
        if (!editAndSave(d, static_cast<int>(::getpid()) + i, i == 0 ? nullptr : &times, &status)) {
            std::fprintf(stderr, "a call failed with %d\n", status);
            return 1;
        }
    }
    std::printf("%.9f %.9f\n", times.cpu, times.wall);
    return 0;
}

std::optional<Times> runWorker(const std::string &connector, const std::string &design, int saves)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const std::string count = std::to_string(saves + 1);
    const std::string self = "/proc/self/exe";
    char exe[4096] = {};
    if (::readlink(self.c_str(), exe, sizeof exe - 1) <= 0)
        return std::nullopt;
    const char *argv[] = {exe, "--worker", connector.c_str(), design.c_str(), count.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe, &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Times t;
    if (std::sscanf(text.c_str(), "%lf %lf", &t.cpu, &t.wall) != 2)
        return std::nullopt;
    return t;
}

bool comparePairs(const char *label, const std::string &self, const std::string &other, const std::string &design,
                  int pairs, int saves)
{
    const auto r = perechen::bench::alternatePairs(
        pairs, [&] { return runWorker(self, design, saves); }, [&] { return runWorker(other, design, saves); });
    if (!r) {
        std::printf("%-24s a run failed\n", label);
        return false;
    }
    std::printf("%-24s CPU %.3f  wall %.3f  (median CPU per save %.1f ms against %.1f ms, %d pairs of %d saves)\n",
                label, r->cpu, r->wall, r->cpuA / saves * 1e3, r->cpuB / saves * 1e3, pairs, saves);
    return true;
}

int compareBuilds(int argc, char **argv)
{
    const std::string other = std::string(argv[2]) + "/bin/DBX32.dll";
    int pairs = 11;
    int components = 10000;
    int saves = 5;
    int cpu = ::sched_getcpu();
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pairs") == 0)
            pairs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--components") == 0)
            components = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--saves") == 0)
            saves = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cpu") == 0)
            cpu = std::atoi(argv[i + 1]);
    }
    if (!perechen::bench::keepOnProcessor(cpu, "bench_save"))
        return 2;
    if (::access(other.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench_save: no %s\n", other.c_str());
        return 2;
    }
    std::string pattern = "/tmp/perechen-save-compareXXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("bench_save");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::string self = PERECHEN_BIN_DIR "/DBX32.dll";
    std::printf("TSaveDesign after one edit, %d components; ratios are medians of pairs run side by side\n"
                "this build:  %s\nother build: %s\non processor %d\n",
                components, self.c_str(), other.c_str(), cpu);
    bool ok = comparePairs("P-CAD, this / other", self, other, writeDesign(dir, components, false), pairs, saves);
    ok = comparePairs("KiCad, this / other", self, other, writeDesign(dir, components, true), pairs, saves) && ok;
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0)
        return compareBuilds(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--worker") == 0)
        return worker(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
