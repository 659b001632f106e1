#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// Everything the server has received, kept on disk under one directory so
// that an upload survives both a dropped connection and a restart:
//
//   open/<emailId>/state.json          e-mail being uploaded, its attachments
//   open/<emailId>/<attachmentId>.part bytes of one attachment received so far
//   done/<emailId>/manifest.json       a finished e-mail ...
//   done/<emailId>/<file name>         ... and its files under their own names
//   staging/                           a finished e-mail being assembled
//
// The bytes held for an attachment are simply the size of its .part file, so
// they cannot disagree with what is on disk. Account usage is derived from the
// manifests of finished e-mails.
class MessageStore
{
public:
    struct Attachment
    {
        QString id;
        QString name;
        bool complete = false; // FINA seen and nothing appended since
        qint64 size = 0;       // valid while complete
        QByteArray sha256;     // hex; valid while complete and hashing

        // Running hash over the first hashedBytes of the .part file, so that
        // a large file is not read a second time when it completes. Lost on
        // restart; rebuilt from the file when needed.
        std::unique_ptr<QCryptographicHash> hash;
        qint64 hashedBytes = 0;
    };
    using AttachmentPtr = std::shared_ptr<Attachment>;

    struct Email
    {
        QString emailId;
        QString serverGuid;
        QString account;
        QString source;
        qint64 size = 0;
        std::vector<AttachmentPtr> attachments; // in the order of their NEWA
    };
    using EmailPtr = std::shared_ptr<Email>;

    struct Details
    {
        QString subject;
        QString password;
        QStringList recipients;
        QString body;
    };

    struct Usage
    {
        qint64 bytes = 0;
        int emails = 0;
    };

    MessageStore(const QString &root, bool hashing);

    bool load(QString *error);
    bool hashing() const { return m_hashing; }

    // The client's e-mail ids become directory names.
    static bool isAcceptableEmailId(const QString &emailId);

    // NEWM (resume false) starts the e-mail afresh, keeping its server GUID if
    // the server already knew it; RESM (resume true) continues it. Either
    // creates an e-mail the server does not know for this account.
    EmailPtr startEmail(const QString &emailId, const QString &account, qint64 size, const QString &source,
                        bool resume, QString *error);

    AttachmentPtr addAttachment(Email &email, const QString &name, QString *error);
    AttachmentPtr findAttachment(const Email &email, const QString &attachmentId) const;
    // The name under which an attachment id was announced in any open e-mail,
    // or in the finished copy of `emailId` (a client that lost our reply to
    // its FINM sends that e-mail again, with the ids it had).
    QString knownAttachmentName(const QString &attachmentId, const QString &emailId = QString()) const;

    QString partPath(const Email &email, const Attachment &attachment) const;
    bool saveState(const Email &email, QString *error);

    // Moves the complete attachments and a manifest into done/<emailId>;
    // attachments that never completed are discarded.
    bool finish(const Email &email, const Details &details, QString *error);

    Usage usage(const QString &account) const { return m_usage.value(account); }
    // The account an e-mail ID belongs to (open or finished); empty when unknown.
    QString ownerOf(const QString &emailId) const;
    // Bytes the e-mail's attachments hold on disk so far.
    qint64 bytesHeld(const Email &email) const;

    static QString storedFileName(const QString &name, const QString &fallback);

private:
    QString openDir(const QString &emailId) const;
    QString doneDir(const QString &emailId) const;
    void loadOpenEmail(const QString &emailId);
    void forgetFinished(const QString &emailId);
    static bool writeJson(const QString &path, const QByteArray &json, QString *error);

    QString m_root;
    bool m_hashing;
    std::map<QString, EmailPtr> m_open;
    struct Finished
    {
        QString account;
        QString serverGuid;
        qint64 bytes = 0;
    };
    QHash<QString, Finished> m_finished;
    QHash<QString, Usage> m_usage;
};
