#pragma once

// Whole-file helpers and a temporary folder for the design reader tests.

#include "design/textcodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace perechen::design::testing {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void writeBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// Windows-1251 of a UTF-8 text that the code page holds.
inline std::string cp(const char *utf8)
{
    std::string out;
    EXPECT_TRUE(cp1251FromUtf8(utf8, out)) << utf8;
    return out;
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "designXXXXXX").string();
        mPath = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(mPath); }
    fs::path operator/(const std::string &name) const { return mPath / name; }
    const fs::path &path() const { return mPath; }

private:
    fs::path mPath;
};

} // namespace perechen::design::testing
