/*
 * Keeps the simulated Outlook's mailbox lists. The constructor reads each JSON file in the Sent
 * Items folder back as a sent message. keepDraft adds a message to Drafts once, and
 * moveToSentItems moves it to Sent Items in memory before writing a file of its own.
 */
#include "MailStore.h"

#include "HostMailItem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

MailStore::MailStore(QString sentItemsDirectory, int majorVersion)
    : m_directory(std::move(sentItemsDirectory))
    , m_majorVersion(majorVersion)
{
    load();
}

QString MailStore::defaultDirectory()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME falls back to .local/share under the home directory.
    if (!QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Simulated Outlook/Sent Items");
}

void MailStore::load()
{
    const QDir directory(m_directory);
    // Files are read in name order, which is the order in which moveToSentItems names them.
    for (const QFileInfo &file : directory.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile in(file.filePath());
        if (file.size() > kMaxMessageFileBytes || !in.open(QIODevice::ReadOnly)) {
            m_unreadable.append(file.fileName());
            continue;
        }
        // The read is capped as well, in case the file grew after its size was checked.
        const QJsonDocument json = QJsonDocument::fromJson(in.read(kMaxMessageFileBytes));
        if (!json.isObject()) {
            m_unreadable.append(file.fileName());
            continue;
        }
        auto item = HostMailItem::fromJson(json.object(), m_majorVersion);
        // Marked sent again with its stored time, so Sent() reports true for the read-back
        // message.
        item->markSent(item->sentOn());
        m_sent.append(item);
    }
}

void MailStore::keepDraft(const std::shared_ptr<HostMailItem> &item)
{
    if (!m_drafts.contains(item))
        m_drafts.append(item);
}

bool MailStore::moveToSentItems(const std::shared_ptr<HostMailItem> &item)
{
    m_drafts.removeAll(item);
    m_sent.append(item);
    if (!QDir().mkpath(m_directory))
        return false;
    // Names sort in the order the messages were sent.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"))
                         + QStringLiteral("-%1.json").arg(m_sent.size());
    // The count suffix keeps two sends in the same millisecond apart. QSaveFile replaces the
    // target only on commit, so a failed write leaves no partial file.
    QSaveFile out(m_directory + QLatin1Char('/') + name);
    const QByteArray bytes = QJsonDocument(item->toJson()).toJson();
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}
