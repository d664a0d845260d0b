#include "design/designfile.h"
#include "design/filesetwriter.h"
#include "design/pcad/pcadschematic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace perechen::design;
namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "dfileXXXXXX").string();
        mPath = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        ::chmod(mPath.c_str(), 0700);
        fs::remove_all(mPath);
    }
    fs::path operator/(const std::string &name) const { return mPath / name; }
    const fs::path &path() const { return mPath; }

private:
    fs::path mPath;
};

void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Each of these once froze the host, grew it until it died, or was read as
// an empty design; each is refused at once with what it is.
TEST(DesignFile, OnlyRegularFilesOfBoundedSizeAreRead)
{
    TempDir dir;
    fs::create_directory(dir / "folder.sch");
    ASSERT_EQ(::mkfifo((dir / "fifo.sch").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (dir / "socket.sch").string();
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Sparse: the size is what counts, not the disk it takes.
    ASSERT_EQ(::truncate((writeFile(dir / "huge.sch", "ACCEL_ASCII"), (dir / "huge.sch").c_str()),
                         static_cast<off_t>(kMaxDesignFileBytes + 1)),
              0);
    writeFile(dir / "locked.sch", "ACCEL_ASCII \"x\"\n(netlist \"n\")\n");
    ::chmod((dir / "locked.sch").c_str(), 0);

    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {(dir / "folder.sch").string(), " is a folder, not a design file: only regular files are opened"},
        {(dir / "fifo.sch").string(), " is a FIFO (named pipe), not a design file"},
        {"/dev/zero", " is a character device, not a design file"},
        {sockPath, " is a socket, not a design file"},
        {(dir / "huge.sch").string(), " is larger than 128 MB, the largest design file that is opened"},
        {(dir / "missing.sch").string(), ": No such file or directory"},
        {(dir / "locked.sch").string(), ": Permission denied"},
    };
    for (const Case &c : cases) {
        if (c.message == ": Permission denied" && ::geteuid() == 0)
            continue; // root reads anyway
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(PcadSchematic::load(c.path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    ::close(sock);
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes are read into the string given, which a reader of many files
// passes again for each: it holds exactly the file's bytes afterwards,
// whether it held more before or the file holds more than its size says.
TEST(DesignFile, TheStringGivenHoldsExactlyTheFilesBytes)
{
    TempDir dir;
    std::string big(200000, 'b');
    big[123456] = '\0';
    writeFile(dir / "big.sch", big);
    writeFile(dir / "small.sch", "ACCEL_ASCII");
    writeFile(dir / "empty.sch", "");
    // Its size is 0 whatever it holds.
    const std::string cmdline = readWhole("/proc/self/cmdline");
    ASSERT_FALSE(cmdline.empty());

    std::string bytes(300000, 'x');
    std::string error;
    for (const auto &[path, expected] : std::vector<std::pair<std::string, std::string>>{
             {(dir / "small.sch").string(), "ACCEL_ASCII"},
             {(dir / "big.sch").string(), big},
             {(dir / "empty.sch").string(), ""},
             {"/proc/self/cmdline", cmdline},
             {(dir / "small.sch").string(), "ACCEL_ASCII"}}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(readDesignFile(path, bytes, &error)) << error;
        EXPECT_EQ(bytes, expected);
        std::string fresh;
        ASSERT_TRUE(readDesignFile(path, fresh, &error)) << error;
        EXPECT_EQ(fresh, expected);
    }
}

TEST(DesignFile, TemporaryNamesAreTheSavesOwn)
{
    EXPECT_TRUE(isOwnTemporaryName(".board.sch.a1B2c3", "board.sch"));
    EXPECT_FALSE(isOwnTemporaryName(".board.sch.tmp", "board.sch"));
    EXPECT_FALSE(isOwnTemporaryName(".board.sch.a1B2c-", "board.sch"));
    EXPECT_FALSE(isOwnTemporaryName(".other.sch.a1B2c3", "board.sch"));
    EXPECT_FALSE(isOwnTemporaryName("board.sch.a1B2c3", "board.sch"));
    EXPECT_FALSE(isOwnTemporaryName(".board.sch.a1B2c3d", "board.sch"));
}

// A save that was killed left its full-size temporary file; the next save
// there clears it, and only it.
TEST(DesignFile, SavingClearsTheTemporaryFilesOfKilledSaves)
{
    TempDir dir;
    const std::string design = "ACCEL_ASCII \"x\"\n(netlist \"n\"\n  (compInst \"R1\" (attr \"Value\" \"1k\"))\n)\n";
    writeFile(dir / "board.sch", design);
    // The old files a killed save kept aside go too (no journal names them).
    for (const char *name : {".board.sch.Ab12Cd", ".board.sch.Zz99Yy", ".board.sch.tmp", ".other.sch.Ab12Cd", "notes.txt",
                             ".board.sch.1234567.old", ".board.sch.x1.old", ".other.sch.1234567.old"})
        writeFile(dir / name, design);
    // A save in progress in another process holds its temporary file locked.
    const int live = ::open((dir / ".board.sch.Zz99Yy").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    std::string error;
    auto loaded = PcadSchematic::load((dir / "board.sch").string(), &error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(loaded->modifyAttribute("R1", 0, "Value", "2k"), EditResult::Ok);
    ASSERT_TRUE(loaded->save(&error)) << error;
    ::close(live);

    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"board.sch", ".board.sch.Zz99Yy", ".board.sch.tmp", ".other.sch.Ab12Cd",
                                           "notes.txt", ".board.sch.x1.old", ".other.sch.1234567.old"}));
}

std::set<std::string> namesIn(const fs::path &dir)
{
    std::set<std::string> out;
    for (const auto &entry : fs::directory_iterator(dir))
        out.insert(entry.path().filename().string());
    return out;
}

// A file the user cannot write is refused as KiCad refuses it, naming the
// file and the reason, the edits kept pending: its mode (for the superuser
// too), a read-only mount, an immutable or append-only file.
TEST(DesignFile, SaveRefusesAFileTheUserCannotWrite)
{
    const std::string design = "ACCEL_ASCII \"x\"\n(netlist \"n\"\n  (compInst \"R1\" (attr \"Value\" \"1k\"))\n)\n";
    const auto setFlag = [](const fs::path &file, int flag) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        int flags = 0;
        const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                         && (flags = flag ? flags | flag : flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL),
                             ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0)
            ::close(fd);
        return set;
    };
    struct Case {
        const char *what;
        std::function<bool(const fs::path &folder, const fs::path &file)> make; // false: not possible here
        std::function<void(const fs::path &folder, const fs::path &file)> undo;
        const char *why;
    };
    const Case cases[] = {
        {"mode 0444", [](const fs::path &, const fs::path &f) { return ::chmod(f.c_str(), 0444) == 0; },
         [](const fs::path &, const fs::path &f) { ::chmod(f.c_str(), 0644); }, "it is read-only (mode 0444)"},
        {"mode 0400", [](const fs::path &, const fs::path &f) { return ::chmod(f.c_str(), 0400) == 0; },
         [](const fs::path &, const fs::path &f) { ::chmod(f.c_str(), 0644); }, "it is read-only (mode 0400)"},
        {"immutable", [&](const fs::path &, const fs::path &f) { return setFlag(f, FS_IMMUTABLE_FL); },
         [&](const fs::path &, const fs::path &f) { setFlag(f, 0); }, "it is immutable (chattr +i)"},
        {"append-only", [&](const fs::path &, const fs::path &f) { return setFlag(f, FS_APPEND_FL); },
         [&](const fs::path &, const fs::path &f) { setFlag(f, 0); }, "it is append-only (chattr +a)"},
        {"read-only mount",
         [](const fs::path &folder, const fs::path &) {
             return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0
                    && (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0
                        || (::umount(folder.c_str()), false));
         },
         [](const fs::path &folder, const fs::path &) { ::umount(folder.c_str()); },
         "the file system it is on is mounted read-only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = dir / "design";
        fs::create_directory(folder);
        const fs::path file = folder / "board.sch";
        writeFile(file, design);
        std::string error;
        auto loaded = PcadSchematic::load(file.string(), &error);
        ASSERT_TRUE(loaded) << error;
        ASSERT_EQ(loaded->modifyAttribute("R1", 0, "Value", "2k"), EditResult::Ok);
        if (!c.make(folder, file)) {
            std::cout << "not possible here, passed over: " << c.what << std::endl;
            continue;
        }
        const bool saved = loaded->save(&error);
        c.undo(folder, file);
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, "cannot write " + file.string() + ": " + c.why);
        EXPECT_TRUE(loaded->modified());
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), design);
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"board.sch"});
        // Writable again, the same edits are saved.
        EXPECT_TRUE(loaded->save(&error)) << error;
    }
}

