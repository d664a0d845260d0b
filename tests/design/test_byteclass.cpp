#include "design/sexpr/byteclass.h"

#include <gtest/gtest.h>

#include <string>

using namespace perechen::design::sexpr;

namespace {

// Every form the processor runs gives the plain loop's kinds for every byte
// value at every place of a block, among neighbours of every kind: the
// lookup tables and the lane and shift handling of the wide forms have no
// other check.
TEST(ByteClass, EveryFormClassifiesEveryByteAtEveryPlaceAsThePlainLoop)
{
    const std::string neighbours = std::string("a (\")\\\t\n\r\f", 11) + std::string(1, '\0') + "\x80\xFF";
    for (const ClassifyForm &form : classifyForms()) {
        for (unsigned value = 0; value < 256; ++value) {
            for (std::size_t place = 0; place < kBlockBytes; ++place) {
                char block[kBlockBytes];
                for (std::size_t k = 0; k < kBlockBytes; ++k)
                    block[k] = neighbours[(k + value) % neighbours.size()];
                block[place] = static_cast<char>(value);
                ASSERT_EQ(form.classify(block), classifyPlain(block))
                    << form.name << ": byte " << value << " at " << place;
            }
        }
    }
}

TEST(ByteClass, ThePlainLoopKnowsEachKind)
{
    char block[kBlockBytes] = "x (y \"z\\\" )\t\r\n\f";
    const ByteKinds b = classifyPlain(block);
    EXPECT_EQ(b.open, std::uint64_t{1} << 2);
    EXPECT_EQ(b.close, std::uint64_t{1} << 10);
    EXPECT_EQ(b.quote, (std::uint64_t{1} << 5) | (std::uint64_t{1} << 8));
    EXPECT_EQ(b.backslash, std::uint64_t{1} << 7);
    EXPECT_EQ(b.blank, (std::uint64_t{1} << 1) | (std::uint64_t{1} << 4) | (std::uint64_t{1} << 9)
                           | (std::uint64_t{0xF} << 11));
    // The rest of the block is the NULs the initialiser left.
    EXPECT_EQ(b.nul, ~std::uint64_t{0} << 15);
}

} // namespace
