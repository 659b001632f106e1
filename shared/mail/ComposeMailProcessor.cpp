/*
 * Feeds the compose window's subject, recipients and body straight into the inherited e-mail, and
 * sends the e-mail through the queue shared with the rest of the agent.
 */
#include "ComposeMailProcessor.h"

#include "AppSettings.h"
#include "DownloadLinkText.h"

ComposeMailProcessor::ComposeMailProcessor(AppSettings &settings, EmailQueue &sharedQueue)
    : MailProcessor(settings, Email::ComposeWindow, true)
    , m_queue(sharedQueue)
{
}

void ComposeMailProcessor::setSubject(const QString &subject)
{
    m_email->set_Subject(subject);
}

void ComposeMailProcessor::setBody(const QString &body)
{
    // Any earlier body is replaced, not appended to; the sender line and link wrap the new text.
    m_email->set_Body(DownloadLinkText::senderLine(m_settings.getUsername(), m_email->NumberOfAttachments(),
                                                   DownloadLink(), body));
}

void ComposeMailProcessor::AddRecipient(const QString &address)
{
    m_email->AddRecipient(address);
}

void ComposeMailProcessor::PrepareSendEmail()
{
    handOverToQueue(m_queue);
}
