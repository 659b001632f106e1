#pragma once

#include <QHostAddress>
#include <QString>

// What the command line decides. The switches below the first block exist for
// tests and benchmarks; their defaults give a well-behaved server.
struct ServerOptions
{
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 listenPort = 0;
    QString storageDir;
    QString accountsFile;
    QString logFile;

    qint64 dropAfterBytes = -1; // -1: never drop a connection on purpose
    int dropCount = 1;
    qint64 stallAfterBytes = -1; // -1: always read; else stop reading once, after N file bytes
    QString muteAfter;          // empty: always answer
    bool refuseLogin = false;
    bool answer320 = false;
    int finaQuietMs = 50;
    bool hashFiles = true;

    // The web side (update check, header picture, pages); off without --web-listen.
    bool webEnabled = false;
    QHostAddress webAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 webPort = 0;
    QString latestVersion = QStringLiteral("0.2.0"); // the client's own: no update offered
    QString headerReply;                             // empty: the account has no reseller picture
    QString headerImageFile;                         // served as /images/reseller_header.jpg
    int webDelayMs = 0;                              // test: wait this long before every web answer
};
