/*
 * Builds and holds the one shared Email behind a message window. The constructor creates it from
 * the settings, names it with a fresh ID when `assignId` is set, and records its source. The
 * setters pass the password and attachment paths straight to it. DownloadLink joins the settings'
 * download URL with the e-mail's ID, and handOverToQueue passes the e-mail to a queue and starts
 * its transfers.
 */
#include "MailProcessor.h"

#include "AppSettings.h"
#include "DownloadLinkText.h"
#include "EmailQueue.h"
#include "FindSystemFolders.h"
#include "GUID.h"

MailProcessor::MailProcessor(AppSettings &settings, Email::Source source, bool assignId)
    : m_settings(settings)
    , m_email(std::make_shared<Email>(settings))
    , m_browsePath(FindSystemFolders::GetSpecialFolderPath(FindSystemFolders::Personal))
{
    // When `assignId` is false the ID is left as Email's constructor made it, and DownloadLink
    // builds on whatever get_ID then returns.
    if (assignId)
        m_email->set_ID(NewEmailId());
    m_email->set_EmailSource(source);
}

QString MailProcessor::NewEmailId()
{
    QString id = GUID::CreateGuidString();
    // Every brace in the string is removed, not only an outer pair.
    id.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return id;
}

void MailProcessor::setPassword(const QString &password)
{
    m_email->set_Password(password);
}

void MailProcessor::AddAttachment(const QString &fileLocation)
{
    auto attachment = std::make_shared<EmailAttachment>();
    attachment->set_FilePath(fileLocation);
    m_email->AddAttachment(attachment);
}

void MailProcessor::RemoveAllAttachments()
{
    m_email->DeleteAllAttachments();
}

QString MailProcessor::DownloadLink() const
{
    return DownloadLinkText::link(m_settings.getFileDownloadUrl(), m_email->get_ID());
}

void MailProcessor::handOverToQueue(EmailQueue &queue)
{
    // An e-mail without attachments is neither queued nor does it start any transfer.
    if (m_email->NumberOfAttachments() == 0)
        return;
    queue.AddEmail(*m_email);
    queue.StartEmailTransfers();
}
