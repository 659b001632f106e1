#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <memory>

class AccountStore;
class CommandLog;
class OnlineSystem;
class QTcpSocket;
struct ServerOptions;

// The online system's side of the service as far as the client touches it,
// over plain HTTP/1.1: the latest client version, the reseller header check
// and its picture, and simple pages for the addresses the client opens in a
// browser (the forgotten password, the download page) and the online
// system's pages that the outbox window shows (OnlineSystem: the login with
// its session cookie, sent items, preferences, statistics and the others).
// One request per connection; every answer carries its length and closes.
class WebServer : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxRequestBytes = 16 * 1024;

    WebServer(const ServerOptions &options, const AccountStore &accounts, CommandLog &log, QObject *parent = nullptr);
    ~WebServer() override;

    bool start(QString *error);
    QHostAddress address() const { return m_listener.serverAddress(); }
    quint16 port() const { return m_listener.serverPort(); }

    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
        QList<QByteArray> headers; // extra header lines (Location, Set-Cookie)
    };

    // The answer to one GET; `target` is the request target as sent
    // (path and query, still percent-encoded), `cookies` the Cookie header.
    Response respond(const QByteArray &target, const QByteArray &cookies);

private:
    void acceptConnections();
    void onReadyRead(QTcpSocket *socket);
    void send(QTcpSocket *socket, const QByteArray &method, const Response &response);

    const ServerOptions &m_options;
    const AccountStore &m_accounts;
    CommandLog &m_log;
    QTcpServer m_listener;
    std::unique_ptr<OnlineSystem> m_online;
};
