#pragma once

#include <QString>
#include <QStringList>

// The simulated Outlook Express's "Sent Items": one file per sent message in a
// folder of its own, headers and the HTML body as they left.
class SentItems
{
public:
    struct Message
    {
        QString to;
        QString subject;
        QString html;
    };

    // `folder` empty: $XDG_DATA_HOME/OutlookExpress/Sent Items.
    explicit SentItems(const QString &folder = QString());

    QString folder() const { return m_folder; }
    // Writes the message and returns its file, or an empty text when it failed.
    QString store(const Message &message);
    // The stored files, oldest first.
    QStringList files() const;
    // False when the file is missing, too large or not a stored message.
    static bool read(const QString &path, Message *message);

    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

private:
    QString m_folder;
};
