/*
 * Runs `ServerCommunicator` over a real TCP socket against a `ReferenceServer` that can be started
 * with options to drop the connection, refuse a login or stop replying. `startWith` points the
 * settings at the server and connects every communicator signal to the `events` list. Its
 * connected handler sends `email` at once, so `makeEmail` must follow `startWith`, because it
 * needs `settings`, and must come before `ConnectToServer`. Results are checked in the server's
 * per-email manifest, its stored files and its log.
 */
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EventLoop.h"
#include "QtTcpSocket.h"
#include "ReferenceServer.h"
#include "ScriptedMessageBoxes.h"
#include "ServerCommunicator.h"
#include "TestData.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A fixed ID lets the server's manifest and stored files be looked up after the upload.
const QString kEmailId = QStringLiteral("0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516");


// The client's communicator over a real socket to the reference server.
class CommunicatorEndToEndTest : public ::testing::Test
{
protected:
    void startWith(const QStringList &serverOptions)
    {
        server = std::make_unique<ReferenceServer>(QList<ReferenceServer::Account>{ReferenceServer::defaultAccount()},
                                                   serverOptions);
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
        // The variable is set only around `RefreshSettings`, so only these settings read the
        // server's host and port.
        qputenv("PORVALO_SERVER", server->hostPort().toUtf8());
        settings = std::make_unique<AppSettings>(env.log());
        settings->RefreshSettings();
        qunsetenv("PORVALO_SERVER");
        settings->setUsername(ReferenceServer::defaultAccount().user);
        settings->setPassword(ReferenceServer::defaultAccount().password);
        communicator = std::make_unique<ServerCommunicator>(*settings, env.log(), boxes);
        // The fixture owns the socket; the same socket serves every reconnect within a test.
        communicator->SetSocket(&socket);
        QObject::connect(communicator.get(), &ServerCommunicator::ConnectedToServer, [this] {
            events << "connected";
            communicator->SendEmail(email);
        });
        QObject::connect(communicator.get(), &ServerCommunicator::EmailReady, [this] {
            email->set_CreatedOnServer(true); // what the agent keeps in the queue file
        });
        QObject::connect(communicator.get(), &ServerCommunicator::EmailFinished, [this] {
            events << "finished";
            // Disconnecting right after `EmailFinished` makes "disconnected" the final event of a
            // successful run.
            communicator->Disconnect();
        });
        QObject::connect(communicator.get(), &ServerCommunicator::EmailIsTooLarge, [this] { events << "too large"; });
        QObject::connect(communicator.get(), &ServerCommunicator::ErrorOccured, [this](const QString &text) {
            events << "error: " + text;
        });
        QObject::connect(communicator.get(), &ServerCommunicator::DisconnectedFromServer, [this] { events << "disconnected"; });
    }

    // Keeps `contents` in the same order as the attachments, so `expectArrivedIntact` can pair
    // them by index.
    void addFile(const QString &name, const QByteArray &content)
    {
        const QString path = env.path("files/" + name);
        TestEnvironment::writeFile(path, content);
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(path);
        email->AddAttachment(attachment);
        contents.append(content);
    }

    void expectArrivedIntact()
    {
        const QJsonObject manifest = server->manifest(kEmailId);
        ASSERT_FALSE(manifest.isEmpty());
        const QJsonArray files = manifest.value("files").toArray();
        // Entry i of the manifest is compared with attachment i, so the server must list files in
        // upload order.
        ASSERT_EQ(files.size(), contents.size());
        for (int i = 0; i < contents.size(); ++i) {
            const QString name = email->get_attachments().at(i)->get_Filename();
            EXPECT_EQ(files.at(i).toObject().value("name").toString(), name);
            EXPECT_EQ(files.at(i).toObject().value("size").toInteger(), contents.at(i).size());
            EXPECT_EQ(files.at(i).toObject().value("sha256").toString(),
                      QCryptographicHash::hash(contents.at(i), QCryptographicHash::Sha256).toHex());
            // Beyond name, size and hash, the file the server stored must match the sent bytes
            // exactly.
            EXPECT_EQ(TestEnvironment::readFile(server->finishedFilePath(kEmailId, name)), contents.at(i)) << name.toStdString();
        }
    }

    TestEnvironment env;
    std::unique_ptr<ReferenceServer> server;
    std::unique_ptr<AppSettings> settings;
    ScriptedMessageBoxes boxes;
    QtTcpSocket socket;
    std::unique_ptr<ServerCommunicator> communicator;
    EmailPtr email;
    QList<QByteArray> contents;
    QStringList events;

    // Dereferences `settings`, so it works only after `startWith`.
    void makeEmail()
    {
        email = std::make_shared<Email>(*settings);
        email->set_ID(kEmailId);
        email->set_EmailSource(Email::OutlookExpress);
        email->set_Subject(QStringLiteral("Quarterly figures"));
    }
};

} // namespace

