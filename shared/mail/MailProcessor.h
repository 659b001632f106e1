#pragma once

#include "Email.h"

#include <QString>

class AppSettings;
class EmailQueue;

// What every front end's message window needs from the mail model: one e-mail
// collecting the files, the download password and the rest, the link to its
// files, and the hand-over to the queue. The compose window, the Outlook
// add-in and the Outlook Express plug-in each derive their own variant.
class MailProcessor
{
public:
    virtual ~MailProcessor() = default;

    MailProcessor(const MailProcessor &) = delete;
    MailProcessor &operator=(const MailProcessor &) = delete;

    void setPassword(const QString &password);
    void AddAttachment(const QString &fileLocation);
    void RemoveAllAttachments();
    EmailPtr GetEmail() const { return m_email; }
    void setBrowsePath(const QString &folder) { m_browsePath = folder; }
    QString getBrowsePath() const { return m_browsePath; }
    bool Active() const { return m_active; }

    // The link to this e-mail's files on the service.
    QString DownloadLink() const;
    // A fresh e-mail ID: a GUID without braces, 36 characters.
    static QString NewEmailId();

protected:
    // `assignId`: the compose and Outlook Express variants name the e-mail at
    // once; the Outlook variant names it per mail item.
    MailProcessor(AppSettings &settings, Email::Source source, bool assignId);

    // Queues the e-mail and makes sure the agent runs; an e-mail without files
    // is not queued at all (the message leaves unchanged).
    void handOverToQueue(EmailQueue &queue);

    AppSettings &m_settings;
    EmailPtr m_email;

private:
    QString m_browsePath;
    bool m_active = true;
};
