#pragma once

#include <QList>
#include <QString>

#include <memory>

class HostMailItem;

// The simulated Outlook's folders: Inbox and Drafts live in memory; Sent
// Items keeps each sent message as a file of its own in the host's folder,
// so it can be opened again after a restart.
class MailStore
{
public:
    // At most this many bytes of one stored message are read back.
    static constexpr qint64 kMaxMessageFileBytes = 64 * 1024 * 1024;

    MailStore(QString sentItemsDirectory, int majorVersion);

    static QString defaultDirectory();

    QList<std::shared_ptr<HostMailItem>> inbox() const { return m_inbox; }
    QList<std::shared_ptr<HostMailItem>> drafts() const { return m_drafts; }
    QList<std::shared_ptr<HostMailItem>> sentItems() const { return m_sent; }
    QString sentItemsDirectory() const { return m_directory; }
    // Files that could not be read back (damaged, too large).
    QStringList unreadable() const { return m_unreadable; }

    void addToInbox(const std::shared_ptr<HostMailItem> &item) { m_inbox.append(item); }
    void keepDraft(const std::shared_ptr<HostMailItem> &item);
    // Moves the message out of Drafts into Sent Items and writes its file.
    // Returns false (and keeps it in memory only) when the file cannot be written.
    bool moveToSentItems(const std::shared_ptr<HostMailItem> &item);

private:
    void load();

    QString m_directory;
    int m_majorVersion;
    QList<std::shared_ptr<HostMailItem>> m_inbox, m_drafts, m_sent;
    QStringList m_unreadable;
};
