/*
 * Runs the client side of the line-based upload dialogue over a TcpSocket as a state machine kept
 * in m_lngClientStatus. ConnectToServer resets progress and connects. Each reply reaching
 * DataArrival is dispatched on that state: greeting, HELO, LOGN, then NEWM or RESM from SendEmail,
 * NEWA or RESA with file data for each attachment, SUBJ, an optional PASS, RECP per recipient,
 * body lines and FINM. File pieces and body lines are paced by the socket's send-complete, not by
 * replies. A reply timer treats a silent server as an aborted connection, and a second timer
 * reports the byte count while a file is sent.
 */
#include "ServerCommunicator.h"

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "CTimeout.h"
#include "MessageBoxService.h"
#include "TcpSocket.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstring>

namespace {

// Used to split the body into lines, to test for an empty body and to strip line breaks from a new
// attachment's ID.
const QString kCrLf = QStringLiteral("\r\n");

// The log gets the beginning of what arrived, never all of it: a server may
// send anything, and as much as it likes.
constexpr qsizetype kLoggedReplyChars = 200;

QString forLog(const QByteArray &data)
{
    QString text = QString::fromUtf8(data.left(kLoggedReplyChars));
    // The first 200 bytes are decoded, and the full size is appended when the data is longer; for
    // example, a 500-byte reply logs its start followed by "… (500 bytes)".
    if (data.size() > kLoggedReplyChars)
        text += QStringLiteral("… (%1 bytes)").arg(data.size());
    return text;
}

// The reply to FINM as the server gives it: the code, the bytes the account
// may still send, ", " and the number of finished e-mails.
const QRegularExpression kFinishReply(QStringLiteral("^\\d{3} +(\\d+(?:\\.\\d+)?) *, *(\\d+) *(?:\\r\\n)?$"));

// Only decides whether an unconfirmed FINM reply's first three characters are quoted in the error;
// otherwise "?" is shown.
const QRegularExpression kFinishCode(QStringLiteral("^\\d{3}"));

QString lastWord(const QString &reply)
{
    // Everything after the last space; with no space lastIndexOf gives -1, so the whole reply is
    // returned. For example, "210 ok abc" gives "abc", and any trailing line break stays attached.
    return reply.mid(reply.lastIndexOf(QLatin1Char(' ')) + 1);
}

// Logs "Start ServerCommunicator.X()" on entry and "Finished ..." on every way out.
class ProcedureLog
{
public:
    ProcedureLog(ApplicationLog &log, const char *procedure)
        : m_log(log)
        , m_procedure(QLatin1String(procedure))
    {
        m_log.AddDebugMessage(QStringLiteral("Start ServerCommunicator.%1()").arg(m_procedure));
    }
    // The destructor swallows exceptions from logging because it also runs while an exception
    // unwinds the procedure.
    ~ProcedureLog()
    {
        try {
            m_log.AddDebugMessage(QStringLiteral("Finished ServerCommunicator.%1()").arg(m_procedure));
        } catch (...) {
        }
    }

private:
    ApplicationLog &m_log;
    QString m_procedure;
};

} // namespace

ServerCommunicator::ServerCommunicator(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes,
                                       QObject *parent)
    : QObject(parent)
    , m_objSettings(settings)
    , m_objLog(log)
    , m_messageBoxes(messageBoxes)
    , m_objTimeOut(new CTimeout(this))
    , m_objBytesTransferredUpdate(new CTimeout(this))
{
    ProcedureLog trace(m_objLog, "Class_Initialize");
    m_objTimeOut->setTimeOutValue(kReplyTimeoutSeconds);
    // The progress timer is given 1 where the reply timer gets kReplyTimeoutSeconds, so
    // BytesTransferred is reported at that short interval while a file is sent.
    m_objBytesTransferredUpdate->setTimeOutValue(1);
    connect(m_objTimeOut, &CTimeout::TimeOut, this, &ServerCommunicator::m_objTimeOut_TimeOut);
    connect(m_objBytesTransferredUpdate, &CTimeout::TimeOut, this,
            &ServerCommunicator::m_objBytesTransferredUpdate_TimeOut);
    // Reserved up front for the largest piece readChunk copies into it.
    m_chunk.reserve(kChunkSize);
}

