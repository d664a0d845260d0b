#include "schematic/designtitleblock.h"

#include "../naming/qstringprint.h"
#include "../startup/schhost.h"
#include "../testfiles.h"

#include <gtest/gtest.h>

using namespace perechen;
using perechen::testing::ReadBytes;

namespace {

class DesignTitleBlockTest : public perechen::testing::HostedDesignTest {
protected:
    // The KiCad example project copied into `folder`; its root.
    QString copyKicadExample(const QString &folder)
    {
        perechen::testing::copyFiles(QStringLiteral(PERECHEN_SOURCE_DIR "/examples/kicad"), folder);
        return folder + QStringLiteral("/board.kicad_sch");
    }
};

TEST_F(DesignTitleBlockTest, KicadRootInADeepFolderGivesItsTitleBlockThroughTheEditor)
{
    // Far longer than the 99 bytes of the design-information record's path.
    QString folder = mDir.path();
    for (const QChar c : {u'a', u'b', u'c'})
        folder += u'/' + QString(100, c);
    const QString root = copyKicadExample(folder);
    ASSERT_GT(root.toUtf8().size(), 300);
    ASSERT_TRUE(mHost.serve(root)) << mHost.error().toStdString();

    TitleBlockRecord expected;
    expected.OBOZ = q("АБВГ.436111.001 ПЭ3");
    expected.TDOC = q("Перечень элементов");
    expected.NAIM = q("Блок питания БП-12");
    expected.FIRM = q("ООО «Перечень»");
    expected.DESI = q("Иванов");
    expected.CHEC = q("Петров");
    expected.APPR = q("Сидоров");
    expected.DESD = q("05.03.26");
    EXPECT_EQ(DesignTitleBlock(mDbx), expected);
}

TEST_F(DesignTitleBlockTest, TitleBlockLongerThanTheFirstBufferArrivesWhole)
{
    const QString root = copyKicadExample(mDir.filePath(QStringLiteral("p")));
    QByteArray bytes = ReadBytes(root);
    const QString title = QString(3000, QChar(u'Ж'));
    ASSERT_EQ(bytes.count("(title \"Блок питания БП-12\")"), 1);
    bytes.replace("(title \"Блок питания БП-12\")", "(title \"" + title.toUtf8() + "\")");
    QFile file(root);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();
    ASSERT_TRUE(mHost.serve(root)) << mHost.error().toStdString();

    DesignTitleTexts texts;
    ASSERT_TRUE(ReadDesignTitleTexts(mDbx, texts));
    EXPECT_EQ(texts.value(0), std::pair(q("title"), title));
    EXPECT_EQ(DesignTitleBlock(mDbx).NAIM, title);
}

TEST_F(DesignTitleBlockTest, PcadDesignHasNoneAndASilentEditorGivesNone)
{
    serve({{QStringLiteral("R1"), {{QStringLiteral("Title"), QStringLiteral("Resistor")}}}});
    DesignTitleTexts texts{{q("title"), q("stale")}};
    ASSERT_TRUE(ReadDesignTitleTexts(mDbx, texts));
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_EQ(DesignTitleBlock(mDbx), TitleBlockRecord{});

    mHost.stop();
    texts = {{q("title"), q("stale")}};
    EXPECT_FALSE(ReadDesignTitleTexts(mDbx, texts));
    EXPECT_EQ(DesignTitleBlock(mDbx), TitleBlockRecord{});
}

} // namespace
