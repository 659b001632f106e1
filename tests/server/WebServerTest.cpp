#include "ReferenceServer.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

const ReferenceServer::Account kAlice = ReferenceServer::defaultAccount();

struct HttpAnswer
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One raw request to 127.0.0.1, read until the server closes (bounded).
HttpAnswer request(quint16 port, const QByteArray &line, int waitMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(waitMs))
        return {};
    socket.write(line + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray all;
    const QDeadlineTimer deadline(waitMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        all += socket.readAll();
    }
    all += socket.readAll();
    HttpAnswer answer;
    const int split = all.indexOf("\r\n\r\n");
    answer.head = all.left(split);
    answer.body = split < 0 ? QByteArray() : all.mid(split + 4);
    answer.status = all.mid(9, 3).toInt();
    return answer;
}

TEST(ReferenceServerWeb, ServesTheAddressesTheClientUses)
{
    TestEnvironment env;
    const QByteArray picture = "GIF89a-not-really-but-served-as-is";
    TestEnvironment::writeFile(env.path("header.gif"), picture);
    ReferenceServer server({kAlice}, {"--header-reply", "12/8/2026#\\images\\reseller_header.jpg", "--header-image",
                                      env.path("header.gif")});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    ASSERT_NE(server.webPort(), 0);
    EXPECT_NE(server.webPort(), server.port());
    EXPECT_EQ(server.webRoot(), QStringLiteral("http://127.0.0.1:%1").arg(server.webPort()));

    const QByteArray check = "/pages/updates/headerupdate.asp?email=alice%40example.test&password=";
    struct Case
    {
        QByteArray line;
        int status;
        QByteArray body; // the whole body, or a part of it for pages
        bool exact;
    };
    const Case cases[] = {
        {"GET /website/pages/updates/clientversion.asp HTTP/1.1", 200, "0.2.0", true},
        {"GET " + check + "secret HTTP/1.1", 200, "12/8/2026#\\images\\reseller_header.jpg", true},
        {"GET " + check + "wrong HTTP/1.1", 403, "", false},
        {"GET " + check + "secre%74 HTTP/1.1", 200, "12/8/2026#", false},
        {"GET /images/reseller_header.jpg HTTP/1.1", 200, picture, true},
        {"GET /?url=x&input_email=alice%40example.test&input_password=secret&action=login HTTP/1.1", 200,
         "Signed in as alice@example.test", false},
        {"GET /?url=x&input_email=alice%40example.test&input_password=nope&action=login HTTP/1.1", 200,
         "Sign-in failed", false},
        {"GET /pages/2_6_preferences/ HTTP/1.1", 200, "<h1>Preferences</h1>", false},
        {"GET /pages/upgrade_data/index.asp HTTP/1.1", 200, "<h1>Upgrade your data limit</h1>", false},
        {"GET /website/forgot-password HTTP/1.1", 200, "<h1>Forgotten your password?</h1>", false},
        {"GET /website/pages/updates/downloadupdates.asp HTTP/1.1", 200, "Version 0.2.0", false},
        {"GET /website/ HTTP/1.1", 200, "<html>", false},
        {"GET /nowhere HTTP/1.1", 404, "", false},
        {"POST /website/ HTTP/1.1", 405, "", false},
        {"NONSENSE", 400, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const HttpAnswer answer = request(server.webPort(), c.line);
        EXPECT_EQ(answer.status, c.status) << answer.head.constData();
        if (c.exact)
            EXPECT_EQ(answer.body, c.body);
        else
            EXPECT_TRUE(answer.body.contains(c.body)) << answer.body.constData();
        EXPECT_TRUE(answer.head.contains("Content-Length: " + QByteArray::number(answer.body.size())));
    }
    // The log names the paths and never the passwords in the queries.
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("* web GET /pages/updates/headerupdate.asp 200"));
    EXPECT_FALSE(log.contains("password=")) << log.toStdString();
}

TEST(ReferenceServerWeb, TestOptionsSetTheVersionAndHoldTheAnswers)
{
    ReferenceServer server({kAlice}, {"--latest-version", "1.0.0", "--web-delay-ms", "1500"});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const QByteArray version = "GET /website/pages/updates/clientversion.asp HTTP/1.1";
    EXPECT_EQ(request(server.webPort(), version, 300).status, 0) << "nothing before the delay is over";
    const HttpAnswer answer = request(server.webPort(), version, 10000);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "1.0.0");

    // A restart keeps both ports, the transfer side as before.
    const quint16 web = server.webPort();
    const quint16 transfer = server.port();
    ASSERT_TRUE(server.restart({"--latest-version", "2.0"}));
    EXPECT_EQ(server.webPort(), web);
    EXPECT_EQ(server.port(), transfer);
    EXPECT_EQ(request(server.webPort(), version).body, "2.0");
}

} // namespace
