/*
 * Holds the hook library's object for one run of Outlook Express, created from the init object's
 * handle and released on destruction. The library's new-window and Send callbacks reach the static
 * functions with this object as context and are re-emitted as signals. message and msgWndToolbar
 * return wrappers that own the handles the library gave.
 */
#include "OEXRoot.h"

#include "OEHookLibrary.h"
#include "OEXInit.h"
#include "OEXMessage.h"
#include "OEXToolbar.h"

OEXRoot::OEXRoot(const OEHookLibrary &library, OEXInit &init, QObject *parent)
    : QObject(parent)
    , m_library(library)
{
    const oehook_oe_events events{this, &OEXRoot::newWindowRaised, &OEXRoot::sendRaised};
    library.check(library.api().oe_create(init.handle(), &events, &m_oe), "OEXRoot.Create");
}

OEXRoot::~OEXRoot()
{
    m_library.api().oe_release(m_oe);
}

std::unique_ptr<OEXMessage> OEXRoot::message(qint32 msgWndId)
{
    oehook_message *message = nullptr;
    m_library.check(m_library.api().oe_get_message(m_oe, msgWndId, &message), "OEXRoot.message");
    return std::make_unique<OEXMessage>(m_library, message);
}

std::unique_ptr<OEXToolbar> OEXRoot::msgWndToolbar(qint32 kind)
{
    oehook_toolbar *toolbar = nullptr;
    m_library.check(m_library.api().oe_get_msg_wnd_toolbar(m_oe, kind, &toolbar), "OEXRoot.msgWndToolbar");
    return std::make_unique<OEXToolbar>(m_library, toolbar);
}

void OEXRoot::newWindowRaised(void *context, int32_t msgWndId)
{
    try {
        emit static_cast<OEXRoot *>(context)->OnNewMsgWnd(msgWndId);
    } catch (...) {
    }
}

void OEXRoot::sendRaised(void *context, int32_t msgWndId, int32_t *holdBack)
{
    // Stays false unless a directly connected handler sets it; an exception from a handler is
    // swallowed and the flag is reported as it then stood.
    bool hold = false;
    try {
        emit static_cast<OEXRoot *>(context)->OnSendButtonMsgWndClicked(msgWndId, &hold);
    } catch (...) {
    }
    if (holdBack)
        *holdBack = hold ? 1 : 0;
}
