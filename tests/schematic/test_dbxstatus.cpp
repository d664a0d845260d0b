#include "schematic/dbxstatus.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

using namespace perechen;

TEST(DbxStatusText, KnownAndUnknownCodes)
{
    const std::vector<std::pair<std::int32_t, const char *>> cases = {
        {0, "Status: OK"},
        {32001, "Connection Error"},
        {32016, "Database Error"},
        {32106, "Server Busy"},
        {32165, "No More Class To Class Rules"},
        {32239, "Unable to open file"},
        {32255, "Library is READ Only"},
        {32258, "Internal Parameter Error"},
        {1, "Status: 1"},
        {-1, "Status: -1"},
        {32017, "Status: 32017"},
        {32169, "Status: 32169"},
        {32202, "Status: 32202"},
        {32259, "Status: 32259"},
        {-32106, "Status: -32106"},
        {std::numeric_limits<std::int32_t>::min(), "Status: -2147483648"},
        {std::numeric_limits<std::int32_t>::max(), "Status: 2147483647"},
    };
    for (const auto &[status, text] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(DbxStatusText(status), QString::fromLatin1(text));
    }
}

// Which codes have a text of their own, found by scanning: a missing, shifted
// or extra table row shows here, and two rows sharing a text too.
TEST(DbxStatusText, ExactlyTheTableCodesHaveTextsOfTheirOwn)
{
    const std::vector<std::pair<int, int>> ranges = {
        {0, 0}, {32001, 32016}, {32101, 32106}, {32121, 32124}, {32141, 32147}, {32161, 32168},
        {32170, 32201}, {32205, 32209}, {32215, 32226}, {32230, 32239}, {32250, 32258},
    };
    QSet<int> expected;
    for (const auto &[first, last] : ranges) {
        for (int code = first; code <= last; ++code)
            expected.insert(code);
    }
    ASSERT_EQ(expected.size(), 110);

    QSet<int> named;
    QSet<QString> texts;
    for (int code = -100; code <= 40000; ++code) {
        const QString text = DbxStatusText(code);
        if (text != QStringLiteral("Status: ") + QString::number(code)) {
            named.insert(code);
            texts.insert(text);
        }
    }
    EXPECT_EQ(named, expected);
    EXPECT_EQ(texts.size(), 110);
}

TEST(TrimFixedText, CutsAtNulThenTrimsBlanks)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("  R5  "), QStringLiteral("R5")},
        {QString::fromUtf16(u"R5\0junk", 7), QStringLiteral("R5")},
        {QString::fromUtf16(u"R5 \0 X ", 7), QStringLiteral("R5")},
        {QString::fromUtf16(u"\0R5", 3), QString()},
        {QStringLiteral("     "), QString()},
        {QString(), QString()},
        {QStringLiteral("  Печатная  плата "), QStringLiteral("Печатная  плата")},
        // Only blanks are trimmed.
        {QStringLiteral("\tR5\r\n "), QStringLiteral("\tR5\r\n")},
    };
    for (const auto &[raw, trimmed] : cases) {
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(TrimFixedText(raw), trimmed);
    }
}

TEST(TrimFixedText, ReadsAFixedWidthWindows1251Field)
{
    struct Case {
        QByteArray field;
        std::size_t width;
        QString expected;
    };
    const std::vector<Case> cases = {
        // "Резистор" padded with blanks, then a NUL and leftovers of an older value.
        {QByteArray("  \xD0\xE5\xE7\xE8\xF1\xF2\xEE\xF0  \0R99", 16), 16, QStringLiteral("Резистор")},
        // No NUL inside the width: nothing past it is read.
        {QByteArray("  C12 XYZ"), 6, QStringLiteral("C12")},
        {QByteArray("\0\0\0\0", 4), 4, QString()},
        {QByteArray("\xB9 1 \xB1 5%"), 8, QStringLiteral("№ 1 ± 5%")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toHex().toStdString());
        EXPECT_EQ(TrimFixedText(c.field.constData(), c.width), c.expected);
    }
}
