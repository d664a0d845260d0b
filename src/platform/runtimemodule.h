#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace perechen {

// What a control's description file (".OCA") says about its module.
struct ModuleDescription {
    QString progId;     // the section name, e.g. MSFlexGridLib.MSFlexGrid
    QString module;     // file name of the module beside the description
    QString interface;  // interface name and version the module implements
    QString factory;    // exported C function that builds the control
    QString sha256;     // lower-case hex digest of the module file
};

// One line of a dependency list (".DEP"): a shared library and the lowest
// version of it that the module was built against.
struct ModuleDependency {
    QString library;
    QString version;
};

// Parsers of the two texts; a malformed text gives false and a reason.
bool ParseModuleDescription(const QByteArray &text, ModuleDescription &out, QString &reason);
bool ParseModuleDependencies(const QByteArray &text, std::vector<ModuleDependency> &out, QString &reason);

// True when `have` (dotted numbers) is at least `need` with the same major number.
bool VersionSatisfies(const QString &have, const QString &need);

// A module loaded with dlopen, unloaded when the last owner lets go.
class RuntimeModule {
public:
    ~RuntimeModule();
    RuntimeModule(const RuntimeModule &) = delete;
    RuntimeModule &operator=(const RuntimeModule &) = delete;

    // Loads folder/<base>.OCX after checking folder/<base>.OCA (progId,
    // interface, digest) and every library of folder/<base>.DEP. On failure
    // returns null and says why in `reason`.
    static std::shared_ptr<RuntimeModule> loadControl(const QString &folder, const QString &base,
                                                      const QString &progId, const QString &interface,
                                                      QString &reason);

    const ModuleDescription &description() const { return mDescription; }
    // The factory named by the description; null when the module lacks it.
    void *factory() const { return mFactory; }

private:
    RuntimeModule() = default;
    void *mHandle = nullptr;
    void *mFactory = nullptr;
    ModuleDescription mDescription;
};

} // namespace perechen
