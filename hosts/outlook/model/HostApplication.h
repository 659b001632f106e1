#pragma once

#include "OutlookObjectModel.h"

#include <QString>

#include <functional>

class HostExplorer;
class HostMessageWindow;
class HostMessageWindowList;
class HostMailItem;
class MailStore;

// The simulated Outlook's application object: its version, the main window,
// the message windows and the folders. The host's windows and the tests drive
// it through its own members; add-ins see only IApplication.
class HostApplication : public Outlook::IApplication, public std::enable_shared_from_this<HostApplication>
{
public:
    // `version` such as "16.0", "11.0" or "9.0".
    HostApplication(const QString &version, MailStore &store);
    ~HostApplication() override;

    void *QueryInterface(std::string_view iid) override;
    QString Version() override { return m_version; }
    QString ProductCode() override { return m_productCode; }
    std::shared_ptr<Outlook::INameSpace> GetNamespace(const QString &Type) override;
    std::shared_ptr<Outlook::IExplorer> ActiveExplorer() override;
    std::shared_ptr<Outlook::IInspectors> Inspectors() override;
    std::shared_ptr<Outlook::IInspector> ActiveInspector() override;

    // The host's own side.
    int majorVersion() const { return m_major; }
    MailStore &store() { return m_store; }
    std::shared_ptr<HostMessageWindowList> inspectors() const { return m_inspectors; }
    std::shared_ptr<HostExplorer> explorer() const { return m_explorer; }

    std::shared_ptr<HostMailItem> newMailItem();
    // Opens a window for the item: NewInspector, then the window is shown and activated.
    std::shared_ptr<HostMessageWindow> display(const ComPtr &item);
    void activate(const std::shared_ptr<HostMessageWindow> &inspector);
    // Raises the item's Close; false when a handler cancelled.
    bool close(const std::shared_ptr<HostMessageWindow> &inspector);
    // Raises Send; unless cancelled the message is marked sent, moved to Sent
    // Items and its window closed. False when it did not leave.
    bool send(const std::shared_ptr<HostMessageWindow> &inspector);
    // The main window closes: the explorer's Close event.
    void closeExplorer();

    // Told when a window is to be shown or was closed (the widget layer listens).
    std::function<void(const std::shared_ptr<HostMessageWindow> &)> onDisplay;
    std::function<void(const std::shared_ptr<HostMessageWindow> &)> onClosed;

private:
    QString m_version;
    int m_major;
    QString m_productCode;
    MailStore &m_store;
    std::shared_ptr<HostExplorer> m_explorer;
    std::shared_ptr<HostMessageWindowList> m_inspectors;
    std::weak_ptr<HostMessageWindow> m_active;
};
