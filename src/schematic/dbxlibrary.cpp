#include "schematic/dbxlibrary.h"

#include <QByteArray>
#include <QFile>

#include <dlfcn.h>

namespace perechen {

namespace {

template <typename Fn>
bool resolve(void *handle, const char *name, Fn &slot, QString &missing)
{
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (slot == nullptr && missing.isEmpty())
        missing = QString::fromLatin1(name);
    return slot != nullptr;
}

} // namespace

DbxLibrary::DbxLibrary(const QString &path)
    : mPath(path)
{
    if (!QFile::exists(path)) {
        mError = QStringLiteral("Библиотека DBX не найдена: %1").arg(path);
        return;
    }
    // RTLD_NOW: a connector lacking a symbol it needs fails here, not in the
    // middle of a conversation.
    mHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        const char *why = dlerror();
        mError = QStringLiteral("Не удалось загрузить библиотеку DBX %1: %2")
                     .arg(path, QString::fromLocal8Bit(why ? why : "?"));
        return;
    }
    QString missing;
    resolve(mHandle, "TOpenDesign", TOpenDesign, missing);
    resolve(mHandle, "TCloseDesign", TCloseDesign, missing);
    resolve(mHandle, "TGetDesignInfo", TGetDesignInfo, missing);
    resolve(mHandle, "TGetFirstComponent", TGetFirstComponent, missing);
    resolve(mHandle, "TGetNextComponent", TGetNextComponent, missing);
    resolve(mHandle, "TGetFirstCompAttribute", TGetFirstCompAttribute, missing);
    resolve(mHandle, "TGetNextCompAttribute", TGetNextCompAttribute, missing);
    resolve(mHandle, "TAddCompAttribute", TAddCompAttribute, missing);
    resolve(mHandle, "TModifyCompAttribute", TModifyCompAttribute, missing);
    resolve(mHandle, "TDeleteCompAttribute", TDeleteCompAttribute, missing);
    resolve(mHandle, "TGetFirstSelectedItem", TGetFirstSelectedItem, missing);
    resolve(mHandle, "TSaveDesign", TSaveDesign, missing);
    resolve(mHandle, "DbxServeDesignFile", DbxServeDesignFile, missing);
    if (!missing.isEmpty()) {
        mError = QStringLiteral("В библиотеке DBX %1 нет процедуры %2").arg(path, missing);
        unload();
    }
}

DbxLibrary::~DbxLibrary()
{
    unload();
}

void DbxLibrary::unload()
{
    if (mHandle != nullptr)
        dlclose(mHandle);
    mHandle = nullptr;
    TOpenDesign = nullptr;
    TCloseDesign = nullptr;
    TGetDesignInfo = nullptr;
    TGetFirstComponent = nullptr;
    TGetNextComponent = nullptr;
    TGetFirstCompAttribute = nullptr;
    TGetNextCompAttribute = nullptr;
    TAddCompAttribute = nullptr;
    TModifyCompAttribute = nullptr;
    TDeleteCompAttribute = nullptr;
    TGetFirstSelectedItem = nullptr;
    TSaveDesign = nullptr;
    DbxServeDesignFile = nullptr;
}

bool DbxLibrary::serveDesignFile(const QString &designPath, QString *reason) const
{
    if (DbxServeDesignFile == nullptr) {
        if (reason != nullptr)
            *reason = mError;
        return false;
    }
    char message[1024] = {};
    const QByteArray encoded = QFile::encodeName(designPath);
    if (DbxServeDesignFile(designPath.isEmpty() ? nullptr : encoded.constData(), message,
                           static_cast<int32_t>(sizeof message))
        == 0)
        return true;
    if (reason != nullptr)
        *reason = QString::fromUtf8(message);
    return false;
}

} // namespace perechen
