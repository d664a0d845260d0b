#include "startup/supportfiles.h"

#include "platform/windowsfolder.h"

namespace perechen {

bool EnsureSupportFiles(const QString &programFolder, const QString &systemFolder, MessageSeam &messages)
{
    QString report;
    for (const QString &name : kSupportFiles) {
        const QString target = systemFolder + u'/' + name;
        if (FileExists(target))
            continue;
        const QString source = programFolder + u'/' + name;
        if (FileExists(source)) {
            if (!CopyFile(source, target)) {
                messages.show({QStringLiteral("Не удалось скопировать ") + name + QStringLiteral(" в ") + systemFolder,
                               MessageIcon::Exclamation, MessageButtons::Ok, QString()});
                return false;
            }
            continue;
        }
        report = (report + QStringLiteral("   ") + name).trimmed();
    }
    if (report.isEmpty())
        return true;
    messages.show({QStringLiteral("Do not find ") + report, MessageIcon::None, MessageButtons::Ok, QString()});
    return false;
}

} // namespace perechen
