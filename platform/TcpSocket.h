#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The TCP connection the communicator is handed: connect, close, send text and
// bytes, read what has arrived, and four events. A peer's orderly close is the
// closed event, not an error. Error numbers keep the values the client reasons
// about.
class TcpSocket : public QObject
{
    Q_OBJECT
public:
    enum ErrorNumber : int {
        ConnectionAborted = 10053,
        ConnectionReset = 10054,
        TimedOut = 10060,
        ConnectionRefused = 10061,
        HostNotFound = 11001,
    };

    using QObject::QObject;

    virtual void connectToHost(const QString &host, quint16 port) = 0;
    // Closes at once; raises no closed event.
    virtual void close() = 0;
    virtual void setLocalPort(quint16 port) = 0;
    // Queues the bytes for sending; sendComplete follows once they are handed
    // to the network.
    virtual void send(const QByteArray &data) = 0;
    // Everything that has arrived and was not read yet.
    virtual QByteArray readAll() = 0;
    virtual bool isConnected() const = 0;
    // Neither connected nor connecting.
    virtual bool isClosed() const = 0;

signals:
    void dataArrival();
    void sendComplete();
    void closed();
    void errorOccurred(int number, const QString &description);
};