// The writer's names fit the 255 bytes a file name may have: the visible
// part of a long name is shortened (whole UTF-8 characters), so a design
// whose name is as long as the file system allows is saved.
TEST(DesignFile, DesignsWithTheLongestNamesAreSaved)
{
    const std::string design = "ACCEL_ASCII \"x\"\n(netlist \"n\"\n  (compInst \"R1\" (attr \"Value\" \"1k\"))\n)\n";
    std::string cyrillic;
    for (int i = 0; i < 125; ++i)
        cyrillic += "\xD0\xB6"; // ж
    const std::string names[] = {std::string(251, 'n') + ".sch", cyrillic + ".sch", "x" + cyrillic + ".sch"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255u);
        TempDir dir;
        writeFile(dir / name, design);
        // What killed saves of it left, and a save of another long name
        // sharing its beginning.
        const std::string visible = visibleBase(name, 7);
        writeFile(dir / ("." + visible + ".Ab12Cd"), design);
        EXPECT_TRUE(isOwnTemporaryName("." + visible + ".Ab12Cd", name));
        EXPECT_LE(visible.size() + 8, 255u);
        EXPECT_EQ(std::string(visible).append(name.substr(visible.size())), name);
        EXPECT_NE(static_cast<unsigned char>(name[visible.size()]) & 0xC0, 0x80) << "a character cut";

        std::string error;
        auto loaded = PcadSchematic::load((dir / name).string(), &error);
        ASSERT_TRUE(loaded) << error;
        ASSERT_EQ(loaded->modifyAttribute("R1", 0, "Value", "2k"), EditResult::Ok);
        ASSERT_TRUE(loaded->save(&error)) << error;
        auto again = PcadSchematic::load((dir / name).string(), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->attributeValue(0, 0), "2k");
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{name});
    }
}

} // namespace
