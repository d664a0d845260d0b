#include "host/hostwindow.h"

#include "host/protocol.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
