// The socket layer against a real peer on 127.0.0.1 that closes or resets.
#include "EventLoop.h"
#include "QtTcpSocket.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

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
