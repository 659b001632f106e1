/*
 * Serves the web side over HTTP/1.1, one request per connection. acceptConnections hands every new
 * socket to onReadyRead, which gathers bytes in the socket's "request" property until the blank
 * line that ends the head, checks the request line through CommandParser and asks respond for the
 * answer. respond chooses the answer from the URL path alone and hands the login, and any page
 * OnlineSystem recognises, to m_online. send writes the status line, headers and body and then
 * closes. The socket's "answered" property marks a socket whose answer is already decided, so
 * later bytes on it are read and dropped.
 */
#include "WebServer.h"

#include "CommandParser.h"

#include "AccountStore.h"
#include "CommandLog.h"
#include "OnlineSystem.h"
#include "ServerOptions.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Unknown codes still give a valid status line, with "Error" as the reason phrase.
const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 303: return "See Other";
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
    return {status, "text/plain; charset=utf-8", body, {}};
}

WebServer::Response page(const QString &title, const QString &paragraph)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                                        "<body><h1>%1</h1>\n<p>%2</p>\n</body></html>\n")
                             .arg(title.toHtmlEscaped(), paragraph.toHtmlEscaped());
    return {200, "text/html; charset=utf-8", html.toUtf8(), {}};
}

// The type is sniffed from the first bytes, using the well-known JPEG, GIF and PNG signatures, so
// the served file's name or extension does not matter; anything else goes out as generic binary.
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

// The value of one header of the request head (the lines after the first).
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    const QList<QByteArray> lines = head.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

WebServer::WebServer(const ServerOptions &options, const AccountStore &accounts, CommandLog &log, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_accounts(accounts)
    , m_log(log)
    , m_online(std::make_unique<OnlineSystem>(accounts, options.storageDir))
{
    connect(&m_listener, &QTcpServer::newConnection, this, &WebServer::acceptConnections);
}

WebServer::~WebServer() = default;

bool WebServer::start(QString *error)
{
    // The error text is written only on failure, so the caller must pass a non-null pointer.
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
    // Drains every pending connection, since one newConnection signal may stand for several.
    // Parenting to the server deletes any still-open socket along with it, and deleteLater frees
    // each socket once it is closed.
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void WebServer::onReadyRead(QTcpSocket *socket)
{
    // Once an answer is sent or scheduled, further bytes are read and thrown away so they do not
    // pile up in the socket's buffer.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // The head may arrive in pieces; what has come so far is kept in the "request" property
    // between calls.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit is checked only while no end of head has been seen; past kMaxRequestBytes (16
        // KiB) the client gets 431 instead of more buffering.
        if (request.size() > kMaxRequestBytes)
            send(socket, "GET", text(431, "request too large\n"));
        else
            socket->setProperty("request", request);
        return;
    }

    QByteArray method, target;
    // requestLine reports a refusal as 400 or 405; any other value lets the request through, with
    // method and target filled in.
    const int refusal = CommandParser::requestLine(request, method, target);
    if (refusal == 400) {
        send(socket, "GET", text(400, "bad request line\n"));
        return;
    }
    if (refusal == 405) {
        send(socket, "GET", text(405, "only GET and HEAD\n"));
        return;
    }
    // Only the head up to the blank line is searched for the Cookie header, so bytes after it
    // cannot supply one.
    const Response response = respond(target, headerValue(request.left(end), "Cookie"));
    // Only the path: the queries carry passwords.
    m_log.write(0, QStringLiteral("* web %1 %2 %3")
                       .arg(QString::fromLatin1(method), QUrl(QString::fromLatin1(target)).path())
                       .arg(response.status));
    // With a delay, "answered" is set at once so bytes arriving meanwhile are dropped. The timer
    // uses the socket as its context, so it never fires for a socket already deleted. method and
    // response are captured by value because this call's locals are gone by then.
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
    // Every answer states its Content-Length and Connection: close and forbids caching; the extra
    // lines, such as Location or Set-Cookie, come from the Response.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const QByteArray &line : response.headers)
        head += line + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    // A HEAD answer keeps the body's Content-Length but sends no body; disconnectFromHost closes
    // only after the pending bytes are written.
    socket->write(method == "HEAD" ? head : head + response.body);
    socket->disconnectFromHost();
}

WebServer::Response WebServer::respond(const QByteArray &target, const QByteArray &cookies)
{
    // Paths are matched exactly, case included, and never with their query; the query only feeds
    // the values read through value.
    const QUrl url(QString::fromLatin1(target), QUrl::TolerantMode);
    const QString path = url.path();
    const QUrlQuery query(url);
    // FullyDecoded turns percent escapes back into characters, so "p%40ss" compares as "p@ss".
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
        // An empty option means no picture is configured, and an unreadable file gives the same
        // 404.
        if (m_options.headerImageFile.isEmpty() || !file.open(QIODevice::ReadOnly))
            return text(404, "no header picture\n");
        const QByteArray data = file.readAll();
        return {200, pictureType(data), data, {}};
    }

    if (path == QLatin1String("/")) {
        // Only "/" with action=login goes to OnlineSystem::login; every other request for "/" gets
        // the plain start page.
        if (value("action") == QLatin1String("login")) {
            const OnlineSystem::Answer answer = m_online->login(url);
            return {answer.status, "text/html; charset=utf-8", answer.body, answer.headers};
        }
        return page(QStringLiteral("Porvalo"), QStringLiteral("The online system of the reference server."));
    }
    // This is tried before the fixed pages below, so any path OnlineSystem::page answers is served
    // by it; an empty optional falls through.
    if (const std::optional<OnlineSystem::Answer> answer = m_online->page(url, cookies))
        return {answer->status, "text/html; charset=utf-8", answer->body, answer->headers};
    if (path == QLatin1String("/pages/upgrade_data/index.asp"))
        return page(QStringLiteral("Upgrade your data limit"), QStringLiteral("Choose a larger data limit."));
    if (path == QLatin1String("/website/forgot-password"))
        return page(QStringLiteral("Forgotten your password?"), QStringLiteral("We will send you a new one."));
    if (path == QLatin1String("/website/pages/updates/downloadupdates.asp"))
        return page(QStringLiteral("Download the latest client"), QStringLiteral("Version ") + m_options.latestVersion);
    if (path == QLatin1String("/website/") || path == QLatin1String("/website"))
        return page(QStringLiteral("Porvalo"), QStringLiteral("Send files too large for e-mail."));
    // Any path not listed, including one that differs only in case, ends here.
    return text(404, "not found\n");
}
