#pragma once

#include "AccountStore.h"
#include "AttachmentReceiver.h"
#include "MessageStore.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <optional>

class QTcpSocket;
class TransferServer;

// One client connection: the command lines, the body lines between BODY and
// FINB, and the raw data phase of each attachment. Every reply goes out with
// a single write, because the client takes each read as exactly one reply.
class ServerConnection : public QObject
{
    Q_OBJECT
public:
    ServerConnection(QTcpSocket *socket, int number, TransferServer &server);
    ~ServerConnection() override;

    int number() const { return m_number; }

    // Ends the connection at once, without a reply (another connection took
    // over its e-mail, or a test option asks for it).
    void abortConnection(const QString &reason);

private:
    enum class Phase { Commands, Body, Data };
    static constexpr qint64 kDataReadBufferSize = 64 * 1024;

    void onReadyRead();
    void onDisconnected();
    void processLines();
    void handleLine(const QByteArray &line);
    void handleCommand(const QString &command, const QString &argument, const QString &line);
    void handleDataOutcome(AttachmentReceiver::Outcome outcome);
    void onAttachmentCompleted(qint64 fileBytes);

    void login(const QString &argument);
    void startEmail(const QString &argument, bool resume);
    void newAttachment(const QString &name);
    void resumeAttachment(const QString &argument);
    bool beginData(const MessageStore::AttachmentPtr &attachment);
    void finishEmail();

    void reply(const QByteArray &text);
    void log(const QString &text);
    bool muteFrom(const QString &command);
    void releaseEmail();

    QTcpSocket *m_socket;
    const int m_number;
    TransferServer &m_server;
    AttachmentReceiver m_receiver;

    Phase m_phase = Phase::Commands;
    bool m_closed = false;
    bool m_muted = false;
    bool m_mayDrop = true;
    bool m_stalled = false;
    qint64 m_fileBytes = 0; // file bytes received on this connection
    QByteArray m_lineBuffer;

    std::optional<AccountStore::Account> m_account;
    MessageStore::EmailPtr m_email;
    MessageStore::AttachmentPtr m_attachment;
    MessageStore::Details m_details;
    QStringList m_bodyLines;
    qint64 m_bodyBytes = 0;
    int m_unknownInARow = 0;
};
