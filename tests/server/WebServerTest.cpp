/*
 * Starts the reference server with accounts and options, then talks raw HTTP/1.1 to its web port
 * over a plain TCP socket, checking status codes, bodies, headers and the server's log. Each
 * request goes through request(), which opens one connection, reads until the server closes it and
 * splits the reply into status, head and body. The first test walks a table of addresses the
 * client uses. The second checks the version and delay options and that a restart keeps both
 * ports. The third plants finished e-mails in the server's storage, signs in through the login
 * query and reads them back with the session cookie.
 */
#include "ReferenceServer.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// The default account, whose password the tests below send as secret.
const ReferenceServer::Account kAlice = ReferenceServer::defaultAccount();

// A parsed reply. status stays 0 and head and body stay empty when the connection fails or nothing
// arrives, which the delay test relies on.
struct HttpAnswer
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One raw request to 127.0.0.1, read until the server closes (bounded).
HttpAnswer request(quint16 port, const QByteArray &line, int waitMs = 5000, const QByteArray &extraHeaders = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(waitMs))
        return {};
    // A fixed Host header and Connection: close follow the request line, so the server ends the
    // connection after answering. extraHeaders must end each header with its own CR LF, because
    // the final CR LF here is the one that closes the head.
    socket.write(line + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
    QByteArray all;
    const QDeadlineTimer deadline(waitMs);
    // Reads until the server closes or the deadline passes, so a server that holds its answer
    // makes this return with whatever it has so far.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // Waits no longer than the time left, but at least 1 ms, so the call never gets 0 or a
        // negative timeout; -1 would mean waiting without limit.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        all += socket.readAll();
    }
    // Picks up bytes that arrived together with the close.
    all += socket.readAll();
    HttpAnswer answer;
    // Head and body split at the first blank line. Without one, left(-1) keeps the whole reply as
    // the head and the body is empty.
    const int split = all.indexOf("\r\n\r\n");
    answer.head = all.left(split);
    answer.body = split < 0 ? QByteArray() : all.mid(split + 4);
    // The code sits at characters 9 to 11 of a line such as HTTP/1.1 404 Not Found. An empty or
    // short reply leaves nothing to convert, so toInt() gives 0.
    answer.status = all.mid(9, 3).toInt();
    return answer;
}

TEST(ReferenceServerWeb, ServesTheAddressesTheClientUses)
{
    TestEnvironment env;
    const QByteArray picture = "GIF89a-not-really-but-served-as-is";
    TestEnvironment::writeFile(env.path("header.gif"), picture);
    // headerupdate.asp returns the header reply verbatim to a correct password, and the image file
    // is served under the path that reply names.
    ReferenceServer server({kAlice}, {"--header-reply", "12/8/2026#\\images\\reseller_header.jpg", "--header-image",
                                      env.path("header.gif")});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    ASSERT_NE(server.webPort(), 0);
    EXPECT_NE(server.webPort(), server.port());
    EXPECT_EQ(server.webRoot(), QStringLiteral("http://127.0.0.1:%1").arg(server.webPort()));

    // The check sends the account's e-mail percent-encoded and the password as the last query
    // value, so each case only appends a password.
    const QByteArray check = "/pages/updates/headerupdate.asp?email=alice%40example.test&password=";
    struct Case
    {
        QByteArray line;
        int status;
        // exact compares the whole body. Otherwise the body need only contain the text, and the
        // empty text of the error cases always matches.
        QByteArray body; // the whole body, or a part of it for pages
        bool exact;
    };
    // secre%74 decodes to secret, so query values are percent-decoded before the check. A right
    // login answers 303 and a wrong one 200 with the failure shown. Only GET is served, and a line
    // that is no request at all gives 400.
    const Case cases[] = {
        {"GET /website/pages/updates/clientversion.asp HTTP/1.1", 200, "0.2.0", true},
        {"GET " + check + "secret HTTP/1.1", 200, "12/8/2026#\\images\\reseller_header.jpg", true},
        {"GET " + check + "wrong HTTP/1.1", 403, "", false},
        {"GET " + check + "secre%74 HTTP/1.1", 200, "12/8/2026#", false},
        {"GET /images/reseller_header.jpg HTTP/1.1", 200, picture, true},
        {"GET /?url=x&input_email=alice%40example.test&input_password=secret&action=login HTTP/1.1", 303,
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
        // Every answer, errors included, carries a Content-Length equal to the body the client
        // received.
        EXPECT_TRUE(answer.head.contains("Content-Length: " + QByteArray::number(answer.body.size())));
    }
    // The log names the paths and never the passwords in the queries.
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("* web GET /pages/updates/headerupdate.asp 200"));
    EXPECT_FALSE(log.contains("password=")) << log.toStdString();
}

