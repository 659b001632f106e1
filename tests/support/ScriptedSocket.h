#pragma once

#include "TcpSocket.h"

#include <QList>

#include <utility>

// A socket whose peer is the test: it records every send and delivers the
// replies, send-completes, closes and errors the test scripts.
class ScriptedSocket : public TcpSocket
{
    Q_OBJECT
public:
    using TcpSocket::TcpSocket;

    void connectToHost(const QString &host, quint16 port) override
    {
        connectedHost = host;
        connectedPort = port;
        connected = true;
        ++connects;
    }
    void close() override
    {
        connected = false;
        ++closes;
    }
    void setLocalPort(quint16) override {}
    void send(const QByteArray &data) override { sends.append(data); }
    QByteArray readAll() override { return std::exchange(incoming, QByteArray()); }
    bool isConnected() const override { return connected; }
    bool isClosed() const override { return !connected; }

    // The peer's side.
    void reply(const QByteArray &data)
    {
        incoming += data;
        emit dataArrival();
    }
    void completeSend() { emit sendComplete(); }
    void peerClose()
    {
        connected = false;
        emit closed();
    }
    void fail(int number) { emit errorOccurred(number, QStringLiteral("scripted failure")); }

    // Everything sent since the last call, joined.
    QByteArray takeSent()
    {
        QByteArray all;
        for (const QByteArray &piece : std::as_const(sends))
            all += piece;
        sends.clear();
        return all;
    }

    QList<QByteArray> sends;
    QByteArray incoming;
    QString connectedHost;
    quint16 connectedPort = 0;
    bool connected = false;
    int connects = 0;
    int closes = 0;
};
