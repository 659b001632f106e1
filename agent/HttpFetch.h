#pragma once

#include <QByteArray>
#include <QString>

// A blocking GET of a short reply, for the update checks: it waits in a local
// event loop (user input held back, sockets and timers keep running) and
// gives up after the time-out however slowly the bytes trickle in.
class HttpFetch
{
public:
    static constexpr int kDefaultTimeoutMs = 10000;

    struct Result
    {
        bool ok = false;   // a 2xx answer arrived whole in time
        QByteArray body;   // empty unless ok
        QString error;     // for the log when not ok
    };

    explicit HttpFetch(int timeoutMs = kDefaultTimeoutMs);

    Result get(const QString &url) const;
    int timeoutMs() const { return m_timeoutMs; }

private:
    int m_timeoutMs;
};
