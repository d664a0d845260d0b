// A full walk of a design (every component, every attribute) through the DBX
// connector: against a running sch-host, and with the design served in the
// benchmark's own process. `bench_dbx --generate N FILE` writes a design of N
// components instead.

#include "gen_design.h"

#include "dbx/dbx32.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Connector {
    void *handle = dlopen(PERECHEN_BIN_DIR "/DBX32.dll", RTLD_NOW | RTLD_LOCAL);
    template <typename Fn>
    Fn get(const char *name) const
    {
        return reinterpret_cast<Fn>(handle ? dlsym(handle, name) : nullptr);
    }
    TOpenDesignFn open = get<TOpenDesignFn>("TOpenDesign");
    TCloseDesignFn close = get<TCloseDesignFn>("TCloseDesign");
    TGetComponentFn firstComponent = get<TGetComponentFn>("TGetFirstComponent");
    TGetComponentFn nextComponent = get<TGetComponentFn>("TGetNextComponent");
    TGetFirstCompAttributeFn firstAttribute = get<TGetFirstCompAttributeFn>("TGetFirstCompAttribute");
    TGetNextCompAttributeFn nextAttribute = get<TGetNextCompAttributeFn>("TGetNextCompAttribute");
    DbxServeDesignFileFn serveFile = get<DbxServeDesignFileFn>("DbxServeDesignFile");
    DbxUseVariantFn useVariant = get<DbxUseVariantFn>("DbxUseVariant");
};

Connector &connector()
{
    static Connector c;
    return c;
}

