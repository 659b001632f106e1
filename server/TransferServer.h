#pragma once

#include "AccountStore.h"
#include "CommandLog.h"
#include "MessageStore.h"
#include "ServerOptions.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class ServerConnection;

// Accepts the connections and holds what they share: the accounts, the
// stored e-mails, the command log and the test switches. One thread; every
// connection is driven by the event loop.
class TransferServer : public QObject
{
    Q_OBJECT
public:
    explicit TransferServer(const ServerOptions &options, QObject *parent = nullptr);
    ~TransferServer() override;

    bool start(QString *error);
    QHostAddress address() const { return m_listener.serverAddress(); }
    quint16 port() const { return m_listener.serverPort(); }

    const ServerOptions &options() const { return m_options; }
    const AccountStore &accounts() const { return m_accounts; }
    MessageStore &messages() { return m_messages; }
    CommandLog &log() { return m_log; }

    // --drop-after-bytes applies to the first --drop-count connections that
    // reach the limit; each call that returns true uses up one of them.
    bool takeDropSlot();
    // --stall-after-bytes applies once per process.
    bool takeStallSlot();
    bool stallTaken() const { return m_stallTaken; }

    // A client that lost its connection comes back on a new one, possibly
    // before we noticed the old one is dead: the newest connection gets the
    // e-mail, and an older one still working on it is cut off, so that two
    // connections never write the same files.
    void claimEmail(const QString &emailId, ServerConnection *connection);
    void releaseEmail(const QString &emailId, ServerConnection *connection);

private:
    void acceptConnections();

    ServerOptions m_options;
    QTcpServer m_listener;
    AccountStore m_accounts;
    MessageStore m_messages;
    CommandLog m_log;
    int m_nextConnection = 1;
    int m_dropsTaken = 0;
    bool m_stallTaken = false;
    QHash<QString, QPointer<ServerConnection>> m_owners;
};
