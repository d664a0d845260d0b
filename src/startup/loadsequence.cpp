/*
 * Runs the main window's load steps in order, stopping at the first that fails. It puts the
 * support files in place, loads the DBX connector and the grid control from the system folder and
 * hands both to the window. It then checks that the schematic editor answers, reads the open
 * schematic's file name, settles whether that schematic is registered in the store, and asks the
 * window to finish loading.
 */
#include "startup/loadsequence.h"

#include "flexgrid.h"
#include "platform/windowsfolder.h"
#include "schematic/attributes.h"
#include "schematic/designtitleblock.h"
#include "startup/schematiclink.h"
#include "startup/supportfiles.h"
#include "store/docstore.h"

namespace perechen {

namespace {

QString quoted(const QString &name) { return u'"' + name + u'"'; }

// With no store file the schematic counts as unregistered and nothing is asked. The user is asked
// only when the store exists and lacks the name. The result is true only when the name was already
// there or registration succeeded.
bool registrationFlag(const QString &store, const QString &name, const DbxLibrary &dbx, MessageSeam &messages)
{
    if (!FileExists(store))
        return false;
    if (IsSchematicRegistered(store, name))
        return true;
    const MessageAnswer answer = messages.show(
        {QStringLiteral("Схема ") + quoted(name) + QStringLiteral("\nотсутствует в базе данных\nДобавить ее в базу данных?"),
         MessageIcon::Exclamation, MessageButtons::YesNo});
    if (answer != MessageAnswer::Yes || !RegisterSchematic(store, name, messages, DesignTitleBlock(dbx)))
        return false;
    messages.show({QStringLiteral("Схема ") + quoted(name) + QStringLiteral("\nдобавлена в базу данных успешно!"),
                   MessageIcon::Information});
    return true;
}

} // namespace

bool RunLoadSequence(const LoadContext &context, MessageSeam &messages, LoadTarget &target)
{
    if (!EnsureSupportFiles(context.programFolder, context.systemFolder, messages))
        return false;

    auto dbx = std::make_shared<const DbxLibrary>(context.systemFolder + QStringLiteral("/DBX32.dll"));
    if (!dbx->isLoaded()) {
        messages.show({dbx->error(), MessageIcon::Exclamation});
        return false;
    }
    QString reason;
    std::shared_ptr<RuntimeModule> grid = RuntimeModule::loadControl(
        context.systemFolder, QStringLiteral("MSFLXGRD"), QString::fromLatin1(kFlexGridProgId),
        QString::fromLatin1(kFlexGridInterface), reason);
    if (!grid) {
        messages.show({reason, MessageIcon::Exclamation});
        return false;
    }
    // No message here: a failing window reports its own reason.
    if (!target.attachModules(dbx, grid))
        return false;

    if (!SchematicIsAccessible(*dbx, messages))
        return false;

    const QString name = GetSchematicFileName(*dbx, messages);
    if (name.isEmpty()) {
        messages.show({QStringLiteral("Sch-файл не найден"), MessageIcon::Exclamation});
        return false;
    }
    // GetSchematicFileName returns this marker only when the editor reported it was busy, so it is
    // not taken as an empty name.
    if (name == kEditorBusyDigits) {
        // The editor turned busy after answering the test conversation: the
        // digits are no file name to register or show.
        messages.show({QStringLiteral("P-CAD2002 Schematic  не доступен"), MessageIcon::Critical});
        return false;
    }

    // Registration is settled before completeLoad, so the window has its title-block state in
    // place before it fills the grid.
    target.applyRegistration(registrationFlag(context.store(), name, *dbx, messages));
    AttribsAdd(*dbx, messages, QString(), QString());
    target.completeLoad(name);
    return true;
}

} // namespace perechen
