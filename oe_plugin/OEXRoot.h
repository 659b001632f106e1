#pragma once

#include "oehook.h"

#include <QObject>

#include <memory>

class OEHookLibrary;
class OEXInit;
class OEXMessage;
class OEXToolbar;

// The hook library's root object for one run of Outlook Express: tells of new
// message windows and of Send, and gives a window's message and the toolbar.
class OEXRoot : public QObject
{
    Q_OBJECT
public:
    // Raises AppError when Outlook Express is not (or no longer) there.
    OEXRoot(const OEHookLibrary &library, OEXInit &init, QObject *parent = nullptr);
    ~OEXRoot() override;

    oehook_oe *handle() const { return m_oe; }
    std::unique_ptr<OEXMessage> message(qint32 msgWndId);
    std::unique_ptr<OEXToolbar> msgWndToolbar(qint32 kind);

signals:
    void OnNewMsgWnd(qint32 msgWndId);
    // Connected directly: a handler that sets *holdBack keeps the message unsent.
    void OnSendButtonMsgWndClicked(qint32 msgWndId, bool *holdBack);

private:
    static void newWindowRaised(void *context, int32_t msgWndId);
    static void sendRaised(void *context, int32_t msgWndId, int32_t *holdBack);

    const OEHookLibrary &m_library;
    oehook_oe *m_oe = nullptr;
};