ServerCommunicator::~ServerCommunicator()
{
    // The shutdown steps are wrapped so that nothing escapes the destructor.
    try {
        ProcedureLog trace(m_objLog, "Class_Terminate");
        m_objTimeOut->StopTimer();
        m_objBytesTransferredUpdate->StopTimer();
        if (objServerSocket && !objServerSocket->isClosed()) {
            debug(QStringLiteral("ServerCommunicator.Class_Terminate(): close winsock connection"));
            objServerSocket->close();
        }
    } catch (...) {
    }
    // The socket is not deleted here, so its signals are cut to stop it from calling into a
    // destroyed object.
    if (objServerSocket)
        disconnect(objServerSocket, nullptr, this, nullptr);
}

void ServerCommunicator::setReplyTimeoutSeconds(qint32 seconds)
{
    m_objTimeOut->setTimeOutValue(seconds);
}

void ServerCommunicator::debug(const QString &message)
{
    m_objLog.AddDebugMessage(message);
}

void ServerCommunicator::SetSocket(TcpSocket *objSocket)
{
    // The old socket's signals are cut first, so replacing the socket never leaves two sockets
    // feeding these slots. With a null socket, sendLine and ConnectToServer do nothing.
    if (objServerSocket)
        disconnect(objServerSocket, nullptr, this, nullptr);
    objServerSocket = objSocket;
    if (!objSocket)
        return;
    connect(objSocket, &TcpSocket::dataArrival, this, &ServerCommunicator::DataArrival);
    connect(objSocket, &TcpSocket::sendComplete, this, &ServerCommunicator::SendComplete);
    connect(objSocket, &TcpSocket::closed, this, &ServerCommunicator::Socket_Close);
    connect(objSocket, &TcpSocket::errorOccurred, this, &ServerCommunicator::Socket_Error);
}

void ServerCommunicator::sendLine(const QString &line)
{
    // Each command goes out as UTF-8 with CRLF appended; without a socket it is dropped.
    if (objServerSocket)
        objServerSocket->send(line.toUtf8() + "\r\n");
}

void ServerCommunicator::ConnectToServer()
{
    ProcedureLog trace(m_objLog, "ConnectToServer");
    // All per-connection progress is reset, so a reconnect restarts the dialogue at the greeting
    // and the first attachment, recipient and body line.
    m_bolCancel = false;
    m_lngClientStatus = AwaitingGreeting;
    m_lngAttachmentIndex = 0;
    m_lngBodyLineIndex = 0;
    m_lngRecipientIndex = 0;
    m_dblTotalBytesTransferred = 0;
    // Drops any file and read block left from an earlier transfer.
    closeFile();
    if (!objServerSocket)
        return;
    debug(QStringLiteral("ServerCommunicator.ConnectToServer(): close winsock connection"));
    objServerSocket->close();
    objServerSocket->setLocalPort(0);
    // The reply timer starts before connecting, so a server that never greets ends in
    // m_objTimeOut_TimeOut.
    m_objTimeOut->StartTimer();
    objServerSocket->connectToHost(m_objSettings.getRemoteServerAddress(), m_objSettings.getRemoteServerPort());
}

