#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

// The simulated Outlook Express as a separate process, worked through its
// --driven command lines. Replies and events are read while the caller's
// event loop runs, so a plug-in in the test's own process keeps working.
class DrivenOutlookExpress
{
public:
    DrivenOutlookExpress();
    ~DrivenOutlookExpress();

    // Starts it and waits until it takes commands.
    bool start();
    // Quits it the orderly way (its windows close, the plug-in is told).
    bool quit();
    // Ends it the hard way.
    void kill();
    bool isRunning() const;

    // Sends one command and waits for its reply; an empty object on time-out.
    QJsonObject command(const QJsonObject &command, int timeoutMs = 10000);
    // Waits for an event of this name that has not been taken yet, and takes it.
    bool takeEvent(const QString &name, QJsonObject *event = nullptr, int timeoutMs = 10000);

    qint32 newMessage();
    void set(qint32 window, const QJsonObject &fields);
    QJsonObject state(qint32 window);
    bool click(qint32 window);
    // Sends and waits for the outcome: the "sent" or "held" event.
    QJsonObject send(qint32 window, int timeoutMs = 20000);
    // Waits until the windows show a button with this caption.
    bool waitForButton(const QString &caption, QJsonObject *button = nullptr, int timeoutMs = 10000);

    QString errorOutput() const;

private:
    void readLines();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_replies;
    QList<QJsonObject> m_events;
};
