/*
 * Lets one program own a per-user local endpoint named after a title, and other programs send it
 * messages of three texts. claim() takes a lock file before listening; each connection collects
 * bytes until decode() reports a whole message, then answers one acknowledgement byte and emits
 * poked. poke() is the sending side: it retries connecting until its deadline, writes encode()'s
 * bytes and waits for that byte. encode() and decode() share one wire form: a big-endian magic,
 * then per text a 32-bit byte length and big-endian UTF-16 units, or 0xFFFFFFFF for a null text.
 */
#include "CommandChannel.h"

#include "LocalEndpoint.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QVariant>

namespace {

constexpr quint32 kMagic = 0x50564C31; // "PVL1"
constexpr char kAcknowledgement = 'A';

} // namespace

CommandChannel::CommandChannel(const QString &title, QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_lock(new QLockFile(LocalEndpoint::pathFor(title) + QStringLiteral(".lock")))
{
    // A lock whose owner died is taken over at once, however young it is.
    m_lock->setStaleLockTime(0);
}

CommandChannel::~CommandChannel()
{
    if (m_server)
        m_server->close();
    // m_server is a child of this object and goes with it; the lock is owned here, and destroying
    // a QLockFile releases a lock it holds.
    delete m_lock;
}

bool CommandChannel::claim()
{
    if (m_owner)
        return true;
    // A timeout of 0 never waits: a live holder makes this a second instance at once.
    if (!m_lock->tryLock(0))
        return false;
    const QString path = LocalEndpoint::pathFor(m_title);
    // Holding the lock means any endpoint file left there belongs to a dead owner.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On failure the lock is given back so a later claim() or another program can try; m_owner
    // stays false.
    if (!m_server->listen(path)) {
        m_lock->unlock();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CommandChannel::acceptConnection);
    m_owner = true;
    return true;
}

void CommandChannel::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A message may arrive over several readyRead signals, so the bytes read so far are kept
        // on the socket as its "received" property.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // What a message may take in all; more is not a message of ours.
            constexpr qint64 kMaxMessage = 4 + 3 * (4 + qint64(kMaxTextBytes));
            QByteArray buffer = socket->property("received").toByteArray();
            // Asks for at most one byte past the limit, so an oversize stream shows up without
            // buffering more; with 100 bytes held it asks for 49069.
            buffer += socket->read(kMaxMessage + 1 - buffer.size());
            Message message;
            switch (decode(buffer, message)) {
            case Decoded::Incomplete:
                if (buffer.size() <= kMaxMessage) {
                    socket->setProperty("received", buffer);
                    return; // wait for the rest
                }
                // Still incomplete yet already over the limit: no valid message can follow.
                socket->abort();
                return;
            case Decoded::Invalid:
                socket->abort();
                return;
            case Decoded::Complete:
                break;
            }
            socket->setProperty("received", QByteArray());
            socket->write(&kAcknowledgement, 1);
            socket->flush();
            emit poked(message.topic, message.item, message.text);
        });
    }
}

QByteArray CommandChannel::encode(const Message &message)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kMagic << message.topic << message.item << message.text;
    return bytes;
}

CommandChannel::Decoded CommandChannel::decode(const QByteArray &bytes, Message &message)
{
    qsizetype position = 0;
    // Big-endian, as QDataStream writes by default; false without moving position when fewer than
    // 4 bytes remain.
    auto readNumber = [&](quint32 &value) {
        if (bytes.size() - position < 4)
            return false;
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + position);
        value = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        position += 4;
        return true;
    };
    quint32 magic = 0;
    if (!readNumber(magic))
        return Decoded::Incomplete;
    if (magic != kMagic)
        return Decoded::Invalid;
    for (QString *text : {&message.topic, &message.item, &message.text}) {
        quint32 length = 0;
        if (!readNumber(length))
            return Decoded::Incomplete;
        if (length == 0xFFFFFFFFu) { // a null text
            *text = QString();
            continue;
        }
        // Checked before waiting for the text's bytes, so an announced huge or odd length fails at
        // once instead of leaving the connection waiting.
        if (length % 2 != 0 || length > kMaxTextBytes)
            return Decoded::Invalid;
        if (bytes.size() - position < qsizetype(length))
            return Decoded::Incomplete;
        // Length 6 gives 3 characters, each built from a high byte then a low byte.
        QString value(qsizetype(length / 2), Qt::Uninitialized);
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + position);
        for (quint32 i = 0; i < length / 2; ++i)
            value[i] = QChar(char16_t((p[2 * i] << 8) | p[2 * i + 1]));
        *text = value;
        position += length;
    }
    // Any byte after the third text is Invalid, so a sender must not put a second message on a
    // connection before the first is acknowledged.
    return position == bytes.size() ? Decoded::Complete : Decoded::Invalid;
}

bool CommandChannel::poke(const QString &title, const QString &topic, const QString &item, const QString &text,
                          int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The owner may be starting up: keep knocking until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(LocalEndpoint::pathFor(title));
        // The wait is never below 1 ms, so it is never handed 0 or a negative value.
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(encode({topic, item, text}));
            socket.flush();
            while (socket.bytesAvailable() < 1 && !deadline.hasExpired())
                socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
            // Once connected there is no retry: a missing or wrong byte gives false even with time
            // left.
            return socket.read(1) == QByteArray(1, kAcknowledgement);
        }
        // 50 ms between attempts, cut short by the overall deadline, slept in 10 ms steps.
        QDeadlineTimer pause(50);
        while (!pause.hasExpired() && !deadline.hasExpired())
            QThread::msleep(10);
    }
    return false;
}
