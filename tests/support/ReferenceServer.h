#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// The reference transfer server (porvalo-server) as a separate process for
// tests: on 127.0.0.1 with a port of its own choosing, a private storage
// directory, an accounts file written from the given accounts and a command
// log. The process is killed when this object goes.
//
//     ReferenceServer server;
//     ASSERT_TRUE(server.start()) << server.errorString();
//     qputenv("PORVALO_SERVER", server.hostPort().toUtf8());
//     qputenv("PORVALO_WEB", server.webRoot().toUtf8());
class ReferenceServer
{
public:
    struct Account
    {
        QString user;
        QString password;
        QString guid;
        qint64 dataLimit = 0;
    };

    // alice@example.test / "secret", 10 GiB.
    static Account defaultAccount();

    explicit ReferenceServer(const QList<Account> &accounts = {defaultAccount()}, const QStringList &extraArguments = {});
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer &) = delete;
    ReferenceServer &operator=(const ReferenceServer &) = delete;

    // Starts the server and waits (at most 10 s) until it listens.
    bool start();
    // Kills the server; storage and log stay.
    void stop();
    // Kills and starts again on the same storage and the same port; the
    // second form replaces the extra options (the test switches count per
    // process, e.g. --drop-after-bytes drops again after a restart).
    bool restart();
    bool restart(const QStringList &extraArguments);
    bool isRunning() const;
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    QString hostPort() const;
    // The web side (update check, header picture, pages), always served
    // beside the transfer port; webRoot() is what PORVALO_WEB takes.
    quint16 webPort() const { return m_webPort; }
    QString webRoot() const;
    QString storageDir() const;
    QString logPath() const;
    QString logText() const;

    // The manifest of a finished e-mail; empty while it is not finished.
    QJsonObject manifest(const QString &emailId) const;
    // Where a finished e-mail's file with this name is stored.
    QString finishedFilePath(const QString &emailId, const QString &name) const;

private:
    bool launch(quint16 port, quint16 webPort);

    QTemporaryDir m_root;
    QList<Account> m_accounts;
    QStringList m_extraArguments;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    quint16 m_webPort = 0;
    QString m_error;
};
