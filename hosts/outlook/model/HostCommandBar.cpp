/*
 * Implements one command bar. Each change to it reports to the owning bars collection through
 * changed(), so the window can redraw. Once Delete sets m_deleted, the members that call
 * checkAlive raise ItemMovedOrDeleted. The bar holds only a weak reference to its owner, so it
 * works on its own after the owner is gone, but Index then raises.
 */
#include "HostCommandBar.h"

#include "HostCommandBarButton.h"
#include "HostCommandBarControls.h"
#include "HostCommandBars.h"

HostCommandBar::HostCommandBar(const std::shared_ptr<HostCommandBars> &owner, QString name, int position, bool builtIn)
    : m_owner(owner)
    , m_name(std::move(name))
    , m_position(position)
    , m_builtIn(builtIn)
    , m_visible(builtIn)
{
}

void *HostCommandBar::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::ICommandBar>(this, iid);
}

void HostCommandBar::checkAlive(const char *member) const
{
    // The member name goes into the error's source, so Visible gives "CommandBar.Visible".
    if (m_deleted)
        throw ComError(ComError::ItemMovedOrDeleted, QStringLiteral("CommandBar.") + QLatin1String(member),
                       QStringLiteral("The command bar has been deleted."));
}

void HostCommandBar::changed()
{
    if (auto owner = m_owner.lock())
        owner->notifyChanged();
}

std::shared_ptr<Outlook::ICommandBarControls> HostCommandBar::Controls()
{
    checkAlive("Controls");
    // A new collection is made on each call; it holds the bar weakly and checks on each use
    // whether the bar still exists.
    return std::make_shared<HostCommandBarControls>(shared_from_this());
}

void HostCommandBar::setEnabled(bool value)
{
    checkAlive("Enabled");
    m_enabled = value;
    changed();
}

void HostCommandBar::setVisible(bool value)
{
    checkAlive("Visible");
    m_visible = value;
    changed();
}

void HostCommandBar::setProtection(int value)
{
    checkAlive("Protection");
    // Protection calls no changed(), so setting it causes no redraw.
    m_protection = value;
}

int HostCommandBar::Index()
{
    checkAlive("Index");
    auto owner = m_owner.lock();
    // The index is 1-based; 0 means the owner is gone or no longer lists this bar, and both cases
    // raise.
    const int index = owner ? owner->indexOf(this) : 0;
    if (index < 1)
        throw ComError(ComError::ItemMovedOrDeleted, QStringLiteral("CommandBar.Index"),
                       QStringLiteral("The command bar is no longer in its window."));
    return index;
}

void HostCommandBar::Delete()
{
    checkAlive("Delete");
    if (m_builtIn)
        throw ComError(ComError::OperationFailed, QStringLiteral("CommandBar.Delete"),
                       QStringLiteral("A built-in command bar cannot be deleted."));
    // The bar is flagged before it is removed, because remove() may release the owner's last
    // reference to this bar.
    m_deleted = true;
    if (auto owner = m_owner.lock())
        owner->remove(this);
}

void HostCommandBar::addButton(const std::shared_ptr<HostCommandBarButton> &button, int before)
{
    // Before values from 1 to the count insert ahead of that position; any other value appends.
    // With two buttons, 1 inserts at the front, while 0 or 5 appends at position 2.
    const int at = (before >= 1 && before <= m_buttons.size()) ? before - 1 : static_cast<int>(m_buttons.size());
    m_buttons.insert(at, button);
    changed();
}
