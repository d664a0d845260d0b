#include "schematic/cp1251.h"

#include <algorithm>
#include <array>
#include <utility>

namespace perechen {
namespace {

// Bytes 0x80..0xFF; below 0x80 the code page is ASCII.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

using ReverseEntry = std::pair<char16_t, char>;

// The high half sorted by character, for a binary search when encoding.
constexpr std::array<ReverseEntry, 128> makeReverse()
{
    std::array<ReverseEntry, 128> r{};
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        r[i] = {kHighHalf[i], static_cast<char>(0x80 + i)};
    std::sort(r.begin(), r.end());
    return r;
}
constexpr std::array<ReverseEntry, 128> kReverse = makeReverse();

bool encodeOne(char16_t c, char &out)
{
    if (c < 0x80) {
        out = static_cast<char>(c);
        return true;
    }
    const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ReverseEntry{c, 0},
                                     [](const ReverseEntry &a, const ReverseEntry &b) { return a.first < b.first; });
    if (it == kReverse.end() || it->first != c)
        return false;
    out = it->second;
    return true;
}

} // namespace

QString DecodeCp1251(const char *bytes, std::size_t size)
{
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    QChar *out = text.data();
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80]);
    }
    return text;
}

QString DecodeCp1251(QByteArrayView bytes)
{
    return DecodeCp1251(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

Cp1251Encoding EncodeCp1251(QStringView text)
{
    Cp1251Encoding result;
    result.bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char byte = '?';
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // No character beyond the BMP is in the code page: one '?' per character.
            result.unmappable.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (!encodeOne(c.unicode(), byte)) {
            result.unmappable.push_back(c.unicode());
        }
        result.bytes.append(byte);
    }
    return result;
}

} // namespace perechen
