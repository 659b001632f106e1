/*
 * Builds the service endpoints from the built-in hosts. PORVALO_SERVER can replace the transfer
 * host and, optionally, the port, and PORVALO_WEB and PORVALO_SHORTLINK can replace the two web
 * roots. A value that does not parse is ignored in favour of the built-in one.
 */
#include "ServiceEndpoints.h"

#include <QUrl>

namespace {

QString rootOverride(const char *variable, const QString &builtIn)
{
    QString value = qEnvironmentVariable(variable).trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    const QUrl url(value);
    // A value without a scheme or host falls back to the built-in root. For example,
    // "localhost:8080" parses with "localhost" as its scheme and an empty host.
    if (value.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return builtIn;
    return value;
}

} // namespace

ServiceEndpoints ServiceEndpoints::fromEnvironment(quint16 defaultPort)
{
    ServiceEndpoints endpoints;
    endpoints.serverHost = QString::fromLatin1(kTransferHost);
    endpoints.serverPort = defaultPort;

    const QString server = qEnvironmentVariable("PORVALO_SERVER").trimmed();
    if (!server.isEmpty()) {
        // A bare IPv6 address has colons of its own; only "[addr]:port" or
        // "host:port" carry a port.
        const QUrl parsed(QStringLiteral("tcp://") + server);
        if (parsed.isValid() && !parsed.host().isEmpty()) {
            endpoints.serverHost = parsed.host();
            // QUrl::port() is -1 when no port is given, so "example.org" keeps the default port,
            // and port 0 is ignored as well.
            if (parsed.port() > 0)
                endpoints.serverPort = static_cast<quint16>(parsed.port());
        }
    }

    endpoints.webRoot = rootOverride("PORVALO_WEB", QStringLiteral("https://") + QLatin1String(kSecureWebHost));
    endpoints.shortLinkRoot =
        rootOverride("PORVALO_SHORTLINK", QStringLiteral("http://") + QLatin1String(kShortLinkHost));
    return endpoints;
}
