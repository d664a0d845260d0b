#include "naming/composename.h"
#include "naming/matchpattern.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <vector>

namespace {

struct Attributes {
    QString refDes, title, type, sType, value, addit, docum;
};

// A mix like a real design's: resistors, ceramic and tantalum capacitors,
// inductors, chips with document designations.
std::vector<Attributes> sampleDesign(int count)
{
    const Attributes kinds[] = {
        {"R", "Резистор", "R_0805", "", "10k 5%", "", ""},
        {"C", "Конденсатор", "C_0805", "X7R", "0.1u 50V 10%", "", "EPCOS"},
        {"C", "Конденсатор", "TPS-B", "", "10u 16V 10%", "R0800", "AVX"},
        {"L", "Дроссель", "L_1210", "", "4.7u", "", ""},
        {"DD", "Микросхема", "АБВГ.431110.001", "", "{Value}", "", ""},
    };
    std::vector<Attributes> design;
    design.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        Attributes a = kinds[i % 5];
        a.refDes += QString::number(i + 1);
        design.push_back(a);
    }
    return design;
}

void BM_ComposeName(benchmark::State &state)
{
    const std::vector<Attributes> design = sampleDesign(int(state.range(0)));
    for (auto _ : state) {
        for (const Attributes &a : design)
            benchmark::DoNotOptimize(
                perechen::ComposeName(a.refDes, a.title, a.type, a.sType, a.value, a.addit, a.docum));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComposeName)->Arg(100)->Arg(1000)->Arg(10000);

// The same match on text within the BMP and on text with one character
// beyond it, which takes the UCS-4 path.
void BM_MatchesPattern(benchmark::State &state)
{
    const QString text = state.range(0) ? QString::fromUtf8("0805 X7R 0,1 мкФ 50 В ± 10% 𝄞")
                                        : QString::fromUtf8("0805 X7R 0,1 мкФ 50 В ± 10% x");
    const QString pattern = QStringLiteral("*±*#*%*");
    for (auto _ : state)
        benchmark::DoNotOptimize(perechen::MatchesPattern(text, pattern));
}
BENCHMARK(BM_MatchesPattern)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
