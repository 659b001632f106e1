#pragma once

#include "Email.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class AppSettings;
class ApplicationLog;
class CTimeout;
class MessageBoxService;
class TcpSocket;

// The client side of the transfer protocol: connects, logs in, uploads one
// e-mail at a time when told to, and reports every outcome as a signal. The
// protocol is lock-step (one command, one reply) except for file data and body
// lines, which go out one piece per send-complete event of the socket.
// Everything runs on the user-interface thread; a handler that lets pending
// events run may see another socket or timer event inside it, which is what
// the cancel flag is for.
class ServerCommunicator : public QObject
{
    Q_OBJECT
public:
    // The states of the conversation; the numbers are what the log shows.
    enum ClientStatus : qint32 {
        AwaitingGreeting = 0,
        AwaitingLoginReply = 1,
        AwaitingEmailReply = 2,
        AwaitingAttachmentReply = 3,
        AwaitingFinishReply = 4,
        Closing = 5,
        AwaitingSubjectReply = 6,
        SendingFileData = 7,
        AwaitingHeloReply = 8,
        AwaitingRecipientReply = 9,
        AwaitingBodyReply = 10,
        SendingBodyLines = 11,
    };

    static constexpr int kChunkSize = 1460;
    // The file is read in blocks of this size and sent from memory piece by
    // piece: a read per piece would cost more than sending it.
    static constexpr qint64 kReadBlockSize = 256 * 1024;
    static constexpr int kZeroBlockSize = 1024;
    static constexpr int kReplyTimeoutSeconds = 20;
    static constexpr const char *kMessageBoxTitle = "Kestrun";

    ServerCommunicator(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes,
                       QObject *parent = nullptr);
    ~ServerCommunicator() override;

    void SetSocket(TcpSocket *objSocket);
    void ConnectToServer();
    void SendEmail(const EmailPtr &objEmail);
    void CancelTransfer();
    void Disconnect();

    // For tests: the reply timeout in seconds (20 unless changed).
    void setReplyTimeoutSeconds(qint32 seconds);
    ClientStatus clientStatus() const { return m_lngClientStatus; }
    qint64 totalBytesTransferred() const { return m_dblTotalBytesTransferred; }
    bool attachmentFileOpen() const { return m_file.isOpen(); }

signals:
    void ConnectedToServer(const QString &strAccountGUID);
    void DisconnectedFromServer();
    void EmailReady(const QString &strGUID);
    void EmailIsTooLarge();
    void EmailFinished(double lngBytesRemainingToSend, qint32 secondValue);
    void StartAttachment(const EmailAttachmentPtr &objAttachment);
    void AttachmentFinished(const EmailAttachmentPtr &objAttachment);
    void ErrorOccured(const QString &strError);
    void BytesTransferred(qint64 lngTotalBytes);

private:
    void DataArrival();
    void SendComplete();
    void Socket_Close();
    void Socket_Error(int number, const QString &description);
    void m_objTimeOut_TimeOut();
    void m_objBytesTransferredUpdate_TimeOut();

    void StartSendingAttachment();
    void SendAttachmentData(const QString &reply);
    void SendNextRecipient(const QString &reply);
    void SendBody(const QString &reply);
    void ProcessEmailFinished(const QString &reply);
    void ProcessConnectionError(int number);

    void sendLine(const QString &line);
    void showFatal(const QString &text);
    bool bodyIsEmpty() const;
    void debug(const QString &message);
    void closeFile();
    bool readChunk(qint64 offset, qint64 length);

    AppSettings &m_objSettings;
    ApplicationLog &m_objLog;
    MessageBoxService &m_messageBoxes;
    QPointer<TcpSocket> objServerSocket;
    CTimeout *m_objTimeOut;
    CTimeout *m_objBytesTransferredUpdate;

    ClientStatus m_lngClientStatus = AwaitingGreeting;
    EmailPtr m_objEmail;
    EmailAttachmentPtr m_objAttachment;
    qint32 m_lngAttachmentIndex = 0;
    qint32 m_lngBodyLineIndex = 0;
    qint32 m_lngRecipientIndex = 0;
    qint64 m_lngFilePosition = 0;     // 1-based position of the next byte to send; 0 when no file is open
    QFile m_file;
    qint64 m_fileLength = 0;
    QByteArray m_chunk;
    QByteArray m_readBlock;   // file bytes from m_blockStart (0-based), m_blockLength of them valid
    qint64 m_blockStart = 0;
    qint64 m_blockLength = 0;
    qint64 m_dblTotalBytesTransferred = 0;
    bool m_bolCancel = false;
};
