#pragma once

#include "OEMessage.h"
#include "oehook.h"

class OEHookLibrary;

// The hook library's message object of one window.
class OEXMessage : public OEMessage
{
public:
    // Takes over `message`, which the library handed out.
    OEXMessage(const OEHookLibrary &library, oehook_message *message);
    ~OEXMessage() override;
    OEXMessage(const OEXMessage &) = delete;
    OEXMessage &operator=(const OEXMessage &) = delete;

    qint32 StyleValue() override;
    QString RecipientText() override;
    QString Subject() override;
    QString HtmlBody() override;
    void setHtmlBody(const QString &html) override;

private:
    QString text(oehook_result (*get)(oehook_message *, oehook_text *), const char *source);

    const OEHookLibrary &m_library;
    oehook_message *m_message;
};
