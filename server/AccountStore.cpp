/*
 * Reads the accounts file into a hash keyed by user name and answers logins from it. load must run
 * before authenticate. Each load starts from an empty table, so a failed load keeps only the
 * accounts read before the bad line.
 */
#include "AccountStore.h"

#include <QFile>

bool AccountStore::load(const QString &path, QString *error)
{
    m_accounts.clear();
    if (path.isEmpty())
        return true;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the accounts file %1: %2").arg(path, file.errorString());
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        // Every newline and carriage return in the line is removed, so files with CRLF endings
        // read the same as LF files.
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        // A comment only counts when # is in the first column; a line of only whitespace is
        // skipped.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        bool limitOk = false;
        // A missing fourth field reads as an empty string, which fails toLongLong, so the line is
        // rejected; "a\tb\tc\t-5" is rejected for its negative limit.
        const qint64 limit = fields.value(3).trimmed().toLongLong(&limitOk);
        if (fields.size() != 4 || fields[0].isEmpty() || !limitOk || limit < 0) {
            *error = QStringLiteral("%1:%2: expected user<TAB>password<TAB>account GUID<TAB>data limit in bytes")
                         .arg(path)
                         .arg(lineNumber);
            return false;
        }
        // A repeated user name replaces the earlier line's account; the password is kept
        // untrimmed, unlike the GUID.
        m_accounts.insert(fields[0], Account{fields[0], fields[1], fields[2].trimmed(), limit});
    }
    return true;
}

std::optional<AccountStore::Account> AccountStore::authenticate(const QString &user, const QString &password) const
{
    const auto it = m_accounts.constFind(user);
    // An unknown user and a wrong password both give nullopt, so a caller cannot tell them apart.
    if (it == m_accounts.constEnd() || it->password != password)
        return std::nullopt;
    return *it;
}