std::string workDir()
{
    static std::string dir = [] {
        std::string pattern = "/tmp/perechen-benchXXXXXX";
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

std::string designFile(int components)
{
    const std::string path = workDir() + "/design" + std::to_string(components) + ".sch";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        std::ofstream(path, std::ios::binary) << perechen::bench::generateDesign(components);
    return path;
}

// The same components as a KiCad hierarchy, in a folder of its own; with
// `variant`, a project beside it defines that design variant (which changes
// nothing), so a walk of it costs what a variant's walk costs.
std::string kicadDesignFile(int components, const char *variant = nullptr)
{
    const std::string folder = workDir() + (variant ? "/kicadv" : "/kicad") + std::to_string(components);
    const std::string root = folder + "/design.kicad_sch";
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        std::filesystem::create_directories(folder);
        for (const auto &[name, text] : perechen::bench::generateKicadDesign(components))
            std::ofstream(folder + "/" + name, std::ios::binary) << text;
        if (variant)
            std::ofstream(folder + "/design.kicad_pro", std::ios::binary)
                << "{\"schematic\": {\"variants\": [{\"name\": \"" << variant << "\"}]}}\n";
    }
    return root;
}

// One sch-host per design size, started on first use and killed at exit.
class Hosts {
public:
    ~Hosts() { stopAll(); }
    void stopAll()
    {
        for (const auto &[n, pid] : mPids) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        mPids.clear();
    }
    bool use(int components)
    {
        const std::string socket = workDir() + "/host" + std::to_string(components) + ".sock";
        ::setenv("PERECHEN_SCH_HOST_SOCKET", socket.c_str(), 1);
        if (mPids.count(components) != 0)
            return true;
        const std::string design = designFile(components);
        const char *argv[] = {PERECHEN_BIN_DIR "/sch-host", "serve", design.c_str(), "--no-window", nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
            return false;
        mPids[components] = pid;
        for (int i = 0; i < 500; ++i) {
            int32_t conv = 0;
            if (connector().open(0, 16000, "sch", &conv) == 0) {
                connector().close(&conv, "");
                return true;
            }
            ::usleep(10000);
        }
        return false;
    }

private:
    std::map<int, pid_t> mPids;
};

Hosts &hosts()
{
    static Hosts h;
    return h;
}

// Returns the number of attributes read.
long fullWalk(const char *variant = nullptr)
{
    Connector &d = connector();
    int32_t conv = 0;
    if (d.open(0, 16000, "sch", &conv) != 0)
        return -1;
    if (variant && d.useVariant(&conv, variant) != 0) {
        d.close(&conv, "");
        return -1;
    }
    ComponentRecord comp;
    AttributeRecord attr;
    long attributes = 0;
    for (int32_t rc = d.firstComponent(&conv, &comp); rc == 0; rc = d.nextComponent(&conv, &comp)) {
        for (int32_t ra = d.firstAttribute(&conv, comp.refDes, &attr); ra == 0; ra = d.nextAttribute(&conv, &attr))
            ++attributes;
    }
    d.close(&conv, "");
    return attributes;
}

// P-CAD components carry the seven naming attributes; KiCad symbols also
// Reference, Footprint, Datasheet and Description.
void walkOrFail(benchmark::State &state, long attributesEach = 7, const char *variant = nullptr)
{
    long attributes = 0;
    for (auto _ : state) {
        attributes = fullWalk(variant);
        benchmark::DoNotOptimize(attributes);
    }
    if (attributes != state.range(0) * attributesEach)
        state.SkipWithError("the walk did not read every attribute");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FullWalkThroughSchHost(benchmark::State &state)
{
    if (connector().open == nullptr) {
        state.SkipWithError("no DBX32.dll in the program folder");
        return;
    }
    connector().serveFile(nullptr, nullptr, nullptr, 0);
    if (!hosts().use(static_cast<int>(state.range(0)))) {
        state.SkipWithError("sch-host did not start");
        return;
    }
    walkOrFail(state);
}

void BM_FullWalkInProcess(benchmark::State &state)
{
    if (connector().open == nullptr) {
        state.SkipWithError("no DBX32.dll in the program folder");
        return;
    }
    char message[512];
    if (connector().serveFile(designFile(static_cast<int>(state.range(0))).c_str(), nullptr, message, sizeof message) != 0) {
        state.SkipWithError(message);
        return;
    }
    walkOrFail(state);
    connector().serveFile(nullptr, nullptr, nullptr, 0);
}

// The same walk of the same components drawn in KiCad: its ratio to
// BM_FullWalkInProcess is what the KiCad reader costs a walk.
void BM_FullWalkInProcessKicad(benchmark::State &state)
{
    if (connector().open == nullptr) {
        state.SkipWithError("no DBX32.dll in the program folder");
        return;
    }
    char message[512];
    if (connector().serveFile(kicadDesignFile(static_cast<int>(state.range(0))).c_str(), nullptr, message, sizeof message) != 0) {
        state.SkipWithError(message);
        return;
    }
    walkOrFail(state, 11);
    connector().serveFile(nullptr, nullptr, nullptr, 0);
}

// A walk of a design variant reads the design's files again and walks that
// copy: its ratio to BM_FullWalkInProcessKicad is what choosing a variant
// costs the list.
void BM_FullWalkInProcessKicadVariant(benchmark::State &state)
{
    if (connector().open == nullptr || connector().useVariant == nullptr) {
        state.SkipWithError("no DBX32.dll in the program folder");
        return;
    }
    char message[512];
    if (connector().serveFile(kicadDesignFile(static_cast<int>(state.range(0)), "V").c_str(), nullptr, message,
                              sizeof message)
        != 0) {
        state.SkipWithError(message);
        return;
    }
    walkOrFail(state, 11, "V");
    connector().serveFile(nullptr, nullptr, nullptr, 0);
}

// The design of range(0) components: P-CAD when range(1) is 0, else the
// same components as a KiCad hierarchy.
std::string designOf(const benchmark::State &state)
{
    const int components = static_cast<int>(state.range(0));
    return state.range(1) != 0 ? kicadDesignFile(components) : designFile(components);
}

// What every conversation's opening costs now that the host looks at the
// design's files first (a stat of each; the bytes only when that differs):
// its ratio to BM_FullWalkInProcess for the same design and, for KiCad, a
// hierarchy of several files. Measured once the files' times are older than
// the two seconds in which a look reads the bytes whatever the stat says.
void BM_OpenAndCloseInProcess(benchmark::State &state)
{
    if (connector().open == nullptr) {
        state.SkipWithError("no DBX32.dll in the program folder");
        return;
    }
    const std::string design = designOf(state);
    char message[512];
    if (connector().serveFile(design.c_str(), nullptr, message, sizeof message) != 0) {
        state.SkipWithError(message);
        return;
    }
    ::sleep(3);
    for (auto _ : state) {
        int32_t conv = 0;
        if (connector().open(0, 16000, "sch", &conv) != 0) {
            state.SkipWithError("the opening failed");
            break;
        }
        connector().close(&conv, "");
    }
    connector().serveFile(nullptr, nullptr, nullptr, 0);
}

// Reading a design into the connector and letting it go, which every
// headless export does once: P-CAD (0) against the same components as a
// KiCad hierarchy (1), whose files hold four times the text.
void BM_ServeDesignFile(benchmark::State &state)
{
    if (connector().serveFile == nullptr) {
        state.SkipWithError("no DBX32.dll in the program folder");
        return;
    }
    const std::string design = designOf(state);
    char message[512];
    for (auto _ : state) {
        if (connector().serveFile(design.c_str(), nullptr, message, sizeof message) != 0) {
            state.SkipWithError(message);
            break;
        }
        connector().serveFile(nullptr, nullptr, nullptr, 0);
    }
}

BENCHMARK(BM_OpenAndCloseInProcess)
    ->Args({100, 0})->Args({10000, 0})->Args({100, 1})->Args({10000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeDesignFile)->ArgsProduct({{10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalkThroughSchHost)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalkInProcess)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalkInProcessKicad)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullWalkInProcessKicadVariant)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        std::ofstream out(argv[3], std::ios::binary);
        out << perechen::bench::generateDesign(std::atoi(argv[2]));
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hosts().stopAll();
    std::filesystem::remove_all(workDir());
    return 0;
}
