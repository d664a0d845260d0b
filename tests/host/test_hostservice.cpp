#include "host/hostservice.h"

#include "dbx/dbx32.h"
#include "host/protocol.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace perechen::host;
using namespace perechen::design;
namespace fs = std::filesystem;

namespace {

struct Reply {
    int32_t status;
    std::string message;
};

Reply control(HostService &service, MessageWriter request)
{
    const std::string bytes = service.handle(request.bytes());
    MessageReader in(bytes);
    Reply r{in.i32(), std::string(in.str())};
    return r;
}

int32_t status(HostService &service, MessageWriter request)
{
    const std::string bytes = service.handle(request.bytes());
    return MessageReader(bytes).i32();
}

class HostServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "svcXXXXXX").string();
        mDir = ::mkdtemp(pattern.data());
        for (const char *name : {"a.sch", "b.sch"})
            fs::copy_file(fs::path(PERECHEN_SOURCE_DIR "/tests/design/data") / "board_lf.sch", mDir / name);
        std::string message;
        ASSERT_TRUE(mService.open((mDir / "a.sch").string(), false, &message)) << message;
    }
    void TearDown() override { fs::remove_all(mDir); }

    fs::path mDir;
    HostService mService;
};

TEST_F(HostServiceTest, UnsavedChangesAreNeverDroppedWithoutBeingTold)
{
    ASSERT_EQ(status(mService, MessageWriter().op(Op::Modify).str("R1").u32(2).str("Value").str("1k")), DBX_OK);
    const std::string b = (mDir / "b.sch").string();
    for (const MessageWriter &refused :
         {MessageWriter().op(Op::ControlOpen).str(b).u8(0), MessageWriter().op(Op::ControlQuit).u8(0)}) {
        const Reply r = control(mService, refused);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.message.find("has unsaved changes"), std::string::npos) << r.message;
    }
    EXPECT_FALSE(mService.quitRequested());
    EXPECT_EQ(mService.design()->path(), (mDir / "a.sch").string());

    EXPECT_EQ(control(mService, MessageWriter().op(Op::ControlOpen).str(b).u8(1)).status, 0);
    EXPECT_EQ(mService.design()->path(), b);
    EXPECT_EQ(control(mService, MessageWriter().op(Op::ControlQuit).u8(0)).status, 0);
    EXPECT_TRUE(mService.quitRequested());
}

TEST_F(HostServiceTest, BrokenRequestsAreAnsweredNotTrusted)
{
    const MessageWriter requests[] = {
        MessageWriter(),                                          // no operation at all
        MessageWriter().op(Op::Modify).str("R1"),                 // cut short
        MessageWriter().op(Op::Add).u32(1000),                    // a text longer than the request
        MessageWriter().u8(99),                                   // unknown operation
    };
    for (const MessageWriter &request : requests)
        EXPECT_EQ(status(mService, request), DBX_BAD_INPUT);
    EXPECT_FALSE(mService.design()->modified());
}

// The connector's record holds 255 bytes of a value; a client that writes to
// the socket itself must not store what no connector could ever replace.
TEST_F(HostServiceTest, ValuesLongerThanTheRecordAreRefusedFromAnyClient)
{
    const struct {
        std::size_t bytes;
        int32_t status;
    } cases[] = {{255, DBX_OK}, {256, DBX_INVALID_ATTRIBUTE_VALUE}, {100000, DBX_INVALID_ATTRIBUTE_VALUE}};
    for (const auto &c : cases) {
        const std::string value(c.bytes, 'x');
        EXPECT_EQ(status(mService, MessageWriter().op(Op::Modify).str("R1").u32(2).str("Value").str(value)), c.status)
            << c.bytes;
        EXPECT_EQ(status(mService, MessageWriter().op(Op::Add).str("R1").str("Remark").str(value)),
                  c.status)
            << c.bytes;
        if (c.status == DBX_OK) {
            EXPECT_EQ(status(mService, MessageWriter().op(Op::Delete).str("R1").u32(0).str("Remark")), DBX_OK);
        }
    }
    std::string message;
    ASSERT_TRUE(mService.save(&message)) << message;
    std::ifstream in(mDir / "a.sch", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_NE(bytes.str().find('"' + std::string(255, 'x') + '"'), std::string::npos);
    EXPECT_EQ(bytes.str().find(std::string(256, 'x')), std::string::npos);
}

// A design the user made read-only is not replaced: the save fails naming
// the file and the reason, as any failed save shows (status, window), and
// the edits wait.
TEST_F(HostServiceTest, ReadOnlyDesignIsNotReplacedAndTheEditsWait)
{
    const fs::path file = mDir / "a.sch";
    ASSERT_EQ(status(mService, MessageWriter().op(Op::Modify).str("R1").u32(2).str("Value").str("1k")), DBX_OK);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Reply r = control(mService, MessageWriter().op(Op::ControlSave));
    EXPECT_EQ(r.status, 1);
    const std::string why = "cannot write " + file.string() + ": it is read-only (mode 0444)";
    EXPECT_NE(r.message.find(why), std::string::npos) << r.message;
    EXPECT_NE(mService.statusText().find("last save: " + why), std::string::npos) << mService.statusText();
    EXPECT_TRUE(mService.design()->modified());
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find("\"1k\""), std::string::npos);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(control(mService, MessageWriter().op(Op::ControlSave)).status, 0);
}

