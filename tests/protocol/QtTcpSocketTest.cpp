// The socket layer against a real peer on 127.0.0.1 that reads, stalls, closes or resets.
#include "EventLoop.h"
#include "QtTcpSocket.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/socket.h>

namespace {

struct PeerEnd {
    const char *name;
    bool reset;              // SO_LINGER 0: the peer's close is a reset
    bool weSentFirst;        // a line of ours reached the peer before it ended
};

class QtTcpSocketPeerEnd : public ::testing::TestWithParam<PeerEnd>
{
};

} // namespace

TEST_P(QtTcpSocketPeerEnd, AResetIsError10054AndACloseIsTheCloseEvent)
{
    const PeerEnd &c = GetParam();
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QtTcpSocket socket;
    int closes = 0;
    QList<int> errors;
    QObject::connect(&socket, &TcpSocket::closed, [&] { ++closes; });
    QObject::connect(&socket, &TcpSocket::errorOccurred, [&](int number, const QString &) { errors << number; });

    socket.connectToHost(QStringLiteral("127.0.0.1"), listener.serverPort());
    ASSERT_TRUE(runUntil([&] { return listener.hasPendingConnections() && socket.isConnected(); }, 5000));
    QTcpSocket *peer = listener.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    if (c.weSentFirst) {
        socket.send("RECP bob@example.test\r\n");
        ASSERT_TRUE(runUntil([&] { return peer->bytesAvailable() > 0 || peer->waitForReadyRead(10); }, 5000));
    }
    if (c.reset) {
        const linger now{1, 0};
        ASSERT_EQ(::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
        peer->abort();
    } else {
        peer->disconnectFromHost();
    }

    ASSERT_TRUE(runUntil([&] { return closes + errors.size() > 0; }, 5000));
    runUntil([] { return false; }, 100); // nothing else may follow
    if (c.reset) {
        EXPECT_EQ(errors, QList<int>{TcpSocket::ConnectionReset});
        EXPECT_EQ(closes, 0);
    } else {
        EXPECT_TRUE(errors.isEmpty()) << errors.value(0);
        EXPECT_EQ(closes, 1);
    }
    EXPECT_TRUE(socket.isClosed());
    delete peer;
}

INSTANTIATE_TEST_SUITE_P(Cases, QtTcpSocketPeerEnd,
                         ::testing::Values(PeerEnd{"OrderlyClose", false, false},
                                           PeerEnd{"OrderlyCloseAfterALine", false, true},
                                           PeerEnd{"Reset", true, false},
                                           PeerEnd{"ResetAfterALine", true, true}),
                         [](const ::testing::TestParamInfo<PeerEnd> &info) { return std::string(info.param.name); });

namespace {

// Bytes that differ with their position, so a lost, doubled or misplaced
// piece shows.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4093) & 0xff);
    return bytes;
}

// The socket fed as the communicator feeds it during a file: one 1460-byte
// piece per send-complete, every piece a fresh array, against a peer on
// 127.0.0.1 that the test makes read, stall or reset.
class QtTcpSocketStream : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&socket, &TcpSocket::sendComplete, [this] {
            ASSERT_LT(completes, sends) << "a send-complete without a send";
            ++completes;
            events << QStringLiteral("complete");
            if (onComplete)
                onComplete();
            sendNext();
        });
        QObject::connect(&socket, &TcpSocket::closed, [this] { events << QStringLiteral("closed"); });
        QObject::connect(&socket, &TcpSocket::errorOccurred,
                         [this](int number, const QString &) { events << QStringLiteral("error %1").arg(number); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), listener.serverPort());
        ASSERT_TRUE(runUntil([&] { return listener.hasPendingConnections() && socket.isConnected(); }, 5000));
        peer.reset(listener.nextPendingConnection());
        ASSERT_TRUE(peer);
    }

    void sendNext()
    {
        if (handed >= content.size() || !socket.isConnected())
            return;
        const QByteArray piece = content.mid(handed, 1460);
        handed += piece.size();
        ++sends;
        socket.send(piece);
    }

    void readFromNowOn()
    {
        peer->setReadBufferSize(0);
        QObject::connect(peer.get(), &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        received += peer->readAll();
    }

    QTcpServer listener;
    QtTcpSocket socket;
    std::unique_ptr<QTcpSocket> peer;
    QByteArray content;
    QByteArray received;
    qint64 handed = 0;
    int sends = 0;
    int completes = 0;
    QStringList events;
    std::function<void()> onComplete;
};

} // namespace

