#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

#include <optional>

class AccountStore;
class QUrl;

// The pages of the online system that the client shows in its outbox window:
// the login address signs the account in (a session cookie) and continues to
// the page it names; the account's pages read what the server's own storage
// holds (the finished e-mails under done/). Plain HTML, no scripts.
class OnlineSystem
{
public:
    static constexpr const char *kCookieName = "porvalo_session";
    // Sessions kept at once; the oldest goes first.
    static constexpr int kMaxSessions = 1000;
    // The sent-items page lists at most this many e-mails, the newest first.
    static constexpr int kMaxListedEmails = 500;
    // A manifest larger than this is not read (the server writes small ones).
    static constexpr qint64 kMaxManifestBytes = 4 * 1024 * 1024;

    struct Answer
    {
        int status = 200;
        QByteArray body;
        QList<QByteArray> headers; // extra header lines, without CR LF
    };

    OnlineSystem(const AccountStore &accounts, const QString &storageDir);

    // The login address: "/?url=…&input_email=…&input_password=…&action=login".
    Answer login(const QUrl &request);
    // A page of the online system; nothing when the path is not one of them.
    std::optional<Answer> page(const QUrl &request, const QByteArray &cookieHeader) const;

    // The session's user for a Cookie header, or empty.
    QString sessionUser(const QByteArray &cookieHeader) const;

private:
    struct SentEmail
    {
        QString subject;
        QStringList recipients;
        QList<QPair<QString, qint64>> files;
        qint64 size = 0;
        QString finishedAt;
    };
    // The account's finished e-mails, the newest first.
    QList<SentEmail> sentEmails(const QString &user) const;
    QString sentItemsPage(const QString &user) const;
    QString statisticsPage(const QString &user, bool sent) const;
    QString preferencesPage(const QString &user, qint64 dataLimit) const;

    const AccountStore &m_accounts;
    QString m_storageDir;
    struct Session
    {
        QString user;
        qint64 dataLimit = 0;
    };
    const Session *session(const QByteArray &cookieHeader) const;
    QHash<QByteArray, Session> m_sessions;
    QList<QByteArray> m_sessionOrder;
};
