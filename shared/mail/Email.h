#pragma once

#include "EmailAttachment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class AppSettings;

// One outgoing e-mail: its recipients, subject, body, download password, the
// front end that made it, how far the server has got with it, and its files.
//
// The recipient and attachment lists are handed out in the form every caller
// of the client expects: never empty, with one empty slot (an empty text, a
// null attachment) while nothing was added.
class Email
{
public:
    // Codes of the front ends, stored in the queue file and sent to the server.
    enum Source : qint32 { NotSet = 0, OutlookAddin = 1, OutlookExpress = 2, ComposeWindow = 4 };

    explicit Email(const AppSettings &settings);

    // Also sets the queue file path: the queue directory + ID + ".txt". The ID
    // becomes a file name, so only IDs of the form isValidId accepts are taken;
    // anything else raises AppError.
    void set_ID(const QString &lngId);
    QString get_ID() const { return m_id; }
    QString queueFilePath() const { return m_queueFilePath; }
    // The queue reader records the file an e-mail was read from, so that the
    // file removed is the one read.
    void setQueueFilePath(const QString &path) { m_queueFilePath = path; }
    // Letters, digits and hyphens, 1 to 64 of them: a GUID without braces has
    // this form, and no such text can lead out of the queue directory.
    static bool isValidId(const QString &id);

    void set_EmailSource(qint32 pEmailSource) { m_source = pEmailSource; }
    QString get_EmailSource() const { return QString::number(m_source); }

    bool get_CreatedOnServer() const { return m_createdOnServer; }
    void set_CreatedOnServer(bool Created) { m_createdOnServer = Created; }
    // The values below are stored one per line in the queue file: a value
    // with a line break (for the body: a line that is exactly "</Body>") is
    // refused with AppError and the e-mail keeps its previous value.
    QString get_Password() const { return m_password; }
    void set_Password(const QString &Password);
    QString get_Subject() const { return m_subject; }
    void set_Subject(const QString &Subject);
    QString get_Body() const { return m_body; }
    void set_Body(const QString &Body);

    void setGetFileSizeFromDisk(bool getFromDisk) { m_sizeFromDisk = getFromDisk; }

    QStringList get_Recipients() const;
    void AddRecipient(const QString &strEmailaddress);
    int NumberOfRecipients() const;
    void DeleteAllRecipients();

    QList<EmailAttachmentPtr> get_attachments() const;
    void AddAttachment(const EmailAttachmentPtr &objNewAttachment);
    void DeleteAllAttachments();
    int NumberOfAttachments() const { return static_cast<int>(m_attachments.size()); }

    // Total bytes of all files; re-measured after AddAttachment or
    // setGetFileSizeFromDisk(true), and whenever the last total was 0.
    qint64 Size();

    // When the e-mail was first queued: the time the queue read it with, else
    // its queue file's; raises AppError when that file is missing.
    QDateTime CreationDateTime() const;
    // The queue reader records the file's time as it read it, so that asking
    // a long queue for its times costs no look at the disk per e-mail.
    void setQueuedAt(const QDateTime &queuedAt) { m_queuedAt = queuedAt; }

private:
    const AppSettings &m_settings;
    QString m_id;
    QString m_queueFilePath;
    QDateTime m_queuedAt;
    qint32 m_source = NotSet;
    bool m_createdOnServer = false;
    QString m_password;
    QString m_subject;
    QString m_body;
    // Slot 0 of the recipients may hold the empty text: the first address
    // overwrites it, an empty first address leaves the list counted as empty.
    QStringList m_recipients{QString()};
    QList<EmailAttachmentPtr> m_attachments;
    qint64 m_cachedTotal = 0;
    bool m_sizeFromDisk = false;
};

using EmailPtr = std::shared_ptr<Email>;