TEST_F(CommunicatorEndToEndTest, EveryFieldAndFileArrivesIntact)
{
    startWith({});
    makeEmail();
    addFile("empty.txt", QByteArray());
    // 1461 bytes is one full 1460-byte piece plus a single byte.
    addFile("odd.bin", testFileBytes(1461, 1));
    // "FINA" CR LF inside a file, across a piece boundary, and at its very end.
    addFile("tricky.bin", testFileBytes(1455, 2) + "FINA\r\n" + testFileBytes(3000, 3) + "FINA\r\n");
    email->set_Password(QStringLiteral("open sesame"));
    email->AddRecipient(QStringLiteral("bob@example.test"));
    email->AddRecipient(QStringLiteral("cy@example.test"));
    email->set_Body(QStringLiteral("Hello,\r\n\r\nthe figures.\r\n"));

    communicator->ConnectToServer();
    ASSERT_TRUE(runUntil([&] { return events.contains("disconnected"); })) << events.join(", ").toStdString();
    // An exact match, so any error or "too large" event fails the test.
    EXPECT_EQ(events, (QStringList{"connected", "finished", "disconnected"}));

    expectArrivedIntact();
    const QJsonObject manifest = server->manifest(kEmailId);
    EXPECT_EQ(manifest.value("subject").toString(), "Quarterly figures");
    EXPECT_EQ(manifest.value("password").toString(), "open sesame");
    // The manifest reports the `OutlookExpress` source set in `makeEmail` as "2".
    EXPECT_EQ(manifest.value("source").toVariant().toString(), "2");
    EXPECT_EQ(manifest.value("recipients").toArray(), (QJsonArray{"bob@example.test", "cy@example.test"}));
    // The server holds the body with one more CR LF than the body that was set.
    EXPECT_EQ(manifest.value("body").toString(), "Hello,\r\n\r\nthe figures.\r\n\r\n");
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(CommunicatorEndToEndTest, DroppedConnectionResumesWithResmAndResa)
{
    const QByteArray first = testFileBytes(20000, 4);
    // Dropped 30000 bytes in: in the middle of the second file.
    startWith({"--drop-after-bytes", "30000"});
    makeEmail();
    addFile("first.bin", first);
    addFile("second.bin", testFileBytes(50000, 5));

    communicator->ConnectToServer();
    ASSERT_TRUE(runUntil([&] { return events.contains("disconnected") || events.filter("error").size() > 0; }));
    EXPECT_FALSE(events.contains("finished"));
    // Set by the `EmailReady` handler, so the second connection resumes this email instead of
    // creating it again.
    ASSERT_TRUE(email->get_CreatedOnServer());
    // An attachment gets its ID only once its upload has started.
    ASSERT_FALSE(email->get_attachments().at(1)->get_ID().isEmpty()) << "the second file had started";

    events.clear();
    communicator->ConnectToServer();
    ASSERT_TRUE(runUntil([&] { return events.contains("finished"); })) << events.join(", ").toStdString();
    expectArrivedIntact();
    const QString log = server->logText();
    // Proves the resume path: the server logged RESM with the email ID and RESA with the second
    // file's ID.
    EXPECT_TRUE(log.contains("RESM " + kEmailId)) << log.toStdString();
    EXPECT_TRUE(log.contains("RESA " + email->get_attachments().at(1)->get_ID()));
}

TEST_F(CommunicatorEndToEndTest, RefusedLoginAndTooLargeEmail)
{
    startWith({"--refuse-login"});
    makeEmail();
    addFile("a.bin", "a");
    communicator->ConnectToServer();
    ASSERT_TRUE(runUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events.first(), "error: Login information not correct. We are disconnected from server.");

    events.clear();
    // A fresh server with a different account; the email still holds a.bin, and b.bin is added
    // below.
    server = std::make_unique<ReferenceServer>(
        QList<ReferenceServer::Account>{{"alice@example.test", "secret", "GUID-SMALL", 10}}, QStringList{});
    ASSERT_TRUE(server->start());
    qputenv("PORVALO_SERVER", server->hostPort().toUtf8());
    // Re-reading the settings under the new variable sends the next connection to the new server.
    settings->RefreshSettings();
    qunsetenv("PORVALO_SERVER");
    settings->setUsername("alice@example.test");
    settings->setPassword("secret");
    addFile("b.bin", testFileBytes(100, 6));
    communicator->ConnectToServer();
    ASSERT_TRUE(runUntil([&] { return events.contains("disconnected"); })) << events.join(", ").toStdString();
    EXPECT_TRUE(events.contains("too large"));
    // An email refused as too large leaves no manifest on the server.
    EXPECT_TRUE(server->manifest(kEmailId).isEmpty());
}

TEST_F(CommunicatorEndToEndTest, SilentServerHitsTheReplyTimeout)
{
    startWith({"--mute-after", "NEWM"});
    makeEmail();
    addFile("a.bin", "a");
    // A 1-second reply timeout fits well inside the 10-second wait below.
    communicator->setReplyTimeoutSeconds(1);
    communicator->ConnectToServer();
    ASSERT_TRUE(runUntil([&] { return events.contains("disconnected"); }, 10000)) << events.join(", ").toStdString();
    // The reply timeout ends the session with a disconnect but no error event; its only trace is
    // the timeout handler's entry in the application log.
    EXPECT_TRUE(events.filter("error").isEmpty());
    EXPECT_TRUE(TestEnvironment::readFile(env.log().logFilePath()).contains("m_objTimeOut_TimeOut()"));
}
