#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The accounts the server accepts, read once at start from a tab-separated
// file: user, password, account GUID, data limit in bytes.
class AccountStore
{
public:
    struct Account
    {
        QString user;
        QString password;
        QString guid;
        qint64 dataLimit = 0;
    };

    // An empty path gives a server without accounts: every login is refused.
    bool load(const QString &path, QString *error);

    std::optional<Account> authenticate(const QString &user, const QString &password) const;

private:
    QHash<QString, Account> m_accounts;
};
