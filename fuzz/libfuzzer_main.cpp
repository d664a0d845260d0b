// One libFuzzer program per entry; PERECHEN_FUZZ_ENTRY names it.
#include "fuzzentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return perechen::fuzz::PERECHEN_FUZZ_ENTRY(data, size);
}
