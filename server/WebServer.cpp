#include "WebServer.h"

#include "CommandParser.h"

#include "AccountStore.h"
#include "CommandLog.h"
#include "ServerOptions.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

WebServer::Response text(int status, const QByteArray &body)
{
    return {status, "text/plain; charset=utf-8", body};
}

WebServer::Response page(const QString &title, const QString &paragraph)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                                        "<body><h1>%1</h1>\n<p>%2</p>\n</body></html>\n")
                             .arg(title.toHtmlEscaped(), paragraph.toHtmlEscaped());
    return {200, "text/html; charset=utf-8", html.toUtf8()};
}

QByteArray pictureType(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8"))
        return "image/jpeg";
    if (data.startsWith("GIF8"))
        return "image/gif";
    if (data.startsWith("\x89PNG"))
        return "image/png";
    return "application/octet-stream";
}

} // namespace

WebServer::WebServer(const ServerOptions &options, const AccountStore &accounts, CommandLog &log, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_accounts(accounts)
    , m_log(log)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &WebServer::acceptConnections);
}

WebServer::~WebServer() = default;

bool WebServer::start(QString *error)
{
    if (!m_listener.listen(m_options.webAddress, m_options.webPort)) {
        *error = QStringLiteral("cannot listen for the web side on %1:%2: %3")
                     .arg(m_options.webAddress.toString())
                     .arg(m_options.webPort)
                     .arg(m_listener.errorString());
        return false;
    }
    return true;
}

void WebServer::acceptConnections()
{
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void WebServer::onReadyRead(QTcpSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (request.size() > kMaxRequestBytes)
            send(socket, "GET", text(431, "request too large\n"));
        else
            socket->setProperty("request", request);
        return;
    }

    QByteArray method, target;
    const int refusal = CommandParser::requestLine(request, method, target);
    if (refusal == 400) {
        send(socket, "GET", text(400, "bad request line\n"));
        return;
    }
    if (refusal == 405) {
        send(socket, "GET", text(405, "only GET and HEAD\n"));
        return;
    }
    const Response response = respond(target);
    // Only the path: the queries carry passwords.
    m_log.write(0, QStringLiteral("* web %1 %2 %3")
                       .arg(QString::fromLatin1(method), QUrl(QString::fromLatin1(target)).path())
                       .arg(response.status));
    if (m_options.webDelayMs > 0) {
        socket->setProperty("answered", true);
        QTimer::singleShot(m_options.webDelayMs, socket, [this, socket, method, response] {
            send(socket, method, response);
        });
    } else {
        send(socket, method, response);
    }
}

void WebServer::send(QTcpSocket *socket, const QByteArray &method, const Response &response)
{
    socket->setProperty("answered", true);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(method == "HEAD" ? head : head + response.body);
    socket->disconnectFromHost();
}

WebServer::Response WebServer::respond(const QByteArray &target) const
{
    const QUrl url(QString::fromLatin1(target), QUrl::TolerantMode);
    const QString path = url.path();
    const QUrlQuery query(url);
    auto value = [&query](const char *key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };

    if (path == QLatin1String("/website/pages/updates/clientversion.asp"))
        return text(200, m_options.latestVersion.toUtf8());

    if (path == QLatin1String("/pages/updates/headerupdate.asp")) {
        // The check is per account; wrong credentials learn nothing.
        if (!m_accounts.authenticate(value("email"), value("password")))
            return text(403, "unknown account\n");
        return text(200, m_options.headerReply.toUtf8());
    }

    if (path == QLatin1String("/images/reseller_header.jpg")) {
        QFile file(m_options.headerImageFile);
        if (m_options.headerImageFile.isEmpty() || !file.open(QIODevice::ReadOnly))
            return text(404, "no header picture\n");
        const QByteArray data = file.readAll();
        return {200, pictureType(data), data};
    }

    if (path == QLatin1String("/")) {
        if (value("action") == QLatin1String("login")) {
            const bool known = m_accounts.authenticate(value("input_email"), value("input_password")).has_value();
            return page(known ? QStringLiteral("Signed in") : QStringLiteral("Sign-in failed"),
                        known ? QStringLiteral("Signed in as %1; continue to %2").arg(value("input_email"), value("url"))
                              : QStringLiteral("The e-mail address or password is not correct."));
        }
        return page(QStringLiteral("Porvalo"), QStringLiteral("The online system of the reference server."));
    }
    if (path == QLatin1String("/pages/2_6_preferences/"))
        return page(QStringLiteral("Preferences"), QStringLiteral("Your account's preferences."));
    if (path == QLatin1String("/pages/upgrade_data/index.asp"))
        return page(QStringLiteral("Upgrade your data limit"), QStringLiteral("Choose a larger data limit."));
    if (path == QLatin1String("/website/forgot-password"))
        return page(QStringLiteral("Forgotten your password?"), QStringLiteral("We will send you a new one."));
    if (path == QLatin1String("/website/pages/updates/downloadupdates.asp"))
        return page(QStringLiteral("Download the latest client"), QStringLiteral("Version ") + m_options.latestVersion);
    if (path == QLatin1String("/website/") || path == QLatin1String("/website"))
        return page(QStringLiteral("Porvalo"), QStringLiteral("Send files too large for e-mail."));
    return text(404, "not found\n");
}
