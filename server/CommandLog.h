#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// One line per command a client sent, for people and tests reading after the
// fact. Passwords never reach the file; file contents and body lines do not
// either (only their counts).
class CommandLog
{
public:
    // An empty path switches the log off.
    bool open(const QString &path, QString *error);

    void write(int connection, const QString &text);

    // The command line as it may be shown: the password of LOGN and PASS
    // replaced by ****.
    static QString masked(const QString &line);

private:
    QFile m_file;
};
