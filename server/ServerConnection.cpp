/*
 * Drives one client connection through three phases: command lines, body lines between BODY and
 * FINB, and raw attachment data handed to the AttachmentReceiver. onReadyRead feeds bytes to
 * processLines, which splits them into lines for handleLine and handleCommand. NEWA or RESA
 * switches to the data phase, and the receiver's completed signal switches back. The claimed
 * e-mail, its current attachment, the details and the body lines live from NEWM/RESM until FINM, a
 * new LOGN or the connection's end, and releaseEmail clears them. Both the abort and the
 * disconnect path end in deleteLater, and m_closed silences every later reply.
 */
#include "ServerConnection.h"

#include "CommandParser.h"
#include "TransferServer.h"

#include <QFileInfo>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace {

// A client that sends this much without a line end is not speaking our
// protocol; stop buffering for it.
constexpr qsizetype kMaxLineLength = 1 << 20;
// Bounds on what one e-mail's details may take in memory.
constexpr qint64 kMaxBodyBytes = 16 << 20;
constexpr int kMaxRecipients = 1000;
// Unknown commands in a row before the connection is given up.
constexpr int kMaxUnknownInARow = 16;
// What the command log keeps of one line.
constexpr qsizetype kMaxLoggedLine = 512;

} // namespace

