#include "startup/schematiclink.h"

#include <gtest/gtest.h>

#include <QString>

using namespace perechen;

namespace {

DbxLibrary &dbx()
{
    static DbxLibrary library(QStringLiteral(PERECHEN_BIN_DIR "/DBX32.dll"));
    return library;
}

TEST(DesignTitleBlock, KicadRootFillsItsColumnsOtherFormatsNone)
{
    ASSERT_TRUE(dbx().isLoaded()) << dbx().error().toStdString();
    QString reason;
    ASSERT_TRUE(dbx().serveDesignFile(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad/board.kicad_sch"), &reason))
        << reason.toStdString();
    TitleBlockRecord expected;
    expected.NAIM = QStringLiteral("Блок питания БП-12");
    expected.FIRM = QStringLiteral("ООО «Перечень»");
    expected.LITE = QStringLiteral("О1");
    expected.DESD = QStringLiteral("05.03.26");
    EXPECT_EQ(DesignTitleBlock(dbx()), expected);

    ASSERT_TRUE(dbx().serveDesignFile(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/demo.sch"), &reason))
        << reason.toStdString();
    EXPECT_EQ(DesignTitleBlock(dbx()), TitleBlockRecord{});
    ASSERT_TRUE(dbx().serveDesignFile(QString()));
    EXPECT_EQ(DesignTitleBlock(dbx()), TitleBlockRecord{});
}

} // namespace
