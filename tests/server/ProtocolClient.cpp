/*
 * Drives one QTcpSocket to the local server in blocking steps. connectTo must come first: it
 * connects and reads the greeting. command and sendFileData each write, then read one reply.
 * sendRaw only writes, so after it a test either calls readReply or waits for the server to close.
 * A timed-out wait shows up as false or as an empty QByteArray.
 */
#include "ProtocolClient.h"

#include <QHostAddress>

// The data phase opens with these 1024 zero bytes, and the tests strip exactly 1024 bytes when
// they rebuild file content.
const QByteArray ProtocolClient::kZeroBlock(1024, '\0');

bool ProtocolClient::connectTo(quint16 port)
{
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!m_socket.waitForConnected(kWaitMs))
        return false;
    // Switching off send coalescing makes each flushed piece go out at once, so the server sees
    // the piece boundaries that sendRaw makes.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_greeting = readReply();
    // No greeting within kWaitMs counts as a failed connect, even though the socket is open.
    return !m_greeting.isEmpty();
}

QByteArray ProtocolClient::command(const QByteArray &line)
{
    if (!sendRaw(line + "\r\n"))
        return {};
    return readReply();
}

QByteArray ProtocolClient::login(const QByteArray &user, const QByteArray &password)
{
    // The HELO reply is read but dropped, so only the LOGN reply decides whether the login worked.
    command("HELO 3002002");
    return command("LOGN " + user + ", " + password);
}

bool ProtocolClient::sendRaw(const QByteArray &bytes, int pieceSize)
{
    // With the default pieceSize of 1460, 3000 bytes go out as pieces of 1460, 1460 and 80.
    for (qsizetype offset = 0; offset < bytes.size(); offset += pieceSize) {
        m_socket.write(bytes.mid(offset, pieceSize));
        m_socket.flush();
    }
    // flush does not guarantee everything has left the socket buffer, so this loops until nothing
    // is pending or a wait times out.
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(kWaitMs))
            return false;
    }
    return true;
}

QByteArray ProtocolClient::sendFileData(const QByteArray &data)
{
    // Zero block, data and marker go through a single sendRaw. For "alice" that is 1024 + 5 + 6 =
    // 1035 bytes, sent as one piece.
    if (!sendRaw(kZeroBlock + data + "FINA\r\n"))
        return {};
    return readReply();
}

QByteArray ProtocolClient::readReply(int waitMs)
{
    // Bytes already buffered are returned without waiting. readAll takes everything that has
    // arrived, so two replies that come in together are returned as one array.
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(waitMs))
        return {};
    return m_socket.readAll();
}

bool ProtocolClient::waitForDisconnected()
{
    // A socket that is already unconnected counts as disconnected without waiting.
    return m_socket.state() == QAbstractSocket::UnconnectedState || m_socket.waitForDisconnected(kWaitMs);
}
