#pragma once

#include "ComObject.h"

#include <QString>
#include <QVariantList>

// The add-in side of an Office host: the host creates the add-in's class
// (by the ProgID of its add-in key) and drives it through IDTExtensibility2.

// The host's record of one add-in, handed to OnConnection.
class IAddIn : public ComObject
{
public:
    static constexpr std::string_view IID = "Office.AddIn";
    virtual QString ProgId() = 0;
    virtual QString Description() = 0;
};

class IDTExtensibility2 : public ComObject
{
public:
    static constexpr std::string_view IID = "AddInDesignerObjects._IDTExtensibility2";

    enum ConnectMode : int { ext_cm_AfterStartup = 0, ext_cm_Startup = 1 };
    enum DisconnectMode : int { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

    // `Application` is the host's application object.
    virtual void OnConnection(const ComPtr &Application, int ConnectMode, const std::shared_ptr<IAddIn> &AddInInst,
                              QVariantList &custom) = 0;
    virtual void OnDisconnection(int RemoveMode, QVariantList &custom) = 0;
    virtual void OnAddInsUpdate(QVariantList &custom) = 0;
    virtual void OnStartupComplete(QVariantList &custom) = 0;
    virtual void OnBeginShutdown(QVariantList &custom) = 0;
};
