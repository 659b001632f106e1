#pragma once

#include <QString>

// Where the service lives. The built-in hosts are the production service; the
// environment variables PORVALO_SERVER (host:port of the transfer server),
// PORVALO_WEB and PORVALO_SHORTLINK (scheme://host[:port] of the secure web
// host and of the short-link host) point the client elsewhere, for development
// and for tests against the reference server.
struct ServiceEndpoints
{
    static constexpr const char *kTransferHost = "transfer.porvalo.net";
    static constexpr const char *kSecureWebHost = "secure.porvalo.net";
    static constexpr const char *kShortLinkHost = "get.porvalo.net";
    static constexpr const char *kWebDomain = "porvalo.net";

    QString serverHost;
    quint16 serverPort = 0;
    QString webRoot;        // scheme://host[:port], no trailing "/"
    QString shortLinkRoot;  // scheme://host[:port], no trailing "/"

    // The built-in endpoints with the environment's overrides applied.
    static ServiceEndpoints fromEnvironment(quint16 defaultPort);
};
