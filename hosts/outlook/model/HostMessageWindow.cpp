/*
 * Serves one message window's Inspector members. CurrentItem and CommandBars first check that the
 * window is still open and otherwise throw a moved-or-deleted error naming the member. The command
 * bars are created with the window.
 */
#include "HostMessageWindow.h"

#include "HostCommandBarButton.h"
#include "HostCommandBars.h"

HostMessageWindow::HostMessageWindow(ComPtr item)
    : m_item(std::move(item))
    , m_bars(HostCommandBars::create())
{
    // The attach command is there only while the message may be edited.
    auto mail = comCast<Outlook::IMailItem>(m_item);
    // A non-mail item, for which comCast gives null, or an already sent message hides the attach
    // command.
    m_bars->attachCommand()->setVisible(mail && !mail->Sent());
}

void *HostMessageWindow::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::IInspector>(this, iid);
}

void HostMessageWindow::checkOpen(const char *member) const
{
    if (m_closed)
        throw ComError(ComError::ItemMovedOrDeleted, QStringLiteral("Inspector.") + QLatin1String(member),
                       QStringLiteral("The window has been closed."));
}

ComPtr HostMessageWindow::CurrentItem()
{
    checkOpen("CurrentItem");
    return m_item;
}

std::shared_ptr<Outlook::ICommandBars> HostMessageWindow::CommandBars()
{
    checkOpen("CommandBars");
    return m_bars;
}
