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

template <typename Visit>
void DbxLibrary::forEachRoutine(Visit &&visit)
{
    visit("TOpenDesign", TOpenDesign);
    visit("TCloseDesign", TCloseDesign);
    visit("TGetDesignInfo", TGetDesignInfo);
    visit("TGetFirstComponent", TGetFirstComponent);
    visit("TGetNextComponent", TGetNextComponent);
    visit("TGetFirstCompAttribute", TGetFirstCompAttribute);
    visit("TGetNextCompAttribute", TGetNextCompAttribute);
    visit("TAddCompAttribute", TAddCompAttribute);
    visit("TModifyCompAttribute", TModifyCompAttribute);
    visit("TDeleteCompAttribute", TDeleteCompAttribute);
    visit("TGetFirstSelectedItem", TGetFirstSelectedItem);
    visit("TSaveDesign", TSaveDesign);
    visit("DbxServeDesignFile", DbxServeDesignFile);
    visit("DbxGetTitleBlock", DbxGetTitleBlock);
    visit("DbxSaveFailure", DbxSaveFailure);
    visit("DbxGetVariants", DbxGetVariants);
    visit("DbxUseVariant", DbxUseVariant);
}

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
    forEachRoutine([&](const char *name, auto &slot) { resolve(mHandle, name, slot, missing); });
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
    forEachRoutine([](const char *, auto &slot) { slot = nullptr; });
}

bool DbxLibrary::serveDesignFile(const QString &designPath, QString *reason, const QString &variant) const
{
    if (DbxServeDesignFile == nullptr) {
        if (reason != nullptr)
            *reason = mError;
        return false;
    }
    char message[1024] = {};
    const QByteArray encoded = QFile::encodeName(designPath);
    const QByteArray variantUtf8 = variant.toUtf8();
    if (DbxServeDesignFile(designPath.isEmpty() ? nullptr : encoded.constData(),
                           variant.isEmpty() ? nullptr : variantUtf8.constData(), message,
                           static_cast<int32_t>(sizeof message))
        == 0)
        return true;
    if (reason != nullptr)
        *reason = QString::fromUtf8(message);
    return false;
}

} // namespace perechen
