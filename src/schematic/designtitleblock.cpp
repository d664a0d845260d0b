#include "schematic/designtitleblock.h"

#include "schematic/attributes.h"

#include <string>

namespace perechen {

bool ReadDesignTitleTexts(const DbxLibrary &dbx, DesignTitleTexts &texts)
{
    if (!dbx.isLoaded())
        return false;
    DbxConversation conversation(dbx);
    if (conversation.open() != DBX_OK)
        return false;
    // Most title blocks fit the first buffer; a longer one says how long it is.
    std::string buffer(1024, '\0');
    int32_t length = 0;
    int32_t status =
        dbx.DbxGetTitleBlock(conversation.handle(), buffer.data(), static_cast<int32_t>(buffer.size()), &length);
    if (status == DBX_BAD_INPUT && length > static_cast<int32_t>(buffer.size())) {
        buffer.assign(static_cast<std::size_t>(length), '\0');
        status = dbx.DbxGetTitleBlock(conversation.handle(), buffer.data(), length, &length);
    }
    conversation.close();
    if (status != DBX_OK || length < 1 || length > static_cast<int32_t>(buffer.size()))
        return false;
    buffer.resize(static_cast<std::size_t>(length));
    texts.clear();
    std::size_t at = 0;
    while (at < buffer.size() && buffer[at] != '\0') {
        const std::size_t nameEnd = buffer.find('\0', at);
        const std::size_t valueEnd = nameEnd == std::string::npos ? nameEnd : buffer.find('\0', nameEnd + 1);
        if (valueEnd == std::string::npos)
            return false;
        texts.append({QString::fromUtf8(buffer.data() + at, qsizetype(nameEnd - at)),
                      QString::fromUtf8(buffer.data() + nameEnd + 1, qsizetype(valueEnd - nameEnd - 1))});
        at = valueEnd + 1;
    }
    return true;
}

TitleBlockRecord DesignTitleBlock(const DbxLibrary &dbx)
{
    DesignTitleTexts texts;
    return ReadDesignTitleTexts(dbx, texts) ? TitleBlockFromDesign(texts) : TitleBlockRecord{};
}

} // namespace perechen
