#include "schematic/designtitleblock.h"

#include "schematic/attributes.h"

#include <string>

namespace perechen {

namespace {

// Asks `routine` in a conversation of its own for its list of NUL-ended
// texts, `perEntry` to an entry, ended by an empty text where an entry would
// begin (DbxGetTitleBlock, DbxGetVariants), and gives them; false, silently,
// when the editor cannot be asked or answers no such list.
template <typename Routine>
bool readTextList(const DbxLibrary &dbx, Routine routine, int perEntry, QStringList &texts)
{
    if (!dbx.isLoaded())
        return false;
    DbxConversation conversation(dbx);
    if (conversation.open() != DBX_OK)
        return false;
    // Most lists fit the first buffer; a longer one says how long it is.
    std::string buffer(1024, '\0');
    int32_t length = 0;
    int32_t status = routine(conversation.handle(), buffer.data(), static_cast<int32_t>(buffer.size()), &length);
    if (status == DBX_BAD_INPUT && length > static_cast<int32_t>(buffer.size())) {
        buffer.assign(static_cast<std::size_t>(length), '\0');
        status = routine(conversation.handle(), buffer.data(), length, &length);
    }
    conversation.close();
    if (status != DBX_OK || length < 1 || length > static_cast<int32_t>(buffer.size()))
        return false;
    buffer.resize(static_cast<std::size_t>(length));
    texts.clear();
    std::size_t at = 0;
    while (at < buffer.size() && buffer[at] != '\0') {
        for (int i = 0; i < perEntry; ++i) {
            const std::size_t end = buffer.find('\0', at);
            if (end == std::string::npos)
                return false;
            texts.append(QString::fromUtf8(buffer.data() + at, qsizetype(end - at)));
            at = end + 1;
        }
    }
    return true;
}

} // namespace

bool ReadDesignTitleTexts(const DbxLibrary &dbx, DesignTitleTexts &texts)
{
    QStringList list;
    if (!readTextList(dbx, dbx.DbxGetTitleBlock, 2, list))
        return false;
    texts.clear();
    for (qsizetype i = 0; i < list.size(); i += 2)
        texts.append({list[i], list[i + 1]});
    return true;
}

bool ReadDesignVariants(const DbxLibrary &dbx, QStringList &names)
{
    return readTextList(dbx, dbx.DbxGetVariants, 1, names);
}

TitleBlockRecord DesignTitleBlock(const DbxLibrary &dbx)
{
    DesignTitleTexts texts;
    return ReadDesignTitleTexts(dbx, texts) ? TitleBlockFromDesign(texts) : TitleBlockRecord{};
}

} // namespace perechen
