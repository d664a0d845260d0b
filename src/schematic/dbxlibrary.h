#pragma once

#include "dbx/dbx32.h"

#include <QString>

namespace perechen {

// The DBX connector loaded at run time from a given file ("DBX32.dll" in the
// system folder). Every call of the program into a design goes through the
// routines resolved here. When loading fails the routines stay null and
// error() says why; nothing is half-loaded.
class DbxLibrary {
public:
    explicit DbxLibrary(const QString &path);
    ~DbxLibrary();
    DbxLibrary(const DbxLibrary &) = delete;
    DbxLibrary &operator=(const DbxLibrary &) = delete;

    bool isLoaded() const { return mHandle != nullptr; }
    const QString &error() const { return mError; }
    const QString &path() const { return mPath; }

    // Serve the design file in this process instead of talking to sch-host
    // (perechen export); an empty path goes back to sch-host. On refusal
    // returns false and sets *reason.
    bool serveDesignFile(const QString &designPath, QString *reason = nullptr, const QString &variant = {}) const;

    TOpenDesignFn TOpenDesign = nullptr;
    TCloseDesignFn TCloseDesign = nullptr;
    TGetDesignInfoFn TGetDesignInfo = nullptr;
    TGetComponentFn TGetFirstComponent = nullptr;
    TGetComponentFn TGetNextComponent = nullptr;
    TGetFirstCompAttributeFn TGetFirstCompAttribute = nullptr;
    TGetNextCompAttributeFn TGetNextCompAttribute = nullptr;
    TChangeCompAttributeFn TAddCompAttribute = nullptr;
    TChangeCompAttributeFn TModifyCompAttribute = nullptr;
    TChangeCompAttributeFn TDeleteCompAttribute = nullptr;
    TGetFirstSelectedItemFn TGetFirstSelectedItem = nullptr;
    TSaveDesignFn TSaveDesign = nullptr;
    DbxServeDesignFileFn DbxServeDesignFile = nullptr;
    DbxGetTitleBlockFn DbxGetTitleBlock = nullptr;
    DbxSaveFailureFn DbxSaveFailure = nullptr;
    DbxGetVariantsFn DbxGetVariants = nullptr;
    DbxUseVariantFn DbxUseVariant = nullptr;

private:
    void unload();
    template <typename Visit>
    void forEachRoutine(Visit &&visit);

    QString mPath;
    QString mError;
    void *mHandle = nullptr;
};

} // namespace perechen
