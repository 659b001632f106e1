/*
 * Implements the simulated Outlook application object. The constructor derives the version
 * strings, and add-ins are handed the explorer, the open message windows and a MAPI namespace.
 * display(), close() and send() carry out the host's actions on message windows. close() and
 * send() raise the item's cancellable events first, and only then change the store, the window
 * list and the active window.
 */
#include "HostApplication.h"

#include "HostExplorer.h"
#include "HostMessageWindow.h"
#include "HostMessageWindowList.h"
#include "HostMailItem.h"
#include "HostNameSpace.h"
#include "MailStore.h"

#include <QDateTime>

namespace {

int majorOf(const QString &version)
{
    // The major version is the text before the first dot, so "16.0" gives 16; text that is not a
    // number gives 0.
    return version.section(QLatin1Char('.'), 0, 0).toInt();
}

} // namespace

HostApplication::HostApplication(const QString &version, MailStore &store)
    : m_version(version)
    , m_major(majorOf(version))
    , m_productCode(QStringLiteral("{9%1140000-0000-0000-0000-0000000FF1CE}").arg(m_major, 2, 10, QLatin1Char('0')))
    , m_store(store)
    , m_explorer(std::make_shared<HostExplorer>())
    , m_inspectors(std::make_shared<HostMessageWindowList>())
{
    while (m_version.count(QLatin1Char('.')) < 3)
        m_version += QStringLiteral(".0");
}

HostApplication::~HostApplication() = default;

void *HostApplication::QueryInterface(std::string_view iid)
{
    return comQuery<Outlook::IApplication>(this, iid);
}

std::shared_ptr<Outlook::INameSpace> HostApplication::GetNamespace(const QString &Type)
{
    // The name is matched without regard to case, so "mapi" is accepted; each call returns a new
    // namespace object.
    if (Type.compare(QStringLiteral("MAPI"), Qt::CaseInsensitive) != 0)
        throw ComError(ComError::OperationFailed, QStringLiteral("Application.GetNamespace"),
                       QStringLiteral("Only the MAPI namespace exists."));
    return std::make_shared<HostNameSpace>();
}

std::shared_ptr<Outlook::IExplorer> HostApplication::ActiveExplorer()
{
    return m_explorer;
}

std::shared_ptr<Outlook::IInspectors> HostApplication::Inspectors()
{
    return m_inspectors;
}

std::shared_ptr<Outlook::IInspector> HostApplication::ActiveInspector()
{
    auto active = m_active.lock();
    // Null once the last active window was destroyed or has been closed, so add-ins never get a
    // closed window from here.
    return active && !active->closed() ? active : nullptr;
}

std::shared_ptr<HostMailItem> HostApplication::newMailItem()
{
    auto item = std::make_shared<HostMailItem>(m_major);
    // The callback holds only weak references: a strong one to the item would make the item own
    // itself, and the application may be gone when an add-in calls Save.
    std::weak_ptr<HostApplication> application = weak_from_this();
    std::weak_ptr<HostMailItem> saved = item;
    item->onSave = [application, saved] {
        auto app = application.lock();
        auto mail = saved.lock();
        if (app && mail)
            app->m_store.keepDraft(mail);
    };
    return item;
}

std::shared_ptr<HostMessageWindow> HostApplication::display(const ComPtr &item)
{
    auto inspector = std::make_shared<HostMessageWindow>(item);
    m_inspectors->add(inspector);
    // onDisplay sees the window already counted among the inspectors but not yet active.
    if (onDisplay)
        onDisplay(inspector);
    activate(inspector);
    return inspector;
}

void HostApplication::activate(const std::shared_ptr<HostMessageWindow> &inspector)
{
    if (!inspector || inspector->closed())
        return;
    m_active = inspector;
    inspector->raiseActivate();
}

bool HostApplication::close(const std::shared_ptr<HostMessageWindow> &inspector)
{
    if (!inspector || inspector->closed())
        return true;
    // The window is still counted among the open ones while its item's Close runs.
    if (auto mail = HostMailItem::from(inspector->item())) {
        // A cancelled Close leaves the window open, listed and still active, and nothing is
        // stored.
        if (!mail->raiseClose())
            return false;
        // A message closed unsent is kept, as Outlook offers to.
        if (!mail->Sent() && !(mail->To().isEmpty() && mail->Subject().isEmpty() && mail->Body().isEmpty()))
            m_store.keepDraft(mail);
    }
    m_inspectors->remove(inspector);
    inspector->markClosed();
    if (m_active.lock() == inspector)
        m_active.reset();
    if (onClosed)
        onClosed(inspector);
    return true;
}

bool HostApplication::send(const std::shared_ptr<HostMessageWindow> &inspector)
{
    auto mail = HostMailItem::from(inspector ? inspector->item() : nullptr);
    // Refused when there is no window, the item is not a mail item, the message was already sent
    // or the window is closed.
    if (!mail || mail->Sent() || inspector->closed())
        return false;
    if (!mail->raiseSend())
        return false;
    // The message is marked sent before close() below, so close() does not also keep it as a
    // draft.
    mail->markSent(QDateTime::currentDateTime());
    m_store.moveToSentItems(mail);
    close(inspector);
    return true;
}

void HostApplication::closeExplorer()
{
    m_explorer->raiseClose();
}
