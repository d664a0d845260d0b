#pragma once

#include "common/messageseam.h"
#include "platform/runtimemodule.h"
#include "schematic/dbxlibrary.h"
#include "store/docstore.h"

#include <QString>

#include <memory>

namespace perechen {

// The main window as the load sequence sees it.
class LoadTarget {
public:
    virtual ~LoadTarget() = default;
    // The support files are in place and both modules loaded from the system
    // folder: the connector and the grid control. False when the window
    // cannot build its controls with them.
    virtual bool attachModules(std::shared_ptr<const DbxLibrary> dbx, std::shared_ptr<RuntimeModule> grid) = 0;
    // Title-block button or banner, hidden note box and options.
    virtual void applyRegistration(bool registered) = 0;
    // Caption, closed height, the schematic label and the filled grid.
    virtual void completeLoad(const QString &schematicName) = 0;
};

struct LoadContext {
    QString programFolder; // where the support files' originals lie
    QString systemFolder;  // where the support files must stand
    QString storePath = {}; // the title-block store; empty: DATABASE.mdb in programFolder

    QString store() const { return storePath.isEmpty() ? DocStorePath(programFolder) : storePath; }
};

// The load handler of the main window, gate by gate. False when a gate
// failed: the user has been told and the window must never be shown.
bool RunLoadSequence(const LoadContext &context, MessageSeam &messages, LoadTarget &target);

} // namespace perechen