// A save of two sheets killed between its renames: opening the design again
// finishes it and says so where sch-host's state is shown.
TEST_F(HostServiceTest, OpeningSaysWhatItDidWithASaveCutShort)
{
    const fs::path project = mDir / "kicad";
    fs::create_directory(project);
    for (const auto &entry : fs::directory_iterator(PERECHEN_SOURCE_DIR "/examples/kicad"))
        fs::copy_file(entry.path(), project / entry.path().filename());
    const std::string root = (project / "board.kicad_sch").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        auto design = FollowedDesign::load(root, &error);
        const std::size_t dd1 = design ? design->findComponent("DD1") : 0;
        std::size_t docum = 0;
        while (design && docum < design->attributeCount(dd1) && design->attributeName(dd1, docum) != "Docum")
            ++docum;
        if (!design || design->modifyAttribute("DD1", docum, "Docum", "TU 2") != EditResult::Ok)
            ::_exit(2);
        ReplaceGuard seam;
        int placed = 0;
        seam.beforePlacing = [&](const std::string &) {
            if (++placed == 2)
                ::raise(SIGKILL);
        };
        design->saveGuarded(&error, seam);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    std::string message;
    ASSERT_TRUE(mService.open(root, true, &message)) << message;
    const std::string said = "an interrupted save of " + root + " was finished";
    EXPECT_NE(message.find(said), std::string::npos) << message;
    EXPECT_NE(mService.statusText().find("on disk: " + said), std::string::npos) << mService.statusText();
    const Design &d = *mService.design();
    const std::size_t dd1 = d.findComponent("DD1");
    for (std::size_t a = 0; a < d.attributeCount(dd1); ++a) {
        if (d.attributeName(dd1, a) == "Docum") {
            EXPECT_EQ(d.attributeValue(dd1, a), "TU 2");
        }
    }
}

TEST_F(HostServiceTest, SelectionAndBusyShowInTheStatus)
{
    EXPECT_EQ(status(mService, MessageWriter().op(Op::Selected)), DBX_NO_MORE_ITEMS);
    EXPECT_EQ(control(mService, MessageWriter().op(Op::ControlSelect).u8(0).str("DD1")).status, 0);
    EXPECT_EQ(control(mService, MessageWriter().op(Op::ControlBusy).u8(1)).status, 0);
    EXPECT_EQ(status(mService, MessageWriter().op(Op::Open)), DBX_SERVER_BUSY);
    const std::string text = control(mService, MessageWriter().op(Op::ControlStatus)).message;
    EXPECT_NE(text.find("selected: DD1"), std::string::npos) << text;
    EXPECT_NE(text.find("busy: on"), std::string::npos) << text;
    // A new design starts with nothing selected.
    std::string message;
    ASSERT_TRUE(mService.open((mDir / "b.sch").string(), false, &message));
    EXPECT_EQ(status(mService, MessageWriter().op(Op::Selected)), DBX_NO_MORE_ITEMS);
}

} // namespace
