#pragma once

#include "OutlookObjectModel.h"

#include <QList>

class HostCommandBar;
class HostCommandBarButton;

// The command bars of one message window: the window's own "Standard" bar
// (with the attach command, id 1079) and the bars add-ins add. Bars live as
// long as their window; there is no store of bars across windows or runs.
class HostCommandBars : public Outlook::ICommandBars, public std::enable_shared_from_this<HostCommandBars>
{
public:
    static std::shared_ptr<HostCommandBars> create();

    void *QueryInterface(std::string_view iid) override;
    std::shared_ptr<Outlook::ICommandBar> Add(const QString &Name, int Position, bool MenuBar, bool Temporary) override;
    std::shared_ptr<Outlook::ICommandBarControl> FindControl(int Type, int Id, const QString &Tag,
                                                             bool visibleOnly) override;
    int Count() override;
    std::shared_ptr<Outlook::ICommandBar> Item(int Index) override;

    // The host's own side.
    QList<std::shared_ptr<HostCommandBar>> bars() const { return m_bars; }
    std::shared_ptr<HostCommandBarButton> attachCommand() const { return m_attach; }
    int indexOf(const HostCommandBar *bar) const;
    void remove(const HostCommandBar *bar);
    // Raised whenever a bar or control changes, for the window to redraw.
    ComEvent<> &changed() { return m_changed; }
    void notifyChanged() { m_changed.raise(); }

private:
    HostCommandBars() = default;

    QList<std::shared_ptr<HostCommandBar>> m_bars;
    std::shared_ptr<HostCommandBarButton> m_attach;
    ComEvent<> m_changed;
};