void ServerCommunicator::DataArrival()
{
    ProcedureLog trace(m_objLog, "DataArrival");
    // A pending cancel swallows exactly one arrival and clears the flag.
    if (m_bolCancel) {
        m_bolCancel = false;
        return;
    }
    if (!objServerSocket)
        return;
    // One read is one reply: the server writes each reply in one piece.
    const QByteArray received = objServerSocket->readAll();
    debug(QStringLiteral("clientstatus=%1\t receiveddata: %2").arg(m_lngClientStatus).arg(forLog(received)));
    // While data flows, what arrives is ignored unread; no need to decode it.
    if (m_lngClientStatus == SendingFileData || m_lngClientStatus == SendingBodyLines)
        return;
    const QString data = QString::fromUtf8(received);

    // Such replies leave the state unchanged. While an attachment reply is awaited they reach
    // SendAttachmentData, which disconnects on any code other than 410, 420 and 430.
    if (data.startsWith(QLatin1Char('0')) && m_lngClientStatus != AwaitingAttachmentReply
        && !data.contains(QLatin1String("411")))
        return;

    // The reply's first three characters, or the whole reply when it is shorter.
    const QString code = data.left(3);
    switch (m_lngClientStatus) {
    // The greeting's content is not checked; any data not filtered out above counts as it.
    case AwaitingGreeting:
        m_objTimeOut->Reset();
        sendLine(QStringLiteral("HELO %1").arg(m_objSettings.getNumericVersion()));
        m_lngClientStatus = AwaitingHeloReply;
        break;
    // The HELO reply is likewise not checked before the login line is sent.
    case AwaitingHeloReply:
        m_objTimeOut->Reset();
        sendLine(QStringLiteral("LOGN %1, %2").arg(m_objSettings.getUsername(), m_objSettings.getPassword()));
        m_lngClientStatus = AwaitingLoginReply;
        break;
    // Only 210 logs in. The reply timer is stopped either way, so nothing times out while the next
    // e-mail is awaited.
    case AwaitingLoginReply:
        m_objTimeOut->StopTimer();
        if (code == QLatin1String("210")) {
            m_lngClientStatus = AwaitingEmailReply;
            emit ConnectedToServer(lastWord(data).trimmed());
        } else {
            m_lngClientStatus = AwaitingGreeting;
            emit ErrorOccured(QStringLiteral("Login information not correct. We are disconnected from server."));
        }
        break;
    // Reached after NEWM or RESM and after each FINA. A 320 reply ends the connection; any other
    // reply moves to the attachment at m_lngAttachmentIndex, or to SUBJ once all attachments are
    // sent.
    case AwaitingEmailReply:
        m_objTimeOut->StopTimer();
        if (code == QLatin1String("320")) {
            emit EmailIsTooLarge();
            Disconnect();
        } else {
            if (code == QLatin1String("310"))
                emit EmailReady(lastWord(data));
            StartSendingAttachment();
        }
        break;
    case AwaitingAttachmentReply:
        SendAttachmentData(data);
        break;
    case AwaitingFinishReply:
        m_objTimeOut->StopTimer();
        ProcessEmailFinished(data);
        break;
    // Any reply while closing, such as the answer to QUIT, stops both timers and returns to the
    // initial state.
    case Closing:
        m_objTimeOut->StopTimer();
        m_objBytesTransferredUpdate->StopTimer();
        m_lngClientStatus = AwaitingGreeting;
        break;
    // After SUBJ the password is sent first when the e-mail has one. Its reply then arrives as a
    // recipient reply and must start with 350 like one.
    case AwaitingSubjectReply:
        m_objTimeOut->Reset();
        m_lngClientStatus = AwaitingRecipientReply;
        if (m_objEmail && !m_objEmail->get_Password().isEmpty())
            sendLine(QStringLiteral("PASS ") + m_objEmail->get_Password());
        else
            SendNextRecipient(QString());
        break;
    case AwaitingRecipientReply:
        m_objTimeOut->Reset();
        SendNextRecipient(data);
        break;
    case AwaitingBodyReply:
        m_objTimeOut->Reset();
        SendBody(data);
        break;
    // Not reached: these states return before the reply is decoded.
    case SendingFileData:
    case SendingBodyLines:
        break;
    }
}

void ServerCommunicator::SendComplete()
{
    // The "0" passed here is ignored because the state is SendingFileData, so the next file piece
    // goes out. During body lines a finished send counts as a 360 reply, so the next line follows.
    if (m_lngClientStatus == SendingFileData)
        SendAttachmentData(QStringLiteral("0"));
    else if (m_lngClientStatus == SendingBodyLines)
        SendBody(QStringLiteral("360"));
}