TEST(ReferenceServerWeb, TestOptionsSetTheVersionAndHoldTheAnswers)
{
    // Every web answer is held for 1500 ms, and the latest version the server reports becomes
    // 1.0.0.
    ReferenceServer server({kAlice}, {"--latest-version", "1.0.0", "--web-delay-ms", "1500"});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const QByteArray version = "GET /website/pages/updates/clientversion.asp HTTP/1.1";
    // With a 300 ms wait the connection opens but no bytes arrive before request() gives up, so
    // status is 0.
    EXPECT_EQ(request(server.webPort(), version, 300).status, 0) << "nothing before the delay is over";
    // 10000 ms is well past the 1500 ms hold.
    const HttpAnswer answer = request(server.webPort(), version, 10000);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "1.0.0");

    // A restart keeps both ports, the transfer side as before.
    const quint16 web = server.webPort();
    const quint16 transfer = server.port();
    // restart() takes a new option list, and the next request reports the version from it.
    ASSERT_TRUE(server.restart({"--latest-version", "2.0"}));
    EXPECT_EQ(server.webPort(), web);
    EXPECT_EQ(server.port(), transfer);
    EXPECT_EQ(request(server.webPort(), version).body, "2.0");
}

// Returns the value of the first header line starting with name, a colon and a space, matched
// case-sensitively. Splitting on LF leaves each CR at the line end, which trimmed() removes. An
// absent header gives an empty array.
QByteArray headerLine(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).trimmed();
    }
    return {};
}

