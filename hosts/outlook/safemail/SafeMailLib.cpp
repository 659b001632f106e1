// The four exports of the simulated safe mail item library.
#include "ComFactory.h"
#include "ComServer.h"
#include "ProgramLocation.h"
#include "RegistryFile.h"
#include "SafeMailItemImpl.h"

#include <atomic>
#include <cstring>

namespace {

// Number of CountedSafeMailItem objects alive now; DllCanUnloadNow reports S_OK only when it is
// zero.
std::atomic<int> g_liveObjects{0};

class CountedSafeMailItem : public SafeMailItemImpl
{
public:
    CountedSafeMailItem() { ++g_liveObjects; }
    ~CountedSafeMailItem() override { --g_liveObjects; }
};

} // namespace

extern "C" {

// Creates the one class this library serves, chosen by ProgId. A null or other name gives
// CLASS_E_CLASSNOTAVAILABLE, with *object set to null whenever that pointer was given.
int32_t DllGetClassObject(const char *progId, ComObject **object)
{
    if (!object)
        return ComServer::CLASS_E_CLASSNOTAVAILABLE;
    *object = nullptr;
    if (!progId || std::strcmp(progId, ISafeMailItem::kProgId) != 0)
        return ComServer::CLASS_E_CLASSNOTAVAILABLE;
    *object = new CountedSafeMailItem;
    return ComServer::S_OK;
}

int32_t DllCanUnloadNow()
{
    return g_liveObjects.load() == 0 ? ComServer::S_OK : ComServer::S_FALSE;
}

int32_t DllRegisterServer()
{
    // Records the ProgId with this module's path; a failed registration returns SELFREG_E_CLASS.
    RegistryFile registry;
    return ComFactory::registerClass(registry, QString::fromLatin1(ISafeMailItem::kProgId), ProgramLocation::modulePath())
               ? ComServer::S_OK
               : ComServer::SELFREG_E_CLASS;
}

int32_t DllUnregisterServer()
{
    RegistryFile registry;
    return ComFactory::unregisterClass(registry, QString::fromLatin1(ISafeMailItem::kProgId)) ? ComServer::S_OK
                                                                                              : ComServer::SELFREG_E_CLASS;
}

} // extern "C"
