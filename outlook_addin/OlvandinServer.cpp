// The library's four in-process server exports: Outlook's way in.
#include "ComFactory.h"
#include "ComServer.h"
#include "Connect.h"
#include "ProgramLocation.h"
#include "RegistryFile.h"
#include "frmAddIn.h"

#include <cstring>

namespace {

// The one class this server hands out; its name also ends Outlook's add-in key.
const char *const kProgId = "Olvandin.Connect";

QString addinKey()
{
    return QStringLiteral("Software\\Microsoft\\Office\\Outlook\\Addins\\") + QLatin1String(kProgId);
}

} // namespace

extern "C" {

int32_t DllGetClassObject(const char *progId, ComObject **object)
{
    // The out pointer is cleared before the ProgId check, so every failure leaves it null; a null
    // out pointer or any other ProgId gives CLASS_E_CLASSNOTAVAILABLE.
    if (!object)
        return ComServer::CLASS_E_CLASSNOTAVAILABLE;
    *object = nullptr;
    if (!progId || std::strcmp(progId, kProgId) != 0)
        return ComServer::CLASS_E_CLASSNOTAVAILABLE;
    *object = new Connect;
    return ComServer::S_OK;
}

int32_t DllCanUnloadNow()
{
    // Unloading is allowed only while no Connect object lives and the form is not loaded, which
    // InitHandler sets and UnInitHandler clears.
    return Connect::liveObjects() == 0 && !frmAddIn::instance().loaded() ? ComServer::S_OK : ComServer::S_FALSE;
}

int32_t DllRegisterServer()
{
    RegistryFile registry;
    const QString key = addinKey();
    // The && chain stops at the first failure, so later values are not written; any failure gives
    // SELFREG_E_CLASS.
    const bool ok = ComFactory::registerClass(registry, QString::fromLatin1(kProgId), ProgramLocation::modulePath())
                    && registry.setString(key, QStringLiteral("FriendlyName"), QStringLiteral("Porvalo"), true)
                    && registry.setString(key, QStringLiteral("Description"),
                                          QStringLiteral("Sends large files with your e-mail through Porvalo"), true)
                    && registry.setDword(key, QStringLiteral("LoadBehavior"), 3, true);
    return ok ? ComServer::S_OK : ComServer::SELFREG_E_CLASS;
}

int32_t DllUnregisterServer()
{
    RegistryFile registry;
    // The add-in key is deleted only after the class was unregistered.
    const bool ok = ComFactory::unregisterClass(registry, QString::fromLatin1(kProgId)) && registry.deleteKey(addinKey());
    return ok ? ComServer::S_OK : ComServer::SELFREG_E_CLASS;
}

} // extern "C"
