#pragma once

#include "TcpSocket.h"

#include <QAbstractSocket>

class QTcpSocket;

// TcpSocket over QTcpSocket, built for bulk uploads in small pieces.
//
// An upload sends one 1460-byte piece per send-complete event. Going through
// the event loop once per piece would cost more than the piece itself, so this
// socket collects what it is given in its own buffer, writes it to the kernel
// in large blocks, and delivers the send-complete events of a whole batch in
// one pass of the event loop. Bytes reach the wire in the order they were
// given, and every send still gets its own send-complete. When the kernel's
// buffer is full, the events wait until it has room again, so memory stays
// bounded however large the file.
//
// A peer that resets the connection is the error 10054, not the close event:
// Qt reports both the same way, so the socket tells them apart itself.
class QtTcpSocket : public TcpSocket
{
    Q_OBJECT
public:
    explicit QtTcpSocket(QObject *parent = nullptr);
    ~QtTcpSocket() override;

    void connectToHost(const QString &host, quint16 port) override;
    void close() override;
    void setLocalPort(quint16 port) override;
    void send(const QByteArray &data) override;
    QByteArray readAll() override;
    bool isConnected() const override;
    bool isClosed() const override;

    // Mapping of Qt's socket errors to the client's numbers.
    static int errorNumber(QAbstractSocket::SocketError error);

protected:
    bool event(QEvent *event) override;

private:
    void flush();
    void scheduleDelivery();
    void deliverSendCompletes();
    void onKernelDrained();
    void onError(QAbstractSocket::SocketError error);
    void watchConnection();
    void releaseWatch();
    bool peerReset() const;

    QTcpSocket *m_socket;
    QByteArray m_out;             // accepted, not yet written to the kernel
    qint64 m_pendingCompletes = 0;
    bool m_deliveryPosted = false;
    bool m_delivering = false;
    bool m_waitingForKernel = false;
    bool m_closingLocally = false;
    bool m_resetReported = false;
    int m_watchFd = -1; // a second reference to the connection, see watchConnection()
};
