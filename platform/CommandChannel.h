#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLockFile;

// The agent's command channel: a local endpoint, reachable by its own user
// only, through which another program pokes a text into an item of a topic
// (for example "showoutbox" into "textReceiverDDE" of "Kestrun|frmMain"). The
// owner also holds a lock file for its whole life, which settles the race
// between two programs starting at the same moment.
class CommandChannel : public QObject
{
    Q_OBJECT
public:
    explicit CommandChannel(const QString &title, QObject *parent = nullptr);
    ~CommandChannel() override;

    // Takes the lock and opens the endpoint. False when another live program
    // holds the lock: this one is a second instance.
    bool claim();
    bool isOwner() const { return m_owner; }

    // Sends one poke to the program that owns `title`'s channel and waits for
    // its acknowledgement; false when nobody answered within `timeoutMs`.
    static bool poke(const QString &title, const QString &topic, const QString &item, const QString &text,
                     int timeoutMs = 3000);

    // One message as it travels: a magic number and three texts (topic, item,
    // text) in the stream form the sender writes. Each text is bounded, so a
    // peer cannot make the agent reserve memory by announcing a long one.
    static constexpr quint32 kMaxTextBytes = 16 * 1024;
    enum class Decoded { Complete, Incomplete, Invalid };
    struct Message
    {
        QString topic, item, text;
    };
    static QByteArray encode(const Message &message);
    static Decoded decode(const QByteArray &bytes, Message &message);

signals:
    void poked(const QString &topic, const QString &item, const QString &text);

private:
    void acceptConnection();

    QString m_title;
    QLockFile *m_lock;
    QLocalServer *m_server = nullptr;
    bool m_owner = false;
};
