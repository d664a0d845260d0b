#include "schematic/cp1251.h"

#include "common/cp1251table.h"

namespace perechen {
namespace {

bool encodeOne(char16_t c, char &out)
{
    const int b = Cp1251Encode(c);
    if (b < 0)
        return false;
    out = static_cast<char>(b);
    return true;
}

} // namespace

QString DecodeCp1251(const char *bytes, std::size_t size)
{
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    QChar *out = text.data();
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(Cp1251Decode(b));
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
