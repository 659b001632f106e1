/*
 * Owns the listening socket and the state every connection shares, and creates a ServerConnection,
 * parented to the server, for each accepted socket. start loads the accounts, the message store
 * and the log, then listens, and stops at the first failure with its message. The owner table maps
 * each e-mail id to the connection working on it through QPointer, so a deleted connection leaves
 * a null entry. The drop and stall slots count test-option uses across all connections.
 */
#include "TransferServer.h"

#include "ServerConnection.h"

#include <QTcpSocket>

TransferServer::TransferServer(const ServerOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_messages(options.storageDir, options.hashFiles)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &TransferServer::acceptConnections);
}

TransferServer::~TransferServer()
{
    // The connections use our members while they go; QObject would delete
    // them only after those members are gone.
    qDeleteAll(findChildren<ServerConnection *>(Qt::FindDirectChildrenOnly));
}

bool TransferServer::start(QString *error)
{
    if (!m_accounts.load(m_options.accountsFile, error) || !m_messages.load(error) || !m_log.open(m_options.logFile, error))
        return false;
    if (!m_listener.listen(m_options.listenAddress, m_options.listenPort)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(m_options.listenAddress.toString())
                     .arg(m_options.listenPort)
                     .arg(m_listener.errorString());
        return false;
    }
    return true;
}

bool TransferServer::takeDropSlot()
{
    if (m_dropsTaken >= m_options.dropCount)
        return false;
    ++m_dropsTaken;
    return true;
}

void TransferServer::claimEmail(const QString &emailId, ServerConnection *connection)
{
    const QPointer<ServerConnection> previous = m_owners.value(emailId);
    // A connection re-claiming its own e-mail is not aborted.
    if (previous && previous != connection)
        previous->abortConnection(QStringLiteral("e-mail %1 taken over by connection #%2").arg(emailId).arg(connection->number()));
    m_owners.insert(emailId, connection);
}

void TransferServer::releaseEmail(const QString &emailId, ServerConnection *connection)
{
    const auto it = m_owners.find(emailId);
    // A null entry, left by a deleted connection, is removed by whoever releases the id.
    if (it != m_owners.end() && (it->isNull() || *it == connection))
        m_owners.erase(it);
}

void TransferServer::acceptConnections()
{
    // Drains every pending socket, since one signal may stand for several connections.
    while (QTcpSocket *socket = m_listener.nextPendingConnection())
        new ServerConnection(socket, m_nextConnection++, *this);
}

bool TransferServer::takeStallSlot()
{
    if (m_stallTaken || m_options.stallAfterBytes < 0)
        return false;
    m_stallTaken = true;
    return true;
}
