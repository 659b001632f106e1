#include "CommandChannel.h"

#include "LocalEndpoint.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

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
    delete m_lock;
}

bool CommandChannel::claim()
{
    if (m_owner)
        return true;
    if (!m_lock->tryLock(0))
        return false;
    const QString path = LocalEndpoint::pathFor(m_title);
    // Holding the lock means any endpoint file left there belongs to a dead owner.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            quint32 magic = 0;
            QString topic, item, text;
            in >> magic >> topic >> item >> text;
            if (!in.commitTransaction())
                return; // wait for the rest
            if (magic != kMagic) {
                socket->abort();
                return;
            }
            socket->write(&kAcknowledgement, 1);
            socket->flush();
            emit poked(topic, item, text);
        });
    }
}

bool CommandChannel::poke(const QString &title, const QString &topic, const QString &item, const QString &text,
                          int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The owner may be starting up: keep knocking until the deadline.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(LocalEndpoint::pathFor(title));
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            QByteArray message;
            QDataStream out(&message, QIODevice::WriteOnly);
            out << kMagic << topic << item << text;
            socket.write(message);
            socket.flush();
            while (socket.bytesAvailable() < 1 && !deadline.hasExpired())
                socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
            return socket.read(1) == QByteArray(1, kAcknowledgement);
        }
        QDeadlineTimer pause(50);
        while (!pause.hasExpired() && !deadline.hasExpired())
            QThread::msleep(10);
    }
    return false;
}
