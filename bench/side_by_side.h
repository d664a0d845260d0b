#pragma once

// What the --compare modes of the benchmarks share: runs kept on one
// processor and the median of the pairs' ratios.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sched.h>
#include <vector>

namespace perechen::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Keeps this process and the runs it starts on processor `cpu`: the
// processors of a shared machine can differ in speed by a third, which a
// pair split between two would show as a difference of the builds. False
// (said on standard error, as `program`) when it cannot.
inline bool keepOnProcessor(int cpu, const char *program)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    const bool known = cpu >= 0 && cpu < CPU_SETSIZE;
    if (known)
        CPU_SET(cpu, &one);
    if (!known || ::sched_setaffinity(0, sizeof one, &one) != 0) {
        std::fprintf(stderr, "%s: cannot keep the runs on processor %d\n", program, cpu);
        return false;
    }
    return true;
}

// The medians of `pairs` pairs of runs of A and B in alternating order:
// of the pairs' ratios A/B (CPU and wall time) and of each side's CPU time.
struct PairRatios {
    double cpu = 0;
    double wall = 0;
    double cpuA = 0;
    double cpuB = 0;
};

// runA and runB give a run's times (members cpu and wall), or nothing when
// it failed; so does this then.
template <typename RunA, typename RunB>
std::optional<PairRatios> alternatePairs(int pairs, RunA runA, RunB runB)
{
    std::vector<double> cpu, wall, cpuA, cpuB;
    for (int i = 0; i < pairs; ++i) {
        decltype(runA()) a, b;
        if (i % 2 == 0) {
            a = runA();
            b = runB();
        } else {
            b = runB();
            a = runA();
        }
        if (!a || !b)
            return std::nullopt;
        cpu.push_back(a->cpu / b->cpu);
        wall.push_back(a->wall / b->wall);
        cpuA.push_back(a->cpu);
        cpuB.push_back(b->cpu);
    }
    return PairRatios{median(cpu), median(wall), median(cpuA), median(cpuB)};
}

} // namespace perechen::bench
