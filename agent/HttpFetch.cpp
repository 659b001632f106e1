/*
 * Fetches one URL synchronously. It starts a QNetworkAccessManager GET and runs a local event loop
 * until the reply finishes or a single-shot deadline aborts it. It then turns the reply into a
 * Result holding either the body or an error text.
 */
#include "HttpFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

HttpFetch::HttpFetch(int timeoutMs)
    : m_timeoutMs(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs)
{
}

HttpFetch::Result HttpFetch::get(const QString &url) const
{
    Result result;
    const QUrl address(url, QUrl::StrictMode);
    // A bad address, or one with no scheme, is rejected before any network traffic.
    if (!address.isValid() || address.scheme().isEmpty()) {
        result.error = QStringLiteral("not a usable address: ") + url;
        return result;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    // The transfer time-out only notices silence; the timer below bounds the
    // whole exchange, so a server that answers a byte at a time cannot hold
    // the agent longer either.
    request.setTransferTimeout(m_timeoutMs);
    // Bypasses the cache so that each check sees the server's current answer.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = manager.get(request);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_timeoutMs);
    // The loop is entered only while the reply is still running.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The single-shot timer stops itself when it fires, so an inactive timer here means the
    // deadline aborted the reply.
    const bool timedOut = !deadline.isActive();
    deadline.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        result.error = timedOut ? QStringLiteral("no answer within %1 ms").arg(m_timeoutMs) : reply->errorString();
    } else if (status < 200 || status > 299) {
        result.error = QStringLiteral("HTTP status %1").arg(status);
    } else {
        result.ok = true;
        result.body = reply->readAll();
    }
    delete reply;
    return result;
}
