#include "platform/runtimemodule.h"

#include <QCryptographicHash>
#include <QFile>
#include <QVersionNumber>

#include <dlfcn.h>

namespace perechen {

namespace {

QList<QByteArray> meaningfulLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('#') && !line.startsWith(';'))
            lines.push_back(line);
    }
    return lines;
}

bool readWhole(const QString &path, QByteArray &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.readAll();
    return true;
}

} // namespace

bool ParseModuleDescription(const QByteArray &text, ModuleDescription &out, QString &reason)
{
    ModuleDescription d;
    for (const QByteArray &line : meaningfulLines(text)) {
        if (line.startsWith('[') && line.endsWith(']')) {
            if (!d.progId.isEmpty()) {
                reason = QStringLiteral("more than one control described");
                return false;
            }
            d.progId = QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || d.progId.isEmpty()) {
            reason = QStringLiteral("malformed line: ") + QString::fromUtf8(line);
            return false;
        }
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (key == "module")
            d.module = value;
        else if (key == "interface")
            d.interface = value;
        else if (key == "factory")
            d.factory = value;
        else if (key == "sha256")
            d.sha256 = value.toLower();
    }
    if (d.progId.isEmpty() || d.module.isEmpty() || d.interface.isEmpty() || d.factory.isEmpty()
        || d.sha256.size() != 64) {
        reason = QStringLiteral("incomplete description");
        return false;
    }
    out = d;
    return true;
}

bool ParseModuleDependencies(const QByteArray &text, std::vector<ModuleDependency> &out, QString &reason)
{
    std::vector<ModuleDependency> deps;
    for (const QByteArray &line : meaningfulLines(text)) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() != 2 || QVersionNumber::fromString(QString::fromUtf8(parts[1])).isNull()) {
            reason = QStringLiteral("malformed dependency: ") + QString::fromUtf8(line);
            return false;
        }
        deps.push_back({QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])});
    }
    out = std::move(deps);
    return true;
}

bool VersionSatisfies(const QString &have, const QString &need)
{
    const QVersionNumber h = QVersionNumber::fromString(have);
    const QVersionNumber n = QVersionNumber::fromString(need);
    return !h.isNull() && !n.isNull() && h.majorVersion() == n.majorVersion() && h >= n;
}

RuntimeModule::~RuntimeModule()
{
    if (mHandle)
        dlclose(mHandle);
}

std::shared_ptr<RuntimeModule> RuntimeModule::loadControl(const QString &folder, const QString &base,
                                                          const QString &progId, const QString &interface,
                                                          QString &reason)
{
    const QString prefix = folder + u'/' + base;
    QByteArray text;
    ModuleDescription description;
    if (!readWhole(prefix + QStringLiteral(".OCA"), text)) {
        reason = base + QStringLiteral(".OCA: cannot be read");
        return nullptr;
    }
    if (!ParseModuleDescription(text, description, reason)) {
        reason = base + QStringLiteral(".OCA: ") + reason;
        return nullptr;
    }
    if (description.progId != progId || description.interface != interface
        || description.module.compare(base + QStringLiteral(".OCX"), Qt::CaseInsensitive) != 0) {
        reason = base + QStringLiteral(".OCA: describes ") + description.progId + u' ' + description.interface;
        return nullptr;
    }

    std::vector<ModuleDependency> deps;
    if (!readWhole(prefix + QStringLiteral(".DEP"), text)) {
        reason = base + QStringLiteral(".DEP: cannot be read");
        return nullptr;
    }
    if (!ParseModuleDependencies(text, deps, reason)) {
        reason = base + QStringLiteral(".DEP: ") + reason;
        return nullptr;
    }
    for (const ModuleDependency &dep : deps) {
        // The Qt libraries of this process are the ones the control will
        // share, so their version is the one that must fit.
        if (dep.library.startsWith(QStringLiteral("libQt6")) && !VersionSatisfies(QString::fromLatin1(qVersion()), dep.version)) {
            reason = base + QStringLiteral(".DEP: ") + dep.library + QStringLiteral(" ") + dep.version
                     + QStringLiteral(" needed, ") + QString::fromLatin1(qVersion()) + QStringLiteral(" present");
            return nullptr;
        }
        void *lib = dlopen(dep.library.toLocal8Bit().constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen(dep.library.toLocal8Bit().constData(), RTLD_LAZY);
        if (!lib) {
            reason = base + QStringLiteral(".DEP: ") + dep.library + QStringLiteral(" not found");
            return nullptr;
        }
        dlclose(lib);
    }

    const QString modulePath = folder + u'/' + description.module;
    if (!readWhole(modulePath, text)) {
        reason = description.module + QStringLiteral(": cannot be read");
        return nullptr;
    }
    if (QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()) != description.sha256) {
        reason = description.module + QStringLiteral(": does not match its description");
        return nullptr;
    }

    std::shared_ptr<RuntimeModule> module(new RuntimeModule);
    module->mDescription = description;
    // Kept mapped until the process ends: controls built by it may outlive
    // every owner of this handle (widgets are deleted by their parents).
    module->mHandle = dlopen(modulePath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module->mHandle) {
        reason = description.module + QStringLiteral(": ") + QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    module->mFactory = dlsym(module->mHandle, description.factory.toLatin1().constData());
    if (!module->mFactory) {
        reason = description.module + QStringLiteral(": no ") + description.factory;
        return nullptr;
    }
    return module;
}

} // namespace perechen
