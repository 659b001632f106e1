/*
 * Loads the add-ins listed in a registry file and drives their connection lifecycle. connectAll
 * skips add-ins not set to load at startup and those listed as disabled for this major version,
 * creates the rest through ComFactory and calls OnConnection on them. Only after every add-in has
 * been tried does each connected one get OnStartupComplete. A failure adds a line to the problem
 * list instead of stopping the loop. disconnectAll sends OnBeginShutdown to all, then
 * OnDisconnection to all, and empties the list, so later calls and the destructor do nothing.
 */
#include "AddinManager.h"

#include "ComFactory.h"
#include "Extensibility.h"
#include "HostAddIn.h"
#include "RegistryFile.h"

namespace {

QString describe(const std::exception &error)
{
    // COM errors carry their own description; other exceptions fall back to what().
    if (auto com = dynamic_cast<const ComError *>(&error))
        return com->description();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

QString AddinManager::disabledItemsKey(int majorVersion)
{
    // The major version fills in the key, so 16 gives 16.0.
    return QStringLiteral("Software\\Microsoft\\Office\\%1.0\\Outlook\\Resiliency\\DisabledItems").arg(majorVersion);
}

AddinManager::AddinManager(RegistryFile &registry, int majorVersion)
    : m_registry(registry)
    , m_major(majorVersion)
{
}

AddinManager::~AddinManager()
{
    disconnectAll();
}

bool AddinManager::disabled(const QString &progId, const QString &libraryPath) const
{
    const QString key = disabledItemsKey(m_major);
    for (const QString &name : m_registry.valueNames(key)) {
        const QString entry = m_registry.readString(key, name);
        // The program ID matches in any letter case. The library path must match exactly and is
        // not compared when it is empty.
        if (entry.compare(progId, Qt::CaseInsensitive) == 0 || (!libraryPath.isEmpty() && entry == libraryPath))
            return true;
    }
    return false;
}

void AddinManager::connectAll(const ComPtr &application)
{
    const QString addins = QString::fromLatin1(kAddinsKey);
    for (const QString &progId : m_registry.subKeys(addins)) {
        const QString key = addins + QLatin1Char('\\') + progId;
        const QVariant behaviour = m_registry.readValue(key, QStringLiteral("LoadBehavior"));
        // A value read as text is skipped even if it holds the right number. Any other value must
        // equal kLoadAtStartup.
        if (behaviour.typeId() == QMetaType::QString || behaviour.toUInt() != kLoadAtStartup)
            continue;
        const QString friendlyName = m_registry.readString(key, QStringLiteral("FriendlyName"));
        const QString label = friendlyName.isEmpty() ? progId : friendlyName;
        if (disabled(progId, ComFactory::serverPath(m_registry, progId))) {
            m_problems.append(QStringLiteral("The add-in %1 is disabled and was not loaded.").arg(label));
            continue;
        }
        try {
            // An object that is not IDTExtensibility2 is reported like a failed load.
            auto connection = comCast<IDTExtensibility2>(ComFactory::CreateObject(m_registry, progId));
            if (!connection)
                throw ComError(ComError::NotSupported, progId, QStringLiteral("it is no Outlook add-in"));
            QVariantList custom;
            connection->OnConnection(application, IDTExtensibility2::ext_cm_Startup,
                                     std::make_shared<HostAddIn>(progId,
                                                                   m_registry.readString(key, QStringLiteral("Description"))),
                                     custom);
            // The add-in is kept only after OnConnection returns, so one that throws there gets no
            // later lifecycle calls.
            m_connected.append({progId, friendlyName, connection});
        } catch (const std::exception &error) {
            m_problems.append(QStringLiteral("The add-in %1 could not be loaded: %2").arg(label, describe(error)));
        } catch (...) {
            m_problems.append(QStringLiteral("The add-in %1 could not be loaded.").arg(label));
        }
    }
    for (const Addin &addin : std::as_const(m_connected)) {
        try {
            QVariantList custom;
            addin.connection->OnStartupComplete(custom);
        } catch (...) {
            // The failure is recorded, but the add-in stays connected and still gets the shutdown
            // calls.
            m_problems.append(QStringLiteral("The add-in %1 failed at the end of the start.").arg(addin.progId));
        }
    }
}

void AddinManager::disconnectAll()
{
    for (const Addin &addin : std::as_const(m_connected)) {
        try {
            QVariantList custom;
            // Errors are ignored so every add-in gets both calls.
            addin.connection->OnBeginShutdown(custom);
        } catch (...) {
        }
    }
    for (const Addin &addin : std::as_const(m_connected)) {
        try {
            QVariantList custom;
            addin.connection->OnDisconnection(IDTExtensibility2::ext_dm_HostShutdown, custom);
        } catch (...) {
        }
    }
    // Emptying the list makes repeated calls, including the one in the destructor, do nothing.
    m_connected.clear();
}