void ServerCommunicator::SendEmail(const EmailPtr &objEmail)
{
    ProcedureLog trace(m_objLog, "SendEmail");
    if (m_bolCancel) {
        m_bolCancel = false;
        return;
    }
    m_objEmail = objEmail;
    m_lngAttachmentIndex = 0;
    m_lngBodyLineIndex = 0;
    m_lngRecipientIndex = 0;
    m_objTimeOut->StartTimer();
    if (!m_objEmail)
        return;
    // The state is not set here. The reply is handled as AwaitingEmailReply, which the login or
    // the previous FINM reply left in place. The fields are the ID, the total size and the source,
    // separated by ", ".
    const QString command = m_objEmail->get_CreatedOnServer() ? QStringLiteral("RESM ") : QStringLiteral("NEWM ");
    sendLine(command + m_objEmail->get_ID() + QStringLiteral(", ") + QString::number(m_objEmail->Size())
             + QStringLiteral(", ") + m_objEmail->get_EmailSource());
}

void ServerCommunicator::StartSendingAttachment()
{
    ProcedureLog trace(m_objLog, "StartSendingAttachment");
    if (m_bolCancel) {
        m_bolCancel = false;
        return;
    }
    if (!m_objEmail)
        return;
    m_objTimeOut->StartTimer();
    // The index moves on only after a file's last piece, so attachments go out one at a time in
    // list order.
    if (m_lngAttachmentIndex < m_objEmail->NumberOfAttachments()) {
        m_objAttachment = m_objEmail->get_attachments().at(m_lngAttachmentIndex);
        m_lngClientStatus = AwaitingAttachmentReply;
        if (m_objAttachment->FileSizeHasChanged()) {
            // Changed since it was queued: what the server holds no longer fits.
            Disconnect();
            return;
        }
        // An attachment that already got an ID from an earlier NEWA is resumed by ID; otherwise it
        // is announced by file name.
        if (!m_objAttachment->get_ID().isEmpty())
            sendLine(QStringLiteral("RESA ") + m_objAttachment->get_ID() + QStringLiteral(", 0"));
        else
            sendLine(QStringLiteral("NEWA ") + m_objAttachment->get_Filename() + QStringLiteral(", 0"));
    } else {
        // After the last attachment the subject follows; its reply arrives in
        // AwaitingSubjectReply.
        m_lngClientStatus = AwaitingSubjectReply;
        sendLine(QStringLiteral("SUBJ ") + m_objEmail->get_Subject());
    }
}

