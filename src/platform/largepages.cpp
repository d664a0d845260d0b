#include "platform/largepages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace perechen {

void PreferLargePagesForTheHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // The heap grows by this much at once and is not given back in between,
    // so the range marked below is the one the run allocates in. Blocks of
    // megabytes come from it too instead of mappings of their own.
    constexpr std::size_t kPad = std::size_t(64) << 20;
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (mallopt(M_TOP_PAD, int(kPad)) == 0 || mallopt(M_TRIM_THRESHOLD, int(2 * kPad)) == 0
        || mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0)
        return;
    // More than the heap has free: it grows by the block and the pad now,
    // from about where the block begins.
    void *probe = std::malloc(kPad / 4);
    const auto from = reinterpret_cast<std::uintptr_t>(probe);
    const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(probe);
    if (probe == nullptr || top == std::uintptr_t(-1) || top <= from)
        return;
    const std::uintptr_t begin = (from + kHuge - 1) & ~(kHuge - 1);
    if (begin < top)
        madvise(reinterpret_cast<void *>(begin), top - begin, MADV_HUGEPAGE);
#endif
}

} // namespace perechen
