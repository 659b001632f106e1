/*
 * Stores sent messages as numbered .eml files in one folder. store picks the next free number and
 * writes To, Subject, Date and Content-Type headers followed by the HTML body. files lists the
 * files in name order, and read parses To, Subject and the body back. Because names are
 * zero-padded to four digits, name order matches number order up to 9999.
 */
#include "SentItems.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A header value stays on its line whatever the user typed.
QByteArray headerValue(const QString &value)
{
    // CR and LF each become a space, so a typed line break cannot start a new header; "Hi\r\nBcc:
    // x" is stored as "Hi  Bcc: x".
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat.toUtf8();
}

} // namespace

SentItems::SentItems(const QString &folder)
    : m_folder(folder)
{
    // With no folder given, XDG_DATA_HOME is used; when it is unset or relative, the fallback is
    // ~/.local/share.
    if (m_folder.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (!QDir::isAbsolutePath(data))
            data = QDir::homePath() + QStringLiteral("/.local/share");
        m_folder = data + QStringLiteral("/OutlookExpress/Sent Items");
    }
}

QString SentItems::store(const Message &message)
{
    // The folder is created on demand; if that fails, the empty path signals failure.
    if (!QDir().mkpath(m_folder))
        return QString();
    // Names are ours: a running number, never anything from the message.
    int number = 1;
    // The next number is one above the highest numeric base name, and non-numeric names count as
    // 0. With 0001.eml and 0007.eml present, the new file is 0008.eml.
    for (const QString &name : files())
        number = qMax(number, QFileInfo(name).completeBaseName().toInt() + 1);
    QString path;
    do {
        path = m_folder + QStringLiteral("/%1.eml").arg(number++, 4, 10, QLatin1Char('0'));
    } while (QFileInfo::exists(path));

    QByteArray content = "To: " + headerValue(message.to) + "\r\nSubject: " + headerValue(message.subject)
                         + "\r\nDate: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8()
                         + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + message.html.toUtf8();
    // QSaveFile only replaces the target on commit, so a failed write leaves no partial file
    // behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QString();
    return path;
}

QStringList SentItems::files() const
{
    QStringList out;
    for (const QFileInfo &entry : QDir(m_folder).entryInfoList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
        out.append(entry.filePath());
    return out;
}

bool SentItems::read(const QString &path, Message *message)
{
    QFile file(path);
    // A missing file has size 0 here and then fails to open.
    if (file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    // The headers end at the first empty CRLF line, and everything after it is the body, matching
    // the layout store writes.
    const qsizetype split = content.indexOf("\r\n\r\n");
    if (split < 0)
        return false;
    *message = Message();
    // Lines are split on LF and trimmed, which also removes the CR. Headers other than To and
    // Subject are ignored, and a repeated header keeps its last value.
    for (const QByteArray &line : content.left(split).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("To: "))
            message->to = QString::fromUtf8(trimmed.mid(4));
        else if (trimmed.startsWith("Subject: "))
            message->subject = QString::fromUtf8(trimmed.mid(9));
    }
    message->html = QString::fromUtf8(content.mid(split + 4));
    return true;
}