// The online system's pages read the server's own storage: an e-mail the
// account finished is listed with its files, other accounts' are not, and
// nothing is shown without the session cookie the login sets.
TEST(ReferenceServerWeb, OnlinePagesShowTheSignedInAccountsStorage)
{
    // Bob's password holds an ampersand, a hash and a blank, which break a query value unless
    // percent-encoded. The test ends by signing him in both ways.
    const ReferenceServer::Account bob{"bob@example.test", "pa&ss #1", "BOB-GUID", 1000};
    ReferenceServer server({kAlice, bob});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // Writes a manifest under done/<id> in the server's storage, the place the pages read a
    // finished e-mail from. files is spliced in as raw JSON, so the caller passes a whole array.
    auto finished = [&server](const QString &id, const QString &account, const QString &subject, const char *files) {
        QDir().mkpath(server.storageDir() + "/done/" + id);
        TestEnvironment::writeFile(server.storageDir() + "/done/" + id + "/manifest.json",
                                   QStringLiteral("{\"emailId\":\"%1\",\"account\":\"%2\",\"subject\":\"%3\","
                                                  "\"recipients\":[\"bob@example.com\",\"carol@example.com\"],"
                                                  "\"finishedAt\":\"2026-12-08T05:31:38.000Z\",\"files\":%4}")
                                       .arg(id, account, subject, QLatin1String(files))
                                       .toUtf8());
    };
    finished("E1", kAlice.user, "Holiday <video>",
             R"([{"name":"video.mov","size":2097152},{"name":"route.gpx","size":2048}])");
    finished("E2", bob.user, "Bob's own", R"([{"name":"b.bin","size":5}])");
    // A manifest that is not JSON must neither stop the pages from listing the others nor be
    // counted.
    TestEnvironment::writeFile(server.storageDir() + "/done/E3/manifest.json", "{damaged");

    const QByteArray sent = "GET /pages/2_3_send-files/sent_items.asp?layouttype=integration HTTP/1.1";
    // Without the session cookie the page still answers, but shows only the sign-in notice.
    EXPECT_TRUE(request(server.webPort(), sent).body.contains("You are not signed in"));

    // The login continues to the page named by url, on this site only.
    const HttpAnswer login = request(
        server.webPort(), "GET /?url=http%3A%2F%2Felsewhere.test%2Fpages%2F2_3_send-files%2Fsent_items.asp%3F"
                          "layouttype%3Dintegration&input_email=alice%40example.test&input_password=secret"
                          "&action=login&layouttype=integration HTTP/1.1");
    // url names another host, yet Location keeps only its path and query, so the login can only
    // lead on to a page of this site.
    ASSERT_EQ(login.status, 303) << login.head.constData();
    EXPECT_EQ(headerLine(login.head, "Location"), "/pages/2_3_send-files/sent_items.asp?layouttype=integration");
    // The session is the part of Set-Cookie before the first semicolon; the attributes after it
    // are dropped.
    const QByteArray cookie = headerLine(login.head, "Set-Cookie").split(';').first();
    ASSERT_TRUE(cookie.startsWith("porvalo_session=")) << login.head.constData();
    // Another cookie comes first, so the server must pick the session out of several in one
    // header.
    const QByteArray withCookie = "Cookie: theme=x; " + cookie + "\r\n";

    const HttpAnswer page = request(server.webPort(), sent, 5000, withCookie);
    EXPECT_EQ(page.status, 200);
    // These parts check HTML escaping of the subject and recipients joined by a comma and a space.
    // Sizes are in units of 1024: 2097152 bytes is 2.0 MB and 2048 bytes is 2.0 kB. The count of
    // one covers E1 alone, since E2 belongs to Bob and E3 is damaged.
    for (const char *part : {"<title>Sent items</title>", "Holiday &lt;video&gt;", "bob@example.com, carol@example.com",
                             "video.mov (2.0 MB)", "route.gpx (2.0 kB)", "1 e-mail(s) sent."})
        EXPECT_TRUE(page.body.contains(part)) << part << "\n" << page.body.constData();
    EXPECT_FALSE(page.body.contains("Bob's own"));

    const HttpAnswer statistics =
        request(server.webPort(), "GET /pages/2_8_1_statistics/index.asp?action=send_files&layouttype=integration "
                                  "HTTP/1.1", 5000, withCookie);
    // One e-mail with two files: the counts of E1.
    EXPECT_TRUE(statistics.body.contains("<td id=\"emails\">1</td><td id=\"files\">2</td>")) << statistics.body.constData();
    // With the cookie, each of these pages answers 200 and names the signed-in account.
    for (const char *path : {"/pages/received_files/index.asp", "/pages/3_8_guests/index.asp",
                             "/pages/2_6_preferences/index.asp", "/pages/2_8_users/index.asp",
                             "/pages/2_6_preferences/branding.asp",
                             "/pages/2_8_1_statistics/index.asp?action=recieve_files"}) {
        const HttpAnswer answer = request(server.webPort(), "GET " + QByteArray(path) + " HTTP/1.1", 5000, withCookie);
        EXPECT_EQ(answer.status, 200) << path;
        EXPECT_TRUE(answer.body.contains("Signed in as alice@example.test")) << path;
    }

    // A password with "&", "#" and a blank arrives whole when encoded; cut at its "&" it is wrong.
    const HttpAnswer bobLogin = request(server.webPort(), "GET /?url=%2F&input_email=bob%40example.test&input_password="
                                                          "pa%26ss%20%231&action=login HTTP/1.1");
    // Percent-encoded, pa%26ss%20%231 decodes to Bob's whole password, so he signs in.
    EXPECT_EQ(bobLogin.status, 303);
    // Here the raw & ends the value at pa, and the rest becomes a separate parameter. Sign-in
    // fails and no session cookie is set.
    const HttpAnswer wrong = request(server.webPort(), "GET /?url=%2F&input_email=bob%40example.test&input_password="
                                                       "pa&ss%20%231&action=login HTTP/1.1");
    EXPECT_EQ(wrong.status, 200);
    EXPECT_TRUE(wrong.body.contains("Sign-in failed"));
    EXPECT_TRUE(headerLine(wrong.head, "Set-Cookie").isEmpty());
}

} // namespace