// The server is the QObject parent, so a connection lives until its own deleteLater or the
// server's destructor.
ServerConnection::ServerConnection(QTcpSocket *socket, int number, TransferServer &server)
    : QObject(&server)
    , m_socket(socket)
    , m_number(number)
    , m_server(server)
    , m_receiver(server.options().finaQuietMs, server.options().hashFiles)
{
    // Reparenting the socket makes it go when this connection is deleted.
    m_socket->setParent(this);
    // Lock-step protocol: every reply is awaited, so it must not sit in
    // Nagle's buffer.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &ServerConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServerConnection::onDisconnected);
    connect(&m_receiver, &AttachmentReceiver::completed, this, &ServerConnection::onAttachmentCompleted);
    // A receiver failure reported by signal ends the connection the same way as a Fault outcome
    // from receive.
    connect(&m_receiver, &AttachmentReceiver::failed, this, [this] { abortConnection(m_receiver.faultText()); });

    log(QStringLiteral("* connected from %1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort()));
    reply("220 Porvalo transfer server ready");
}

ServerConnection::~ServerConnection()
{
    // Gives back any e-mail claim, so the server's owner table no longer names this connection.
    releaseEmail();
}

void ServerConnection::abortConnection(const QString &reason)
{
    // Only the first abort acts; a second call, or one after QUIT, returns here.
    if (m_closed)
        return;
    m_closed = true;
    const bool inData = m_phase == Phase::Data;
    m_receiver.abandon();
    log(QStringLiteral("* aborted: ") + reason);
    // In the data phase the part file's size is logged, which is the offset a later RESA will be
    // answered with.
    if (inData && m_email && m_attachment) {
        log(QStringLiteral("* attachment %1 holds %2 bytes")
                .arg(m_attachment->id)
                .arg(QFileInfo(m_server.messages().partPath(*m_email, *m_attachment)).size()));
    }
    releaseEmail();
    // Our own abort needs no "connection lost" handling. It is a reset, as a
    // crashed or overloaded server would give, whatever is left unread.
    m_socket->disconnect(this);
    const int fd = static_cast<int>(m_socket->socketDescriptor());
    if (fd >= 0) {
        // SO_LINGER on with a zero timeout makes the close send a reset instead of an orderly
        // shutdown, discarding unsent data.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    m_socket->abort();
    // Deletion is deferred because this may be running inside one of the socket's or the
    // receiver's signals.
    deleteLater();
}

void ServerConnection::onDisconnected()
{
    // Not yet closed means the peer went away unasked; the else branch is the close that follows
    // QUIT.
    if (!m_closed) {
        m_closed = true;
        const bool inData = m_phase == Phase::Data;
        m_receiver.abandon();
        log(QStringLiteral("* connection lost%1").arg(inData ? QStringLiteral(" during file data") : QString()));
        if (inData && m_email && m_attachment) {
            log(QStringLiteral("* attachment %1 holds %2 bytes")
                    .arg(m_attachment->id)
                    .arg(QFileInfo(m_server.messages().partPath(*m_email, *m_attachment)).size()));
        }
    } else {
        m_receiver.abandon();
        log(QStringLiteral("* closed"));
    }
    releaseEmail();
    deleteLater();
}

void ServerConnection::onReadyRead()
{
    if (m_closed) {
        // After QUIT anything the client still sends is read and thrown away.
        m_socket->readAll();
        return;
    }
    // Once stalled nothing is read again; the 4096-byte buffer stays full and the kernel stops
    // accepting data.
    if (m_stalled)
        return;
    if (m_phase == Phase::Data) {
        const qint64 stallAfter = m_server.options().stallAfterBytes;
        // Counts every file byte on this connection, finished attachments plus the current one:
        // with stallAfter 100000, m_fileBytes 60000 and 40000 received, the stall starts, if the
        // process-wide slot is still free.
        if (stallAfter >= 0 && m_fileBytes + m_receiver.bytesReceived() >= stallAfter && m_server.takeStallSlot()) {
            // Stop reading for good: the socket's buffers fill up and the
            // client is held in the middle of its upload.
            m_stalled = true;
            m_socket->setReadBufferSize(4096);
            log(QStringLiteral("* stalled after %1 file bytes (test option)").arg(m_fileBytes + m_receiver.bytesReceived()));
            return;
        }
        // While a stall is still to come, data goes through the socket's small
        // buffer only, so that the stall starts close to its byte count.
        const bool stallPending = stallAfter >= 0 && !m_server.stallTaken();
        handleDataOutcome(m_receiver.receive(*m_socket, stallPending ? -1 : m_socket->socketDescriptor()));
        return;
    }
    // A muted connection swallows all command input.
    if (m_muted) {
        m_socket->readAll();
        return;
    }
    m_lineBuffer += m_socket->readAll();
    // An unterminated tail stays in m_lineBuffer until more bytes arrive.
    processLines();
}

void ServerConnection::processLines()
{
    // start marks how much of the buffer has been consumed; the consumed prefix is removed once,
    // after the loop.
    qsizetype start = 0;
    // The loop also stops at the line that enters the data phase, so the bytes after it are not
    // taken as lines.
    while (!m_closed && !m_muted && m_phase != Phase::Data) {
        const qsizetype end = m_lineBuffer.indexOf('\n', start);
        if (end < 0)
            break;
        // For "HELO\r\nLOGN a\r\nNE" two lines are handled and "NE" is kept.
        QByteArray line = m_lineBuffer.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        handleLine(line);
    }
    // After a close or mute the unread lines are dropped.
    if (m_closed || m_muted) {
        m_lineBuffer.clear();
        return;
    }
    m_lineBuffer.remove(0, start);
    if (m_phase == Phase::Data) {
        // The client waits for 410/430 before it sends data, but bytes that
        // came early belong to the file all the same.
        if (!m_lineBuffer.isEmpty()) {
            QByteArray early;
            early.swap(m_lineBuffer);
            // Swapping empties the line buffer before the bytes reach the receiver, so they are
            // never parsed as lines too.
            handleDataOutcome(m_receiver.receive(early));
        }
    } else if (m_lineBuffer.size() > kMaxLineLength) {
        abortConnection(QStringLiteral("line longer than %1 bytes").arg(kMaxLineLength));
    }
}

void ServerConnection::handleLine(const QByteArray &line)
{
    // Body lines are not checked; only a line in the command phase must look like text.
    if (m_phase == Phase::Commands && !CommandParser::looksLikeText(line)) {
        // Never parsed, never logged: the client is still sending a file we
        // took as finished. Ending the connection makes it resume, and 430
        // tells it where.
        abortConnection(QStringLiteral("%1 bytes of binary data where a command was expected").arg(line.size()));
        return;
    }
    const QString text = QString::fromUtf8(line);
    if (m_phase == Phase::Body) {
        if (text != QLatin1String("FINB")) {
            // The two extra bytes count the CRLF each line gets when joined: three 10-byte lines
            // give 36, the length of the joined body.
            m_bodyBytes += line.size() + 2;
            if (m_bodyBytes > kMaxBodyBytes) {
                abortConnection(QStringLiteral("body longer than %1 bytes").arg(kMaxBodyBytes));
                return;
            }
            m_bodyLines.append(text);
            return;
        }
        // With muteAfter set to FINB the connection goes silent here, before the body is stored.
        if (muteFrom(text))
            return;
        log(QStringLiteral("FINB (%1 body lines)").arg(m_bodyLines.size()));
        // No lines give a null body; otherwise the lines are joined with CRLF and end with one.
        m_details.body = m_bodyLines.isEmpty() ? QString() : m_bodyLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        m_bodyLines.clear();
        m_phase = Phase::Commands;
        reply("361 Body received");
        return;
    }

    const CommandParser::Command command = CommandParser::split(text);
    handleCommand(command.command, command.argument, text);
}

void ServerConnection::handleCommand(const QString &command, const QString &argument, const QString &line)
{
    // Lookup is case-sensitive, while muteFrom compares without case.
    static const QStringList kCommands = {
        QStringLiteral("HELO"), QStringLiteral("LOGN"), QStringLiteral("QUIT"), QStringLiteral("NEWM"),
        QStringLiteral("RESM"), QStringLiteral("NEWA"), QStringLiteral("RESA"), QStringLiteral("SUBJ"),
        QStringLiteral("PASS"), QStringLiteral("RECP"), QStringLiteral("BODY"), QStringLiteral("FINM"),
    };
    // Checked before the known-command test, so an unknown word can also start muting.
    if (muteFrom(command))
        return;
    if (!kCommands.contains(command)) {
        // Unknown lines are counted, not copied: they may be anything.
        log(QStringLiteral("? unknown command (%1 bytes)").arg(line.toUtf8().size()));
        reply("500 Unknown command");
        // Any known command resets the count at the next step; the sixteenth unknown one in a row
        // still gets its 500 before the abort.
        if (++m_unknownInARow >= kMaxUnknownInARow)
            abortConnection(QStringLiteral("%1 unknown commands in a row").arg(m_unknownInARow));
        return;
    }
    m_unknownInARow = 0;
    // The logged copy goes through CommandLog::masked and is cut to kMaxLoggedLine characters,
    // with its full length noted.
    const QString logged = CommandLog::masked(line);
    log(logged.size() > kMaxLoggedLine
            ? logged.left(kMaxLoggedLine) + QStringLiteral("… (%1 characters)").arg(logged.size())
            : logged);

    if (command == QLatin1String("HELO")) {
        reply("200 Hello");
        return;
    }
    if (command == QLatin1String("LOGN")) {
        login(argument);
        return;
    }
    if (command == QLatin1String("QUIT")) {
        // The reply has to go out before m_closed is set, since reply writes nothing once closed;
        // disconnectFromHost then closes after pending data and onDisconnected logs "closed".
        reply("221 Bye");
        m_closed = true;
        m_socket->disconnectFromHost();
        return;
    }
    // HELO, LOGN and QUIT work without an account; every other command needs one.
    if (!m_account) {
        reply("530 Not logged in");
        return;
    }
    if (command == QLatin1String("NEWM") || command == QLatin1String("RESM")) {
        startEmail(argument, command == QLatin1String("RESM"));
        return;
    }
    if (!m_email) {
        // 420 is the answer that makes the client stop after NEWA/RESA.
        const bool attachment = command == QLatin1String("NEWA") || command == QLatin1String("RESA");
        reply(attachment ? "420 No e-mail started" : "503 No e-mail started");
        return;
    }
    if (command == QLatin1String("NEWA")) {
        // The name is the argument up to its last separator.
        newAttachment(CommandParser::beforeLastSeparator(argument));
    } else if (command == QLatin1String("RESA")) {
        resumeAttachment(argument);
    } else if (command == QLatin1String("SUBJ")) {
        m_details.subject = argument;
        reply("200 Subject set");
    } else if (command == QLatin1String("PASS")) {
        m_details.password = argument;
        reply("350 Password set");
    } else if (command == QLatin1String("RECP")) {
        if (m_details.recipients.size() >= kMaxRecipients) {
            reply("552 Too many recipients");
            return;
        }
        m_details.recipients.append(argument);
        reply("350 Recipient added");
    } else if (command == QLatin1String("BODY")) {
        // A second BODY discards any earlier body lines.
        m_bodyLines.clear();
        m_bodyBytes = 0;
        m_phase = Phase::Body;
        reply("360 Send body");
    } else if (command == QLatin1String("FINM")) {
        finishEmail();
    }
}

void ServerConnection::login(const QString &argument)
{
    // Every LOGN first drops the e-mail and the account, so a refused re-login leaves the
    // connection logged out.
    releaseEmail();
    m_account.reset();
    QString user, password;
    CommandParser::login(argument, user, password);
    if (!m_server.options().refuseLogin)
        m_account = m_server.accounts().authenticate(user, password);
    if (!m_account) {
        reply("530 Login refused");
        return;
    }
    reply("210 Welcome " + m_account->guid.toUtf8());
}

void ServerConnection::startEmail(const QString &argument, bool resume)
{
    QString emailId, source;
    qint64 size = 0;
    if (!CommandParser::emailStart(argument, emailId, size, source) || !MessageStore::isAcceptableEmailId(emailId)) {
        reply("501 Syntax error");
        return;
    }
    // Room left under the limit: with a limit of 1000, 700 bytes stored and 400 declared, the
    // answer is 320.
    const qint64 remaining = m_account->dataLimit - m_server.messages().usage(m_account->user).bytes;
    if (m_server.options().answer320 || size > remaining) {
        reply("320 Email too large");
        return;
    }

    const QString owner = m_server.messages().ownerOf(emailId);
    if (!owner.isEmpty() && owner != m_account->user) {
        // Checked before the claim: a claim ends the connection that holds
        // the e-mail, and that must never be another account's.
        log(QStringLiteral("* e-mail %1 belongs to another account").arg(emailId));
        reply("553 E-mail belongs to another account");
        return;
    }
    // The previous e-mail is released before the new claim.
    releaseEmail();
    // Claiming may abort another connection of this account that holds the same id.
    m_server.claimEmail(emailId, this);
    QString error;
    m_email = m_server.messages().startEmail(emailId, m_account->user, size, source, resume, &error);
    if (!m_email) {
        log(QStringLiteral("* ") + error);
        // A failed start gives the claim back at once.
        m_server.releaseEmail(emailId, this);
        reply("451 Storage failure");
        return;
    }
    reply("310 Email ready " + m_email->serverGuid.toUtf8());
}

void ServerConnection::newAttachment(const QString &name)
{
    QString error;
    const MessageStore::AttachmentPtr attachment = m_server.messages().addAttachment(*m_email, name, &error);
    if (!attachment) {
        log(QStringLiteral("* ") + error);
        reply("420 Storage failure");
        return;
    }
    // On failure beginData has already sent 420.
    if (beginData(attachment))
        reply("410 Send attachment id: " + attachment->id.toUtf8());
}

void ServerConnection::resumeAttachment(const QString &argument)
{
    const QString attachmentId = CommandParser::beforeLastSeparator(argument);
    const MessageStore::AttachmentPtr attachment = m_server.messages().findAttachment(*m_email, attachmentId);
    if (!attachment) {
        // Not ours (any more): the client sends the whole file again under a
        // new id.
        const QString name = m_server.messages().knownAttachmentName(attachmentId, m_email->emailId);
        // The client then resends from the start under a new attachment.
        newAttachment(name.isEmpty() ? attachmentId : name);
        return;
    }
    // The bytes already on disk are the resume offset sent in 430.
    const qint64 held = QFileInfo(m_server.messages().partPath(*m_email, *attachment)).size();
    if (beginData(attachment))
        reply("430 Resume attachment at: " + QByteArray::number(held));
}

bool ServerConnection::beginData(const MessageStore::AttachmentPtr &attachment)
{
    QString error;
    if (!m_receiver.begin(attachment, m_server.messages().partPath(*m_email, *attachment), &error)) {
        log(QStringLiteral("* ") + error);
        reply("420 Storage failure");
        return false;
    }
    // The limit holds for the bytes actually stored, whatever NEWM declared.
    const qint64 remaining = m_account->dataLimit - m_server.messages().usage(m_account->user).bytes
                             - m_server.messages().bytesHeld(*m_email);
    m_receiver.setStoreLimit(std::max<qint64>(0, remaining));
    const qint64 dropAfter = m_server.options().dropAfterBytes;
    if (dropAfter >= 0 && m_mayDrop) {
        // The drop limit counts only this attachment's bytes: dropAfter 5000 with 3000 already
        // received leaves 2000. The callback spends a server drop slot; when none is left, later
        // attachments on this connection are not armed.
        m_receiver.setDropLimit(std::max<qint64>(0, dropAfter - m_fileBytes), [this] {
            if (m_server.takeDropSlot())
                return true;
            m_mayDrop = false;
            return false;
        });
    } else {
        m_receiver.setDropLimit(-1, {});
    }
    m_attachment = attachment;
    m_phase = Phase::Data;
    // A small socket buffer leaves the file data in the kernel, from where
    // the receiver reads it straight into its own block.
    m_socket->setReadBufferSize(kDataReadBufferSize);
    return true;
}

void ServerConnection::handleDataOutcome(AttachmentReceiver::Outcome outcome)
{
    switch (outcome) {
    case AttachmentReceiver::Outcome::Continue:
        // Continue means more data is awaited; both other outcomes end the connection.
        break;
    case AttachmentReceiver::Outcome::DropLimit:
        abortConnection(QStringLiteral("dropped on purpose after %1 file bytes on this connection")
                            .arg(m_fileBytes + m_receiver.bytesReceived()));
        break;
    case AttachmentReceiver::Outcome::Fault:
        abortConnection(m_receiver.faultText());
        break;
    }
}

void ServerConnection::onAttachmentCompleted(qint64 fileBytes)
{
    // m_fileBytes adds up across attachments for the stall and drop thresholds.
    m_fileBytes += fileBytes;
    m_phase = Phase::Commands;
    // Zero removes the cap, so command lines are read whole again.
    m_socket->setReadBufferSize(0);
    QString error;
    // A failed state save is only logged; the attachment is still answered as complete.
    if (!m_server.messages().saveState(*m_email, &error))
        log(QStringLiteral("* ") + error);
    if (muteFrom(QStringLiteral("FINA")))
        return;
    log(QStringLiteral("FINA (%1 bytes received, %2 held)").arg(fileBytes).arg(m_attachment->size));
    m_attachment.reset();
    reply("300 Attachment complete");
}

void ServerConnection::finishEmail()
{
    qint64 total = 0;
    // Only complete attachments count towards the stored total.
    for (const MessageStore::AttachmentPtr &attachment : m_email->attachments) {
        if (attachment->complete)
            total += attachment->size;
    }
    // Two connections of one account may each have stayed within the limit.
    if (total > m_account->dataLimit - m_server.messages().usage(m_account->user).bytes) {
        log(QStringLiteral("* e-mail %1 holds %2 bytes, above the account's data limit").arg(m_email->emailId).arg(total));
        reply("552 Data limit exceeded");
        return;
    }
    QString error;
    if (!m_server.messages().finish(*m_email, m_details, &error)) {
        log(QStringLiteral("* ") + error);
        reply("451 Storage failure");
        return;
    }
    log(QStringLiteral("* e-mail %1 finished (%2 bytes)").arg(m_email->emailId).arg(total));
    releaseEmail();
    // Usage is read after finish, so the 250 reply gives the room left (never below 0) and the
    // e-mail count including this one.
    const MessageStore::Usage usage = m_server.messages().usage(m_account->user);
    const qint64 remaining = std::max<qint64>(0, m_account->dataLimit - usage.bytes);
    reply("250 " + QByteArray::number(remaining) + ", " + QByteArray::number(usage.emails));
}

void ServerConnection::reply(const QByteArray &text)
{
    // A closed or muted connection sends nothing.
    if (m_closed || m_muted)
        return;
    // One write per reply: the client takes each read as one whole reply.
    m_socket->write(text + "\r\n");
}

void ServerConnection::log(const QString &text)
{
    m_server.log().write(m_number, text);
}

bool ServerConnection::muteFrom(const QString &command)
{
    const QString &muteAfter = m_server.options().muteAfter;
    // Matching is case-insensitive; once set, m_muted stays on for the rest of the connection.
    if (muteAfter.isEmpty() || command.compare(muteAfter, Qt::CaseInsensitive) != 0)
        return false;
    m_muted = true;
    log(command + QStringLiteral(" (muted: no replies from here on)"));
    return true;
}

void ServerConnection::releaseEmail()
{
    // The server drops the claim only if this connection holds it; the account stays logged in.
    if (m_email)
        m_server.releaseEmail(m_email->emailId, this);
    m_email.reset();
    m_attachment.reset();
    m_details = MessageStore::Details();
    m_bodyLines.clear();
    m_bodyBytes = 0;
}