void ServerCommunicator::SendAttachmentData(const QString &reply)
{
    if (m_bolCancel) {
        m_bolCancel = false;
        return;
    }
    // The socket's send-complete continues a file; anything else is the
    // server's answer to NEWA/RESA.
    const bool nextPiece = m_lngClientStatus == SendingFileData;
    const QString code = nextPiece ? QString() : reply.left(3);
    // 420 is fatal: showFatal shows the message and then disconnects.
    if (code == QLatin1String("420")) {
        showFatal(QStringLiteral("Illegal e-mail size. Porvalo will now exit."));
        return;
    }
    const bool resumed = code == QLatin1String("430");
    if (!nextPiece && !resumed && code != QLatin1String("410")) {
        // Only 410, 430 and 420 answer an attachment; anything else leaves
        // nothing sensible to send, whatever file an earlier connection left open.
        debug(QStringLiteral("ServerCommunicator.SendAttachmentData(): unexpected reply ") + reply);
        Disconnect();
        return;
    }
    if (resumed || code == QLatin1String("410")) {
        if (!m_objAttachment) {
            Disconnect();
            return;
        }
        closeFile();
        // The file is reopened on every 410 or 430 answer, so its length is taken as it is now.
        m_file.setFileName(m_objAttachment->get_FilePath());
        // Unbuffered: the read block below is the only buffer.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            showFatal(QStringLiteral("Please restart Porvalo because an unrecoverable error has occured."));
            return;
        }
        m_fileLength = m_file.size();
        if (resumed) {
            // The byte count is read from character 26 on; text that is not a number gives 0,
            // which restarts the file from its first byte.
            const qint64 held = reply.mid(26).trimmed().toLongLong();
            // Positions are 1-based. For example, 1000 held bytes give position 1001, so the next
            // read starts at offset 1000.
            m_lngFilePosition = held + 1;
            m_dblTotalBytesTransferred += held;
        } else {
            // The identifier is written into the queue file and sent back in
            // RESA: one of any other form (a line break would add lines of
            // the server's choosing to the queue file) is not taken.
            const QString id = reply.mid(24).remove(kCrLf);
            if (id.isEmpty() || !EmailAttachment::isValidId(id)) {
                closeFile();
                debug(QStringLiteral("ServerCommunicator.SendAttachmentData(): attachment id refused: ")
                      + forLog(id.toUtf8()));
                Disconnect();
                return;
            }
            m_objAttachment->set_ID(id);
            // A new upload starts at position 1, which is offset 0.
            m_lngFilePosition = 1;
        }
        m_lngClientStatus = SendingFileData;
        m_objTimeOut->StartTimer();
        m_objBytesTransferredUpdate->StartTimer();
        emit StartAttachment(m_objAttachment);
    } else if (!m_file.isOpen()) {
        Disconnect();
        return;
    }

    m_objTimeOut->Reset();
    // 0 is the value left after a finished file, so it is treated as the start.
    if (m_lngFilePosition == 0)
        m_lngFilePosition = 1;

    // The bytes left, capped at kChunkSize. For example, a 10-byte file at position 1 gives 10,
    // and the position becomes 11 > 10, which finishes it. An empty file gives 0, so nothing is
    // read and it finishes at once.
    const qint64 length = qMin<qint64>(kChunkSize, m_fileLength + 1 - m_lngFilePosition);
    if (length > 0) {
        if (!readChunk(m_lngFilePosition - 1, length)) {
            showFatal(QStringLiteral("Please restart Porvalo because an unrecoverable error has occured."));
            return;
        }
        m_lngFilePosition += length;
        m_dblTotalBytesTransferred += length;
    }

    if (objServerSocket) {
        // The position equals length + 1 only right after a read from offset 0, so the zero block
        // precedes a file's first piece. A resumed file also gets it before its first piece.
        if (m_lngFilePosition == qMax<qint64>(length, 0) + 1 || resumed)
            objServerSocket->send(QByteArray(kZeroBlockSize, '\0'));
        if (length > 0)
            objServerSocket->send(m_chunk);
    }

    if (m_lngFilePosition > m_fileLength) {
        m_objBytesTransferredUpdate->StopTimer();
        m_objTimeOut->Reset();
        closeFile();
        // Once the file is finished the state leaves SendingFileData, so this last send-complete
        // does nothing. The server's reply to FINA then leads to the next attachment.
        m_lngClientStatus = AwaitingEmailReply;
        emit AttachmentFinished(m_objAttachment);
        m_lngFilePosition = 0;
        ++m_lngAttachmentIndex;
        if (objServerSocket)
            objServerSocket->send(QByteArrayLiteral("FINA\r\n"));
    }
}

void ServerCommunicator::SendNextRecipient(const QString &reply)
{
    ProcedureLog trace(m_objLog, "SendNextRecipient");
    m_lngClientStatus = AwaitingRecipientReply;
    if (!m_objEmail)
        return;
    const int recipients = m_objEmail->NumberOfRecipients();
    // With no recipients the reply to SUBJ or PASS is not checked, and the body follows.
    if (recipients == 0) {
        SendBody(QString());
        return;
    }
    // An empty reply marks the first call, which has nothing to check.
    if (!reply.isEmpty() && reply.left(3) != QLatin1String("350")) {
        showFatal(QStringLiteral("Illegal reply from server when adding recipient to e-mail. Porvalo will now exit."));
        return;
    }
    // Each 350 reply sends the next RECP; the reply to the last one leads on to the body.
    if (m_lngRecipientIndex < recipients) {
        sendLine(QStringLiteral("RECP ") + m_objEmail->get_Recipients().at(m_lngRecipientIndex));
        ++m_lngRecipientIndex;
    } else {
        SendBody(QString());
    }
}

bool ServerCommunicator::bodyIsEmpty() const
{
    // Only whitespace at the ends and CRLF pairs are dropped, so " \r\n " counts as empty but "a
    // b" does not.
    return m_objEmail->get_Body().trimmed().remove(kCrLf).isEmpty();
}

