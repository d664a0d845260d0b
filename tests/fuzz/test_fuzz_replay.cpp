#include "fuzzentries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> corpus(const char *entry)
{
    std::vector<std::string> files;
    for (const auto &f : fs::directory_iterator(fs::path(PERECHEN_FUZZ_CORPUS) / entry))
        files.push_back(f.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string bytesOf(const char *entry, const std::string &file)
{
    std::ifstream in(fs::path(PERECHEN_FUZZ_CORPUS) / entry / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const auto *data(const std::string &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.data());
}

// An entry that breaks a promise aborts the test with its message.
class DesignCorpus : public ::testing::TestWithParam<std::string> {};
TEST_P(DesignCorpus, Replays)
{
    const std::string bytes = bytesOf("design", GetParam());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(perechen::fuzz::designReader(data(bytes), bytes.size()), 0);
}
INSTANTIATE_TEST_SUITE_P(Fuzz, DesignCorpus, ::testing::ValuesIn(corpus("design")));

class ProtocolCorpus : public ::testing::TestWithParam<std::string> {};
TEST_P(ProtocolCorpus, Replays)
{
    const std::string bytes = bytesOf("protocol", GetParam());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(perechen::fuzz::protocol(data(bytes), bytes.size()), 0);
}
INSTANTIATE_TEST_SUITE_P(Fuzz, ProtocolCorpus, ::testing::ValuesIn(corpus("protocol")));

} // namespace
