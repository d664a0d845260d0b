#include "spreadsheet/rowbuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace perechen {
namespace {

// The gap buffer against a plain vector, through random insertions and
// erasures near a wandering point and anywhere, growth included.
TEST(GapBufferTest, BehavesAsAVector)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        GapBuffer<std::string> gap;
        std::vector<std::string> plain;
        std::size_t point = 0;
        for (int step = 0; step < 4000; ++step) {
            const int op = int(rng() % 10);
            const std::size_t size = plain.size();
            point = std::min(point, size);
            if (op < 3) // near the last place, as the stages insert
                point = std::min(size, point + rng() % 3);
            else if (op < 5)
                point = size == 0 ? 0 : rng() % (size + 1);
            if (op < 7 || size == 0) {
                const std::size_t count = 1 + rng() % 4;
                gap.insert(point, count, [&](std::size_t k) { return std::to_string(step) + "." + std::to_string(k); });
                for (std::size_t k = 0; k < count; ++k)
                    plain.insert(plain.begin() + std::ptrdiff_t(point + k), std::to_string(step) + "." + std::to_string(k));
            } else if (op < 9) {
                const std::size_t at = std::min(point, size - 1);
                const std::size_t count = std::min<std::size_t>(1 + rng() % 3, size - at);
                gap.erase(at, count);
                plain.erase(plain.begin() + std::ptrdiff_t(at), plain.begin() + std::ptrdiff_t(at + count));
            } else {
                const std::size_t n = rng() % (size + 8);
                gap.resize(n);
                plain.resize(n);
            }
            ASSERT_EQ(gap.size(), plain.size());
        }
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(gap[i], plain[i]) << i;
    }
}

} // namespace
} // namespace perechen
