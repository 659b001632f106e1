#pragma once

#include "MailProcessor.h"

// The mail processor of the agent's own compose window: the window hands over
// subject, recipients and body, and the link text goes at the top of the body.
class ComposeMailProcessor : public MailProcessor
{
public:
    ComposeMailProcessor(AppSettings &settings, EmailQueue &sharedQueue);

    void setSubject(const QString &subject);
    // Stores the sender line with the link, then `body`; counts the files
    // attached at this moment.
    void setBody(const QString &body);
    void AddRecipient(const QString &address);
    // Queues the e-mail (nothing happens without files) and wakes the agent.
    void PrepareSendEmail();

private:
    EmailQueue &m_queue;
};
