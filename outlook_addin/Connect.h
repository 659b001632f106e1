#pragma once

#include "Extensibility.h"

// The add-in class Outlook creates (ProgID "Olvandin.Connect"): it hands
// Outlook's application object to the add-in form and takes it back.
class Connect : public IDTExtensibility2
{
public:
    Connect();
    ~Connect() override;

    void *QueryInterface(std::string_view iid) override;
    void OnConnection(const ComPtr &Application, int ConnectMode, const std::shared_ptr<IAddIn> &AddInInst,
                      QVariantList &custom) override;
    void OnDisconnection(int RemoveMode, QVariantList &custom) override;
    void OnAddInsUpdate(QVariantList &custom) override;
    void OnStartupComplete(QVariantList &custom) override;
    void OnBeginShutdown(QVariantList &custom) override;

    // How many Connect objects live in this process.
    static int liveObjects();
};
