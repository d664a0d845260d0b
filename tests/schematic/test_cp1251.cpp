#include "schematic/cp1251.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace perechen;

TEST(Cp1251, DecodesKnownBytes)
{
    const std::vector<std::pair<unsigned char, char16_t>> cases = {
        {0x41, u'A'}, {0xC0, u'А'}, {0xDF, u'Я'}, {0xE0, u'а'}, {0xFF, u'я'}, {0xA8, u'Ё'},
        {0xB8, u'ё'}, {0xB9, u'№'}, {0xB1, u'±'}, {0xB5, u'µ'}, {0x88, u'€'}, {0x96, u'–'},
        {0xA5, u'Ґ'}, {0x98, char16_t(0x98)}, {0x00, u'\0'},
    };
    for (const auto &[byte, expected] : cases) {
        SCOPED_TRACE(int(byte));
        const char b = static_cast<char>(byte);
        const QString decoded = DecodeCp1251(&b, 1);
        ASSERT_EQ(decoded.size(), 1);
        EXPECT_EQ(decoded[0].unicode(), expected);
    }
}

// The code page is a bijection between its 256 bytes and 256 characters:
// every byte survives a round trip and no other character encodes.
TEST(Cp1251, ExactlyTheCodePageCharactersEncode)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString decoded = DecodeCp1251(all);
    const Cp1251Encoding back = EncodeCp1251(decoded);
    EXPECT_TRUE(back.ok());
    EXPECT_EQ(back.bytes, all);

    int encodable = 0;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QChar ch(static_cast<char16_t>(c));
        const Cp1251Encoding e = EncodeCp1251(QStringView(&ch, 1));
        ASSERT_EQ(e.bytes.size(), 1);
        if (e.ok()) {
            ++encodable;
            EXPECT_EQ(DecodeCp1251(e.bytes), QString(ch)) << "U+" << std::hex << unsigned(c);
        } else {
            EXPECT_EQ(e.bytes, QByteArray("?"));
        }
    }
    EXPECT_EQ(encodable, 256);
}

TEST(Cp1251, ReportsCharactersItCannotHold)
{
    struct Case {
        QString text;
        QByteArray bytes;
        QList<char32_t> unmappable;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("10 кОм ± 5%"), QByteArray("10 \xEA\xCE\xEC \xB1 5%"), {}},
        {QStringLiteral("Ω-üx"), QByteArray("?-?x"), {U'Ω', U'ü'}},
        // A character beyond the BMP is one '?', not one per surrogate.
        {QStringLiteral("R😀1"), QByteArray("R?1"), {U'😀'}},
        {QStringLiteral("a") + QChar(char16_t(0xD800)) + QStringLiteral("b"), QByteArray("a?b"), {char32_t(0xD800)}},
        {QString(), QByteArray(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Cp1251Encoding e = EncodeCp1251(c.text);
        EXPECT_EQ(e.bytes, c.bytes);
        EXPECT_EQ(e.unmappable, c.unmappable);
        EXPECT_EQ(e.ok(), c.unmappable.isEmpty());
    }
}