void ServerCommunicator::SendBody(const QString &reply)
{
    ProcedureLog trace(m_objLog, "SendBody");
    if (!m_objEmail)
        return;
    // An empty body skips BODY and FINB and finishes the e-mail with FINM at once.
    if (bodyIsEmpty()) {
        m_lngClientStatus = AwaitingFinishReply;
        sendLine(QStringLiteral("FINM"));
        return;
    }
    const QString code = reply.left(3);
    if (reply.isEmpty()) {
        sendLine(QStringLiteral("BODY"));
        m_lngClientStatus = AwaitingBodyReply;
    } else if (code == QLatin1String("360")) {
        const QStringList lines = m_objEmail->get_Body().split(kCrLf);
        if (m_lngBodyLineIndex < lines.size()) {
            m_lngClientStatus = SendingBodyLines;
            sendLine(lines.at(m_lngBodyLineIndex++));
        } else {
            m_lngClientStatus = AwaitingBodyReply;
            sendLine(QStringLiteral("FINB"));
        }
    } else if (code == QLatin1String("361")) {
        m_lngClientStatus = AwaitingFinishReply;
        sendLine(QStringLiteral("FINM"));
    } else {
        showFatal(QStringLiteral("Illegal reply from server when adding body to e-mail. Porvalo will now exit."));
    }
}

void ServerCommunicator::ProcessEmailFinished(const QString &reply)
{
    // Set first, so that a confirmed e-mail leaves the dialogue ready for the next NEWM or RESM.
    m_lngClientStatus = AwaitingEmailReply;
    // Only the answer of the protocol's form completes the e-mail. Anything else (the
    // server's own storage failure among them) would delete an e-mail the
    // server does not have: it stays queued and is resumed.
    const QRegularExpressionMatch match = kFinishReply.match(reply);
    bool secondOk = false;
    // For example, "200 1024.5, 3" gives 1024.5 and 3. A count too large for qint32 fails the
    // conversion and counts as not understood.
    const qint32 second = match.hasMatch() ? match.captured(2).toInt(&secondOk) : 0;
    if (!match.hasMatch() || !secondOk) {
        debug(QStringLiteral("ServerCommunicator.ProcessEmailFinished(): reply not understood: ") + forLog(reply.toUtf8()));
        // The dialogue restarts from the greeting on the next connection.
        m_lngClientStatus = AwaitingGreeting;
        emit ErrorOccured(QStringLiteral("The server did not confirm the e-mail (%1). Transfer will be automatically "
                                         "resumed when a connection is established.")
                              .arg(kFinishCode.match(reply).hasMatch() ? reply.left(3) : QStringLiteral("?")));
        return;
    }
    emit EmailFinished(match.captured(1).toDouble(), second);
}

void ServerCommunicator::m_objBytesTransferredUpdate_TimeOut()
{
    m_objLog.AddMessage(QStringLiteral("BytesTransferred(%1)").arg(m_dblTotalBytesTransferred));
    emit BytesTransferred(m_dblTotalBytesTransferred);
    // Runs pending events so that the progress can be shown while sending continues.
    QCoreApplication::processEvents();
}

void ServerCommunicator::m_objTimeOut_TimeOut()
{
    m_objLog.AddMessage(QStringLiteral("m_objTimeOut_TimeOut()"));
    // A late reply is handled like an aborted connection: the socket is closed and
    // DisconnectedFromServer is emitted.
    ProcessConnectionError(TcpSocket::ConnectionAborted);
}

void ServerCommunicator::Socket_Error(int number, const QString &)
{
    // Only the error number is acted on.
    ProcessConnectionError(number);
}

void ServerCommunicator::Socket_Close()
{
    debug(QStringLiteral("ServerCommunicator.Socket_Close(): socket has been closed."));
    // The connection is over: no reply can time out on it any more.
    m_objTimeOut->StopTimer();
    m_objBytesTransferredUpdate->StopTimer();
    // Also empties the read block, so a later file never reuses bytes from this one.
    closeFile();
    emit DisconnectedFromServer();
}

