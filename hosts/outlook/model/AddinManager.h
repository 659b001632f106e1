#pragma once

#include "ComObject.h"

#include <QList>
#include <QString>
#include <QStringList>

class IDTExtensibility2;
class RegistryFile;

// Loads the add-ins the user's registry lists for Outlook, as Outlook does at
// start: each key under "Software\Microsoft\Office\Outlook\Addins" whose
// "LoadBehavior" is 3 names the ProgID to create, unless the add-in appears
// in the disabled items of this Outlook version. Add-ins that cannot be
// created or fail to connect are reported and left out; Outlook runs on.
class AddinManager
{
public:
    static constexpr const char *kAddinsKey = "Software\\Microsoft\\Office\\Outlook\\Addins";
    static constexpr quint32 kLoadAtStartup = 3;
    static QString disabledItemsKey(int majorVersion);

    struct Addin
    {
        QString progId;
        QString friendlyName;
        std::shared_ptr<IDTExtensibility2> connection;
    };

    AddinManager(RegistryFile &registry, int majorVersion);
    ~AddinManager();

    // OnConnection for each add-in to load, then OnStartupComplete for each connected one.
    void connectAll(const ComPtr &application);
    // OnBeginShutdown, then OnDisconnection, for each connected add-in; releases them.
    void disconnectAll();

    QList<Addin> connected() const { return m_connected; }
    // One line per add-in that was skipped or failed, for the user.
    QStringList problems() const { return m_problems; }

private:
    bool disabled(const QString &progId, const QString &libraryPath) const;

    RegistryFile &m_registry;
    int m_major;
    QList<Addin> m_connected;
    QStringList m_problems;
};
