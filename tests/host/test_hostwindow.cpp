#include "host/hostwindow.h"

#include "host/protocol.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace perechen::host;
using namespace perechen::design;
namespace fs = std::filesystem;

namespace {

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "winXXXXXX").string();
        mDir = ::mkdtemp(pattern.data());
        fs::copy_file(fs::path(PERECHEN_SOURCE_DIR "/tests/design/data") / "board_crlf.sch", mDir / "board.sch");
        std::string message;
        ASSERT_TRUE(mService.open((mDir / "board.sch").string(), false, &message)) << message;
    }
    void TearDown() override { fs::remove_all(mDir); }

    QString cell(const HostWindow &w, int row, int col) { return w.table()->item(row, col)->text(); }

    fs::path mDir;
    HostService mService;
};

TEST_F(HostWindowTest, ListsTheComponentsAndSelectsTheClickedOne)
{
    HostWindow window(mService);
    window.show();
    ASSERT_EQ(window.table()->rowCount(), 4);
    EXPECT_EQ(cell(window, 0, 0), "R1");
    EXPECT_EQ(cell(window, 0, 2), "10k 5%");
    EXPECT_EQ(cell(window, 1, 2), QStringLiteral("К561ЛА7"));
    EXPECT_EQ(cell(window, 2, 1), "GND");

    const QRect rowRect = window.table()->visualItemRect(window.table()->item(1, 0));
    QTest::mouseClick(window.table()->viewport(), Qt::LeftButton, {}, rowRect.center());
    EXPECT_EQ(mService.selected(), "DD1");

    // Selected from the command line, the row follows.
    mService.select("C1");
    window.refresh();
    ASSERT_EQ(window.table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(window.table()->selectionModel()->selectedRows().front().row(), 3);
}

TEST_F(HostWindowTest, MarksUnsavedChangesUntilSaved)
{
    HostWindow window(mService);
    EXPECT_FALSE(window.caption().startsWith("* "));
    mService.handle(MessageWriter().op(Op::Modify).str("C1").u32(0).str("Value").str("1u").bytes());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.caption().startsWith("* "); }, 2000));
    EXPECT_EQ(cell(window, 3, 2), "1u");
    EXPECT_TRUE(window.save());
    EXPECT_FALSE(window.caption().startsWith("* "));
    EXPECT_TRUE(window.statusText().contains("saved")) << window.statusText().toStdString();
}

TEST_F(HostWindowTest, RefusedOpenKeepsTheDesignAndSaysWhy)
{
    HostWindow window(mService);
    const fs::path bad = mDir / "cut.sch";
    fs::copy_file(mDir / "board.sch", bad);
    fs::resize_file(bad, 900);
    EXPECT_FALSE(window.openFile(QString::fromStdString(bad.string())));
    EXPECT_TRUE(window.statusText().contains("truncated")) << window.statusText().toStdString();
    EXPECT_EQ(window.table()->rowCount(), 4);
    EXPECT_TRUE(window.caption().endsWith("board.sch"));
}

// Another program saves the design: with nothing pending the window shows
// the file's values without waiting for a conversation; with an edit pending
// that the other program changed too, a save fails and the window says which.
TEST_F(HostWindowTest, ShowsWhatAnotherProgramSavedAndWhyASaveFailed)
{
    HostWindow window(mService);
    window.show();
    const fs::path file = mDir / "board.sch";
    const auto otherProgramSaves = [&](const std::string &from, const std::string &to) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
        const fs::path next = mDir / "board.sch.new";
        std::ofstream(next, std::ios::binary) << bytes;
        fs::rename(next, file);
    };
    ASSERT_EQ(cell(window, 0, 2), "10k 5%");
    otherProgramSaves("\"10k 5%\"", "\"12k 5%\"");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(window, 0, 2) == "12k 5%"; }, 3000));
    EXPECT_FALSE(window.caption().startsWith("* "));

    mService.handle(MessageWriter().op(Op::Modify).str("R1").u32(0).str("Value").str("15k 5%").bytes());
    otherProgramSaves("\"12k 5%\"", "\"18k 5%\"");
    // Pending here: the window keeps the edit in view, not the file's value.
    QTest::qWait(1500);
    EXPECT_EQ(cell(window, 0, 2), "15k 5%");
    EXPECT_FALSE(window.save());
    EXPECT_TRUE(window.caption().startsWith("* "));
    EXPECT_TRUE(window.statusText().contains(QStringLiteral("R1, Value: изменено и здесь, и в редакторе схем")))
        << window.statusText().toStdString();
    // The same reason stays in view when the save came from a conversation.
    window.refresh();
    EXPECT_TRUE(window.statusText().contains(QStringLiteral("R1, Value"))) << window.statusText().toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
