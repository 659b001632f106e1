/*
 * Implements a message window as the object model sees it. The window holds its item and its own
 * command bars, made fresh for each window. Once m_closed is set, CurrentItem and CommandBars
 * raise ItemMovedOrDeleted.
 */
#include "HostInspector.h"

#include "HostCommandBarButton.h"
#include "HostCommandBars.h"

HostInspector::HostInspector(ComPtr item)
    : m_item(std::move(item))
    , m_bars(HostCommandBars::create())
{
    // The attach command is there only while the message may be edited.
    auto mail = comCast<Outlook::IMailItem>(m_item);
    // A non-mail item gives null here and so hides the attach button, just as a sent message does.
    m_bars->attachCommand()->setVisible(mail && !mail->Sent());
}

void *HostInspector::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::IInspector>(this, iid);
}

void HostInspector::checkOpen(const char *member) const
{
    if (m_closed)
        throw ComError(ComError::ItemMovedOrDeleted, QStringLiteral("Inspector.") + QLatin1String(member),
                       QStringLiteral("The window has been closed."));
}

ComPtr HostInspector::CurrentItem()
{
    checkOpen("CurrentItem");
    return m_item;
}

std::shared_ptr<Outlook::ICommandBars> HostInspector::CommandBars()
{
    checkOpen("CommandBars");
    return m_bars;
}
