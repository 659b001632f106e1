#pragma once

#include "OutlookObjectModel.h"

class HostCommandBars;

// One message window of the simulated Outlook: the item it shows, its
// command bars and its Activate event. After the window closed, its members
// raise, as Outlook's do.
class HostMessageWindow : public Outlook::IInspector
{
public:
    explicit HostMessageWindow(ComPtr item);

    void *QueryInterface(std::string_view iid) override;
    ComPtr CurrentItem() override;
    std::shared_ptr<Outlook::ICommandBars> CommandBars() override;
    ComEvent<> &Activate() override { return m_activate; }

    // The host's own side.
    ComPtr item() const { return m_item; }
    std::shared_ptr<HostCommandBars> bars() const { return m_bars; }
    bool closed() const { return m_closed; }
    void markClosed() { m_closed = true; }
    void raiseActivate() { m_activate.raise(); }

private:
    void checkOpen(const char *member) const;

    ComPtr m_item;
    std::shared_ptr<HostCommandBars> m_bars;
    bool m_closed = false;
    ComEvent<> m_activate;
};
