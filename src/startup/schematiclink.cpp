/*
 * Wraps DBX conversations with the schematic editor: checking that one can be opened, and reading
 * the current design's name or full path from its design info. Failures of the first two show the
 * DBX status text prefixed by which step failed.
 */
#include "startup/schematiclink.h"

#include "platform/windowsfolder.h"
#include "schematic/attributes.h"
#include "schematic/dbxstatus.h"

namespace perechen {

bool SchematicIsAccessible(const DbxLibrary &dbx, MessageSeam &messages)
{
    // Only whether the conversation can be opened matters; it is closed again at once.
    DbxConversation conversation(dbx);
    const std::int32_t status = conversation.open();
    conversation.close();
    if (status != DBX_OK) {
        messages.show({QStringLiteral("SchematicIsAccessible: ") + DbxStatusText(status), MessageIcon::Exclamation});
        return false;
    }
    return true;
}

QString GetSchematicFileName(const DbxLibrary &dbx, MessageSeam &messages)
{
    DbxConversation conversation(dbx);
    std::int32_t status = conversation.open();
    // The prefix tells the user which step failed: `_1` for opening the conversation, `_2` for
    // reading the design info.
    QString prefix = QStringLiteral("schFileName_1: ");
    DesignInfoRecord info{};
    if (status == DBX_OK) {
        status = dbx.TGetDesignInfo(conversation.handle(), &info);
        prefix = QStringLiteral("schFileName_2: ");
    }
    conversation.close();
    if (status != DBX_OK) {
        messages.show({prefix + DbxStatusText(status), MessageIcon::Exclamation});
        // A busy editor returns the marker rather than an empty string, so the caller can tell
        // "busy" from "no file".
        return status == DBX_SERVER_BUSY ? kEditorBusyDigits : QString();
    }
    const QString path = TrimFixedText(info.designName, sizeof info.designName);
    // An unsaved design, untitled or without a name, gives no file to work with and returns empty
    // without a message.
    if (path.isEmpty() || path.contains(QStringLiteral("Untitled")))
        return {};
    return FileNameOfPath(path);
}

// Returns the full trimmed path, not only its file name, and returns empty without a message on
// any failure.
QString GetSchematicFilePath(const DbxLibrary &dbx)
{
    DbxConversation conversation(dbx);
    DesignInfoRecord info{};
    if (conversation.open() != DBX_OK || dbx.TGetDesignInfo(conversation.handle(), &info) != DBX_OK)
        return {};
    conversation.close();
    return TrimFixedText(info.designName, sizeof info.designName);
}

} // namespace perechen
