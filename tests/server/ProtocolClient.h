#pragma once

#include <QByteArray>
#include <QTcpSocket>

// A blocking client for the transfer protocol, one step at a time, so that a
// test sees every reply. Every wait is bounded; a missing reply comes back
// as an empty QByteArray.
class ProtocolClient
{
public:
    static const QByteArray kZeroBlock;
    static constexpr int kWaitMs = 5000;

    // Connects to 127.0.0.1 and reads the greeting.
    bool connectTo(quint16 port);
    QByteArray greeting() const { return m_greeting; }

    // Sends one command line (CR LF added) and returns the reply.
    QByteArray command(const QByteArray &line);

    // HELO and LOGN; returns the reply to LOGN.
    QByteArray login(const QByteArray &user, const QByteArray &password);

    // Sends bytes as they are, in pieces of at most pieceSize, each pushed
    // towards the server on its own like the client's 1460-byte chunks.
    bool sendRaw(const QByteArray &bytes, int pieceSize = 1460);

    // The data phase after 410/430: zero block, data, FINA; returns the reply.
    QByteArray sendFileData(const QByteArray &data);

    // The next read from the server, taken whole like the client does.
    QByteArray readReply(int waitMs = kWaitMs);

    bool waitForDisconnected();
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_greeting;
};
