#pragma once

// What the --compare modes of the benchmarks share: runs kept on one
// processor and the median of the pairs' ratios.

#include <algorithm>
#include <cstdio>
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

} // namespace perechen::bench
