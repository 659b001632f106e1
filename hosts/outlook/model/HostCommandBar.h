/*
 * Declares one command bar of a message window. The owning HostCommandBars keeps the bar alive and
 * the bar points back to it only weakly. Its buttons are held in display order, and that order is
 * what Controls counts and indexes.
 */
#pragma once

#include "OutlookObjectModel.h"

#include <QList>

class HostCommandBars;
class HostCommandBarButton;

// One bar of a message window with its buttons. Once deleted it raises on
// every use, as Outlook's bars do.
class HostCommandBar : public Outlook::ICommandBar, public std::enable_shared_from_this<HostCommandBar>
{
public:
    HostCommandBar(const std::shared_ptr<HostCommandBars> &owner, QString name, int position, bool builtIn);

    void *QueryInterface(std::string_view iid) override;

    // ICommandBar
    QString Name() override { return m_name; }
    std::shared_ptr<Outlook::ICommandBarControls> Controls() override;
    bool Enabled() override { return m_enabled; }
    void setEnabled(bool value) override;
    bool Visible() override { return m_visible; }
    void setVisible(bool value) override;
    int Protection() override { return m_protection; }
    void setProtection(int value) override;
    // 1-based position among its window's bars; raises when the bar is no longer listed there.
    int Index() override;
    void Delete() override;

    // The host's own side.
    QList<std::shared_ptr<HostCommandBarButton>> buttons() const { return m_buttons; }
    // before is a 1-based position; out-of-range values, such as 0, append.
    void addButton(const std::shared_ptr<HostCommandBarButton> &button, int before);
    bool deleted() const { return m_deleted; }
    bool builtIn() const { return m_builtIn; }
    int position() const { return m_position; }
    // Forwards to the owner's changed event, if the owner still exists.
    void changed();

private:
    void checkAlive(const char *member) const;

    // Weak so that bar and owner do not own each other.
    std::weak_ptr<HostCommandBars> m_owner;
    QString m_name;
    int m_position;
    bool m_builtIn;
    bool m_enabled = true;
    // The constructor overrides this with builtIn.
    bool m_visible = false;
    int m_protection = 0;
    bool m_deleted = false;
    // The list's order is the order of Controls.Item, counted from 1.
    QList<std::shared_ptr<HostCommandBarButton>> m_buttons;
};
