#include "QtTcpSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTcpSocket>

#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Large enough that a syscall carries many pieces, small enough to keep the
// data close to the cache and the memory flat.
constexpr qsizetype kFlushThreshold = 256 * 1024;
// One pass of the event loop delivers at most this many send-completes, so
// that window events and timers keep their turn during an upload.
constexpr int kBatchCompletes = 2048;
constexpr qint64 kBatchNanoseconds = 4'000'000;
// Reading the clock costs about as much as a piece; look every so often.
constexpr int kCompletesPerClockCheck = 64;

} // namespace

QtTcpSocket::QtTcpSocket(QObject *parent)
    : TcpSocket(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocket::dataArrival);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            onKernelDrained();
    });
    connect(m_socket, &QTcpSocket::connected, this, &QtTcpSocket::watchConnection);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        const bool reported = std::exchange(m_resetReported, false);
        releaseWatch();
        if (!m_closingLocally && !reported)
            emit closed();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, &QtTcpSocket::onError);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

QtTcpSocket::~QtTcpSocket()
{
    m_closingLocally = true;
    m_socket->abort();
    releaseWatch();
}

void QtTcpSocket::watchConnection()
{
    releaseWatch();
    // Qt reads a reset as the peer's close and closes its descriptor at once.
    // A second reference keeps the connection's state readable until the
    // close has been told apart from a reset.
    const int fd = static_cast<int>(m_socket->socketDescriptor());
    if (fd >= 0)
        m_watchFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void QtTcpSocket::releaseWatch()
{
    if (m_watchFd >= 0)
        ::close(m_watchFd);
    m_watchFd = -1;
}

bool QtTcpSocket::peerReset() const
{
    if (m_watchFd < 0)
        return false;
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(m_watchFd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending == ECONNRESET)
        return true;
    // A peer's orderly close leaves our side half open (CLOSE_WAIT) while the
    // second reference lives; a reset tears the connection down (CLOSE).
    tcp_info info{};
    length = sizeof info;
    if (::getsockopt(m_watchFd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

int QtTcpSocket::errorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return TimedOut;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::RemoteHostClosedError:
        return ConnectionReset;
    default:
        return ConnectionAborted;
    }
}

void QtTcpSocket::onError(QAbstractSocket::SocketError error)
{
    if (m_closingLocally)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // Qt says the same for a close and for a reset; only the reset is an
        // error, and the close event that follows it is not delivered.
        if (!peerReset())
            return;
        m_resetReported = true;
        emit errorOccurred(ConnectionReset, QStringLiteral("Connection reset by peer"));
        return;
    }
    emit errorOccurred(errorNumber(error), m_socket->errorString());
}

void QtTcpSocket::connectToHost(const QString &host, quint16 port)
{
    releaseWatch();
    m_resetReported = false;
    m_out.clear();
    m_pendingCompletes = 0;
    m_waitingForKernel = false;
    m_closingLocally = false;
    m_socket->connectToHost(host, port);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void QtTcpSocket::close()
{
    m_closingLocally = true;
    m_out.clear();
    m_pendingCompletes = 0;
    m_waitingForKernel = false;
    m_socket->abort();
    releaseWatch();
}

void QtTcpSocket::setLocalPort(quint16)
{
    // The system picks the local port of every outgoing connection.
}

bool QtTcpSocket::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool QtTcpSocket::isClosed() const
{
    return m_socket->state() == QAbstractSocket::UnconnectedState;
}

QByteArray QtTcpSocket::readAll()
{
    return m_socket->readAll();
}

void QtTcpSocket::send(const QByteArray &data)
{
    if (!isConnected())
        return; // send errors are reported by the error event, not here
    m_out.append(data.constData(), data.size());
    ++m_pendingCompletes;
    // A command line goes out at once (the protocol is lock-step); pieces sent
    // from within a batch wait until the buffer is worth a syscall.
    if (!m_delivering || m_out.size() >= kFlushThreshold)
        flush();
    scheduleDelivery();
}

void QtTcpSocket::flush()
{
    if (m_out.isEmpty() || m_waitingForKernel)
        return;
    const int fd = static_cast<int>(m_socket->socketDescriptor());
    qsizetype written = 0;
    while (written < m_out.size()) {
        const ssize_t n = ::send(fd, m_out.constData() + written, static_cast<size_t>(m_out.size() - written),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A broken connection: the read side reports it as an error or a close.
        m_out.clear();
        return;
    }
    if (written == m_out.size()) {
        m_out.resize(0); // keeps the capacity for the next batch
        return;
    }
    // The kernel is full: Qt's write notifier takes the rest, and the
    // send-completes wait until it has drained.
    m_socket->write(m_out.constData() + written, m_out.size() - written);
    m_out.clear();
    m_waitingForKernel = true;
}

void QtTcpSocket::onKernelDrained()
{
    if (!m_waitingForKernel)
        return;
    m_waitingForKernel = false;
    flush();
    scheduleDelivery();
}

void QtTcpSocket::scheduleDelivery()
{
    if (m_deliveryPosted || m_delivering || m_waitingForKernel || m_pendingCompletes == 0)
        return;
    m_deliveryPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kDeliverEvent));
}

bool QtTcpSocket::event(QEvent *event)
{
    if (event->type() != kDeliverEvent)
        return TcpSocket::event(event);
    m_deliveryPosted = false;
    deliverSendCompletes();
    return true;
}

void QtTcpSocket::deliverSendCompletes()
{
    QElapsedTimer batch;
    batch.start();
    int budget = kBatchCompletes;
    m_delivering = true;
    while (m_pendingCompletes > 0 && !m_waitingForKernel && isConnected()) {
        --m_pendingCompletes;
        emit sendComplete();
        if (--budget == 0 || (budget % kCompletesPerClockCheck == 0 && batch.nsecsElapsed() > kBatchNanoseconds))
            break;
    }
    m_delivering = false;
    flush();
    scheduleDelivery();
}
