/*
 * Finds the server library of a ProgID in the registry file, loads it with dlopen and asks its
 * DllGetClassObject for a new object. Every failure along the way becomes a ComError 429 that
 * names the ProgID and the cause. The handle from CreateObject is never closed, so the library
 * stays loaded. DllCanUnloadNow only looks at a library that is already loaded.
 */
#include "ComFactory.h"

#include "ComServer.h"
#include "RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

// Throws instead of returning, so each check in CreateObject ends the call when it fails.
[[noreturn]] void cannotCreate(const QString &progId, const QString &why)
{
    throw ComError(ComError::CannotCreateObject, QStringLiteral("CreateObject"),
                   QStringLiteral("ActiveX component can't create object %1: %2").arg(progId, why));
}

} // namespace

QString ComFactory::classKey(const QString &progId)
{
    return QStringLiteral("Software\\Classes\\") + progId;
}

bool ComFactory::registerClass(RegistryFile &registry, const QString &progId, const QString &libraryPath)
{
    return registry.setString(classKey(progId), QString::fromLatin1(kServerValue), libraryPath, true);
}

bool ComFactory::unregisterClass(RegistryFile &registry, const QString &progId)
{
    return registry.deleteKey(classKey(progId));
}

QString ComFactory::serverPath(const RegistryFile &registry, const QString &progId)
{
    return registry.readString(classKey(progId), QString::fromLatin1(kServerValue));
}

ComPtr ComFactory::CreateObject(const QString &progId)
{
    // Reads the registry file from its default path on each call, so a class registered since the
    // previous call is found.
    return CreateObject(RegistryFile(), progId);
}

ComPtr ComFactory::CreateObject(const RegistryFile &registry, const QString &progId)
{
    const QString path = serverPath(registry, progId);
    if (path.isEmpty())
        cannotCreate(progId, QStringLiteral("the class is not registered"));
    // Only a library named by its full path: a bare name would be searched
    // along the loader's path, which is not what was registered.
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile())
        cannotCreate(progId, QStringLiteral("the library %1 is missing").arg(path));
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // and dlerror's text is reported. RTLD_LOCAL keeps its symbols out of later lookups by other
    // libraries.
    void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        cannotCreate(progId, QString::fromLocal8Bit(dlerror()));
    auto getClassObject = reinterpret_cast<ComServer::GetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
    if (!getClassObject)
        cannotCreate(progId, QStringLiteral("%1 has no DllGetClassObject").arg(path));
    ComObject *object = nullptr;
    const QByteArray name = progId.toUtf8();
    // The ProgID goes in as UTF-8. Either a nonzero result or a null object counts as a refusal.
    // The caller owns the object, so the ComPtr deletes it with its last reference.
    if (getClassObject(name.constData(), &object) != ComServer::S_OK || !object)
        cannotCreate(progId, QStringLiteral("%1 does not serve this class").arg(path));
    return ComPtr(object);
}

int ComFactory::DllCanUnloadNow(const QString &libraryPath)
{
    // RTLD_NOLOAD only finds a library that is already loaded, so a library never loaded answers
    // S_OK, since none of its objects can exist. A loaded library without the export answers
    // S_FALSE.
    void *library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return ComServer::S_OK;
    auto canUnload = reinterpret_cast<ComServer::PlainFunction>(dlsym(library, "DllCanUnloadNow"));
    const int result = canUnload ? canUnload() : ComServer::S_FALSE;
    dlclose(library); // only the reference RTLD_NOLOAD took
    return result;
}
