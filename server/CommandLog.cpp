#include "CommandLog.h"

#include <QDateTime>

bool CommandLog::open(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("cannot open the log %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void CommandLog::write(int connection, const QString &text)
{
    if (!m_file.isOpen())
        return;
    const QString line = QStringLiteral("%1 #%2 %3\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))
                             .arg(connection)
                             .arg(text);
    m_file.write(line.toUtf8());
    // Readers (tests among them) look at the file while the server runs.
    m_file.flush();
}

QString CommandLog::masked(const QString &line)
{
    static const QString kMask = QStringLiteral("****");
    if (line.startsWith(QLatin1String("PASS ")))
        return QStringLiteral("PASS ") + kMask;
    if (line.startsWith(QLatin1String("LOGN "))) {
        // The user name ends at the first ", "; everything after it is the
        // password, which may itself contain commas.
        const int separator = line.indexOf(QLatin1String(", "));
        return separator < 0 ? QStringLiteral("LOGN ") + kMask : line.left(separator + 2) + kMask;
    }
    return line;
}
