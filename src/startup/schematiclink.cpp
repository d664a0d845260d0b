#include "startup/schematiclink.h"

#include "design/designfile.h"
#include "design/kicadschematic.h"
#include "platform/windowsfolder.h"
#include "schematic/attributes.h"
#include "schematic/dbxstatus.h"

#include <QFile>
#include <QRegularExpression>

namespace perechen {

bool SchematicIsAccessible(const DbxLibrary &dbx, MessageSeam &messages)
{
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
    QString prefix = QStringLiteral("schFileName_1: ");
    DesignInfoRecord info{};
    if (status == DBX_OK) {
        status = dbx.TGetDesignInfo(conversation.handle(), &info);
        prefix = QStringLiteral("schFileName_2: ");
    }
    conversation.close();
    if (status != DBX_OK) {
        messages.show({prefix + DbxStatusText(status), MessageIcon::Exclamation});
        return status == DBX_SERVER_BUSY ? kEditorBusyDigits : QString();
    }
    const QString path = TrimFixedText(info.designName, sizeof info.designName);
    if (path.isEmpty() || path.contains(QStringLiteral("Untitled")))
        return {};
    return FileNameOfPath(path);
}

QString GetSchematicFilePath(const DbxLibrary &dbx)
{
    DbxConversation conversation(dbx);
    DesignInfoRecord info{};
    if (conversation.open() != DBX_OK || dbx.TGetDesignInfo(conversation.handle(), &info) != DBX_OK)
        return {};
    conversation.close();
    return TrimFixedText(info.designName, sizeof info.designName);
}

TitleBlockRecord DesignTitleBlock(const DbxLibrary &dbx)
{
    TitleBlockRecord record;
    DbxConversation conversation(dbx);
    DesignInfoRecord info{};
    if (conversation.open() != DBX_OK || dbx.TGetDesignInfo(conversation.handle(), &info) != DBX_OK)
        return record;
    conversation.close();
    const QString path = TrimFixedText(info.designName, sizeof info.designName);
    std::string bytes;
    design::KicadTitleBlock tb;
    if (path.isEmpty() || !design::readDesignFile(QFile::encodeName(path).toStdString(), bytes, nullptr)
        || !design::KicadSchematic::readTitleBlock(bytes, tb))
        return record;
    record.NAIM = QString::fromStdString(tb.title);
    record.FIRM = QString::fromStdString(tb.company);
    record.LITE = QString::fromStdString(tb.rev);
    record.DESD = QString::fromStdString(tb.date);
    // KiCad's own date form; the panel's is dd.mm.yy.
    static const QRegularExpression iso(QStringLiteral("^(\\d{2})(\\d{2})-(\\d{2})-(\\d{2})$"));
    if (const QRegularExpressionMatch m = iso.match(record.DESD); m.hasMatch())
        record.DESD = m.captured(4) + u'.' + m.captured(3) + u'.' + m.captured(2);
    return record;
}

} // namespace perechen