// Send-completes stop while the peer does not read, so what the socket holds
// stays bounded however large the file; once the peer reads, every send gets
// exactly one send-complete and the peer gets every byte in order.
TEST_F(QtTcpSocketStream, SendCompletesFollowThePeerAndTheBytesArriveInOrder)
{
    content = patterned(48 << 20);
    peer->setReadBufferSize(4096); // the peer's program reads nothing
    sendNext();
    // Settled: no send-complete for 300 ms.
    for (int before = -1, guard = 0; completes != before && guard < 60; ++guard) {
        before = completes;
        runUntil([] { return false; }, 300);
    }
    EXPECT_LT(handed, content.size() / 2) << "the socket kept accepting pieces the network did not take";

    readFromNowOn();
    ASSERT_TRUE(runUntil([&] { return received.size() >= content.size(); }, 60000));
    runUntil([] { return false; }, 100);
    EXPECT_EQ(sends, completes);
    EXPECT_EQ(completes, (content.size() + 1459) / 1460);
    EXPECT_TRUE(received == content);
    EXPECT_EQ(events.count(QStringLiteral("complete")), events.size()) << events.last().toStdString();
}

// A stream that ends midway gets no send-complete afterwards: a peer's reset is
// the one error 10054, and our own close (as a cancel does, from the handler of
// a send-complete) raises nothing at all.
struct StreamEnd {
    const char *name;
    bool peerResets; // else we close
};

class QtTcpSocketStreamEnd : public QtTcpSocketStream, public ::testing::WithParamInterface<StreamEnd>
{
};

TEST_P(QtTcpSocketStreamEnd, NoSendCompleteAfterTheStreamEnds)
{
    const bool peerResets = GetParam().peerResets;
    content = patterned(32 << 20);
    constexpr qint64 kEndAfter = 4 << 20;
    int completesAtEnd = -1;
    readFromNowOn();
    if (peerResets) {
        QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] {
            if (received.size() < kEndAfter || completesAtEnd >= 0)
                return;
            completesAtEnd = completes;
            const linger now{1, 0};
            ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            peer->abort();
        });
    } else {
        onComplete = [&] {
            if (handed >= kEndAfter && completesAtEnd < 0) {
                completesAtEnd = completes;
                socket.close();
            }
        };
    }
    sendNext();
    ASSERT_TRUE(runUntil([&] { return completesAtEnd >= 0; }, 20000));
    if (peerResets) {
        EXPECT_TRUE(runUntil([&] { return events.size() > completes; }, 5000));
    }
    runUntil([] { return false; }, 300); // nothing else may follow
    onComplete = nullptr;

    // Send-completes, then the ending alone.
    qsizetype firstOther = 0;
    while (firstOther < events.size() && events.at(firstOther) == QLatin1String("complete"))
        ++firstOther;
    EXPECT_EQ(events.mid(firstOther), peerResets ? QStringList{QStringLiteral("error 10054")} : QStringList());
    if (!peerResets) {
        EXPECT_EQ(completes, completesAtEnd) << "no send-complete after our close";
    }
    EXPECT_LT(handed, content.size());
    EXPECT_TRUE(socket.isClosed());
    EXPECT_TRUE(content.startsWith(received)) << "the peer got a prefix of the stream";
}

INSTANTIATE_TEST_SUITE_P(Cases, QtTcpSocketStreamEnd,
                         ::testing::Values(StreamEnd{"PeerResets", true}, StreamEnd{"WeCloseFromASendComplete", false}),
                         [](const ::testing::TestParamInfo<StreamEnd> &info) { return std::string(info.param.name); });