void ServerCommunicator::ProcessConnectionError(int number)
{
    m_objTimeOut->StopTimer();
    m_objBytesTransferredUpdate->StopTimer();
    closeFile();
    // Only ConnectionAborted, which timeouts also use, closes the socket and reports a disconnect.
    // Other errors report a message with the number and leave the socket as it is.
    if (number == TcpSocket::ConnectionAborted) {
        debug(QStringLiteral("ServerCommunicator.ProcessConnectionError(): close winsock connection"));
        if (objServerSocket)
            objServerSocket->close();
        emit DisconnectedFromServer();
    } else {
        emit ErrorOccured(QStringLiteral("Connection to server lost. Please check your internet connection and "
                                         "firewall settings.\r\nPort 443 should be open for Porvalo. Transfer will "
                                         "be automatically resumed when a connection is established.\r\n(wsk: %1)")
                              .arg(number));
    }
    // Either way the dialogue restarts from the greeting and the byte count restarts from zero.
    m_lngClientStatus = AwaitingGreeting;
    m_dblTotalBytesTransferred = 0;
}

void ServerCommunicator::CancelTransfer()
{
    ProcedureLog trace(m_objLog, "CancelTransfer");
    // The flag is cleared again before returning, so only handlers run during this call see it.
    // The state Closing then makes the next reply just stop the timers.
    m_bolCancel = true;
    closeFile();
    if (objServerSocket && objServerSocket->isConnected()) {
        debug(QStringLiteral("ServerCommunicator.CancelTransfer(): close winsock connection"));
        objServerSocket->close();
        emit DisconnectedFromServer();
    }
    m_objTimeOut->StopTimer();
    m_objBytesTransferredUpdate->StopTimer();
    m_lngClientStatus = Closing;
    m_bolCancel = false;
}

void ServerCommunicator::Disconnect()
{
    // The socket is not closed here: QUIT asks the server to end, and its reply or the socket's
    // close finishes the job. Without a connection only the state and the file are reset.
    m_lngClientStatus = Closing;
    closeFile();
    if (objServerSocket && objServerSocket->isConnected())
        sendLine(QStringLiteral("QUIT"));
}

void ServerCommunicator::showFatal(const QString &text)
{
    // The message is shown before disconnecting.
    m_messageBoxes.show(text, MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Critical,
                        QString::fromLatin1(kMessageBoxTitle));
    Disconnect();
}

void ServerCommunicator::closeFile()
{
    if (m_file.isOpen())
        m_file.close();
    // Emptying the block forces readChunk to read afresh from the next file opened.
    m_blockLength = 0;
}

// Puts `length` bytes of the file from `offset` (0-based) into m_chunk,
// from the read block when it holds them, else from a fresh block read at
// `offset`. False when the file cannot give them (read error, file shrunk).
bool ServerCommunicator::readChunk(qint64 offset, qint64 length)
{
    // The block is refilled only when the wanted range is not wholly inside it. For example, a
    // block read from offset 0 serves every chunk within its size, and the first chunk crossing
    // its end triggers a new read from that chunk's offset.
    if (offset < m_blockStart || offset + length > m_blockStart + m_blockLength) {
        m_blockLength = 0;
        if (!m_file.seek(offset))
            return false;
        m_readBlock.resize(kReadBlockSize);
        // A single read may return fewer bytes, so reading continues until the block is full or
        // the file ends.
        while (m_blockLength < kReadBlockSize) {
            const qint64 n = m_file.read(m_readBlock.data() + m_blockLength, kReadBlockSize - m_blockLength);
            if (n < 0) {
                m_blockLength = 0;
                return false;
            }
            if (n == 0)
                break;
            m_blockLength += n;
        }
        m_blockStart = offset;
        // Fewer bytes than requested means the file has shrunk since its length was taken.
        if (m_blockLength < length)
            return false;
    }
    // Copied out, not handed over as a view of the block: a socket may keep
    // the array it was given, and the block is refilled.
    m_chunk.resize(length);
    std::memcpy(m_chunk.data(), m_readBlock.constData() + (offset - m_blockStart), static_cast<size_t>(length));
    return true;
}
