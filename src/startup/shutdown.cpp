#include "startup/shutdown.h"

#include "schematic/attributes.h"

namespace perechen {

ExitChoice AskExit(MessageSeam &messages)
{
    // The question begins with a Latin C, as it always has.
    switch (messages.show({QStringLiteral("Cохранить схему при выходе?"), MessageIcon::Question,
                           MessageButtons::YesNoCancel})) {
    case MessageAnswer::Yes:
        return ExitChoice::SaveAndLeave;
    case MessageAnswer::No:
        return ExitChoice::Leave;
    default:
        return ExitChoice::Stay;
    }
}

void SaveOnExit(const DbxLibrary &dbx, MessageSeam &messages)
{
    QString reason;
    if (const std::int32_t status = SaveDesignStatus(dbx, &reason); status != DBX_OK)
        messages.show({SaveFailureText(status, reason), MessageIcon::Exclamation});
    else
        messages.show({QStringLiteral("Схема успешно сохранена!"), MessageIcon::Information});
}

} // namespace perechen
