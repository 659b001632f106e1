/*
 * Checks the reference server's command protocol end to end through ProtocolClient. The tests
 * cover storing a whole e-mail and its manifest, the exact reply text where the client reads
 * fields, login rules, size limits and log redaction. They also cover on-disk file names, the
 * zero-block check, interleaved connections and the server options that change its behaviour.
 * Session starts a server and logs a client in, newEmail wraps NEWM, and upload runs NEWA plus the
 * data phase.
 */
#include "ProtocolClient.h"
#include "ReferenceServer.h"
#include "ServerTestData.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

const ReferenceServer::Account kAlice = ReferenceServer::defaultAccount();
const QByteArray kEmailId = "0c8a5a52-8f3e-4d8e-9a51-3f9e1c2b7d40";

// A started server and a logged-in client on it.
struct Session
{
    // The server is built here but not started, so a test can start it itself instead of calling
    // open.
    explicit Session(const QList<ReferenceServer::Account> &accounts = {kAlice}, const QStringList &options = {})
        : server(accounts, options)
    {
    }

    void open()
    {
        // ASSERT in a void helper only returns from open, so each caller wraps open in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
        ASSERT_TRUE(client.connectTo(server.port()));
        const QByteArray reply = client.login(kAlice.user.toUtf8(), kAlice.password.toUtf8());
        ASSERT_TRUE(reply.startsWith("210 ")) << reply.constData();
    }

    ReferenceServer server;
    // Members are destroyed in reverse order, so the client's socket goes before the server.
    ProtocolClient client;
};

QByteArray newEmail(ProtocolClient &client, const QByteArray &emailId, qint64 size)
{
    // The last field, 4, comes back as the manifest's "source".
    return client.command("NEWM " + emailId + ", " + QByteArray::number(size) + ", 4");
}

// NEWA and the whole data phase; returns the attachment id.
QByteArray upload(ProtocolClient &client, const QByteArray &name, const QByteArray &data)
{
    const QByteArray reply = client.command("NEWA " + name + ", 0");
    // EXPECT rather than ASSERT lets a loop over several files record a failure and carry on.
    EXPECT_TRUE(reply.startsWith("410 Send attachment id: ")) << reply.constData();
    const QByteArray done = client.sendFileData(data);
    EXPECT_TRUE(done.startsWith("300 ")) << name.constData() << ": " << done.constData();
    return fieldFrom(reply, 25);
}

QJsonArray storedFiles(const ReferenceServer &server, const QByteArray &emailId)
{
    return server.manifest(QString::fromLatin1(emailId)).value(QLatin1String("files")).toArray();
}

TEST(ReferenceServerProtocol, StoresAWholeEmailByteForByteWithItsManifest)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.open());
    ProtocolClient &client = session.client;

    // "FINA\r\n" inside a file: in the middle, at the end of the first
    // 1460-byte piece, across the end of the second; and files that end in
    // all or part of it.
    QByteArray inside = fileBytes(3000, 1);
    // The markers sit at file offsets 100–105, 1454–1459 (ending exactly at 1460) and 2917–2922
    // (across 2920).
    inside.replace(100, 6, "FINA\r\n");
    inside.replace(1454, 6, "FINA\r\n");
    inside.replace(2917, 6, "FINA\r\n");
    const QList<QPair<QByteArray, QByteArray>> files = {
        {"empty.txt", QByteArray()},
        {"odd size.bin", fileBytes(1461, 2)},
        {"marker inside.bin", inside},
        {"ends with marker.bin", fileBytes(2000, 3) + "FINA\r\n"},
        {"ends with part of marker.bin", fileBytes(2000, 4) + "FIN"},
        {"only the marker.bin", "FINA\r\n"},
    };
    // The sum is both the size declared to NEWM and the amount FINM later takes off the data
    // limit.
    qint64 total = 0;
    for (const auto &file : files)
        total += file.second.size();

    const QByteArray ready = newEmail(client, kEmailId, total);
    ASSERT_TRUE(ready.startsWith("310 ")) << ready.constData();
    EXPECT_TRUE(isOneReply(ready));
    // The last word of the 310 reply is the server guid that the manifest must record.
    const QByteArray serverGuid = lastWord(ready);

    QList<QByteArray> ids;
    // Files are uploaded in list order, and the manifest's files array is checked in that same
    // order.
    for (const auto &file : files)
        ids << upload(client, file.first, file.second);

    EXPECT_TRUE(client.command("SUBJ Holiday pictures").startsWith("200"));
    // The comma and space must stay part of the stored password.
    EXPECT_TRUE(client.command("PASS open, sesame").startsWith("350"));
    EXPECT_TRUE(client.command("RECP bob@example.test").startsWith("350"));
    EXPECT_TRUE(client.command("RECP carol@example.test").startsWith("350"));
    EXPECT_TRUE(client.command("BODY").startsWith("360"));
    // The body goes raw between BODY and FINB, and its CR LF pairs must reach the manifest
    // unchanged.
    ASSERT_TRUE(client.sendRaw("Hello Bob,\r\n\r\nhere they are.\r\n"));
    EXPECT_TRUE(client.command("FINB").startsWith("361"));
    const QByteArray finished = client.command("FINM");
    ASSERT_TRUE(finished.startsWith("250 ")) << finished.constData();
    EXPECT_TRUE(isOneReply(finished));
    // Read as the client does: from character 5, split at ",".
    const QList<QByteArray> numbers = finished.mid(4).split(',');
    ASSERT_EQ(numbers.size(), 2) << finished.constData();
    EXPECT_EQ(numbers[0].trimmed().toLongLong(), kAlice.dataLimit - total);
    EXPECT_EQ(numbers[1].trimmed().toInt(), 1);

    const QJsonObject manifest = session.server.manifest(QString::fromLatin1(kEmailId));
    EXPECT_EQ(manifest.value("emailId").toString(), QString::fromLatin1(kEmailId));
    EXPECT_EQ(manifest.value("serverGuid").toString(), QString::fromLatin1(serverGuid));
    EXPECT_EQ(manifest.value("account").toString(), kAlice.user);
    EXPECT_EQ(manifest.value("subject").toString(), QStringLiteral("Holiday pictures"));
    EXPECT_EQ(manifest.value("password").toString(), QStringLiteral("open, sesame"));
    EXPECT_EQ(manifest.value("source").toString(), QStringLiteral("4"));
    EXPECT_EQ(manifest.value("recipients").toArray(),
              QJsonArray({QStringLiteral("bob@example.test"), QStringLiteral("carol@example.test")}));
    EXPECT_EQ(manifest.value("body").toString(), QStringLiteral("Hello Bob,\r\n\r\nhere they are.\r\n"));

    const QJsonArray stored = manifest.value("files").toArray();
    ASSERT_EQ(stored.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        const QString name = QString::fromUtf8(files[i].first);
        // Each failure is tagged with the file name it belongs to.
        SCOPED_TRACE(name.toStdString());
        const QJsonObject entry = stored[i].toObject();
        EXPECT_EQ(entry.value("name").toString(), name);
        EXPECT_EQ(entry.value("size").toInteger(), files[i].second.size());
        EXPECT_EQ(entry.value("sha256").toString(), sha256Hex(files[i].second));
        EXPECT_EQ(entry.value("attachmentId").toString(), QString::fromLatin1(ids[i]));
        EXPECT_EQ(readFile(session.server.finishedFilePath(QString::fromLatin1(kEmailId), name)), files[i].second);
    }
}

TEST(ReferenceServerProtocol, RepliesAreSingleLinesWithTheirFieldsWhereTheClientReadsThem)
{
    Session session;
    // The server is started by hand here so that the greeting and the login reply can be checked,
    // which open would consume.
    ASSERT_TRUE(session.server.start()) << qPrintable(session.server.errorString());
    ProtocolClient &client = session.client;
    ASSERT_TRUE(client.connectTo(session.server.port()));
    EXPECT_TRUE(client.greeting().startsWith("220 ")) << client.greeting().constData();
    EXPECT_TRUE(isOneReply(client.greeting()));

    const QByteArray welcome = client.login(kAlice.user.toUtf8(), kAlice.password.toUtf8());
    EXPECT_TRUE(isOneReply(welcome));
    // The last word of the login reply is the account's guid.
    EXPECT_EQ(lastWord(welcome), kAlice.guid.toUtf8());

    ASSERT_TRUE(newEmail(client, kEmailId, 10).startsWith("310 "));
    const QByteArray attachment = client.command("NEWA a.txt, 0");
    EXPECT_TRUE(isOneReply(attachment));
    // The client reads the id after a fixed 24-character prefix, so the prefix must match exactly.
    EXPECT_EQ(attachment.left(24), "410 Send attachment id: ");
    const QByteArray id = fieldFrom(attachment, 25);
    EXPECT_FALSE(id.isEmpty());
    // A space would split the id when the client reads it as one field.
    EXPECT_FALSE(id.contains(' '));
    EXPECT_TRUE(isOneReply(client.sendFileData("0123456789")));

    // The same attachment again: the server holds all of it.
    const QByteArray resume = client.command("RESA " + id + ", 0");
    EXPECT_TRUE(isOneReply(resume));
    EXPECT_EQ(resume.left(26), "430 Resume attachment at: ");
    EXPECT_EQ(fieldFrom(resume, 27), "10");
    EXPECT_TRUE(client.sendFileData(QByteArray()).startsWith("300 "));
    ASSERT_TRUE(client.command("FINM").startsWith("250 "));
    // The file is still exactly its 10 bytes and was not appended to.
    EXPECT_EQ(readFile(session.server.finishedFilePath(QString::fromLatin1(kEmailId), "a.txt")), "0123456789");
}

// One login attempt: the server options, the credentials sent, and whether the server should
// accept them.
struct LoginCase
{
    const char *name;
    QStringList options;
    QByteArray user;
    QByteArray password;
    bool accepted;
};

// gtest prints a parameter through this overload, and only the case name is written.
void PrintTo(const LoginCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReferenceServerLogin : public ::testing::TestWithParam<LoginCase>
{
};

TEST_P(ReferenceServerLogin, AcceptsOnlyTheAccountsOwnPassword)
{
    const LoginCase &c = GetParam();
    ReferenceServer server({kAlice}, c.options);
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(server.port()));

    const QByteArray reply = client.login(c.user, c.password);
    // An accepted login must also make NEWM work. A refused one must leave the connection not
    // logged in, so NEWM gets 530.
    if (c.accepted) {
        EXPECT_TRUE(reply.startsWith("210 ")) << reply.constData();
        EXPECT_TRUE(newEmail(client, kEmailId, 1).startsWith("310 "));
    } else {
        EXPECT_EQ(reply, "530 Login refused\r\n");
        EXPECT_EQ(newEmail(client, kEmailId, 1), "530 Not logged in\r\n");
    }
}

// PasswordWithMoreText appends ", x" after the right password, so a server that only read the
// first field after the user would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceServerLogin,
    ::testing::Values(LoginCase{"Correct", {}, kAlice.user.toUtf8(), kAlice.password.toUtf8(), true},
                      LoginCase{"WrongPassword", {}, kAlice.user.toUtf8(), "Secret", false},
                      LoginCase{"UnknownUser", {}, "bob@example.test", kAlice.password.toUtf8(), false},
                      LoginCase{"PasswordWithMoreText", {}, kAlice.user.toUtf8(), kAlice.password.toUtf8() + ", x", false},
                      LoginCase{"RefusedByOption", {"--refuse-login"}, kAlice.user.toUtf8(), kAlice.password.toUtf8(), false}),
    [](const ::testing::TestParamInfo<LoginCase> &info) { return std::string(info.param.name); });

TEST(ReferenceServerProtocol, AnswersUnknownCommandsAndQuit)
{
    ReferenceServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    // HELO works without a login, and SUBJ is refused until one succeeds.
    EXPECT_EQ(client.command("HELO 3002002"), "200 Hello\r\n");
    EXPECT_EQ(client.command("SUBJ too early"), "530 Not logged in\r\n");
    EXPECT_EQ(client.command("NOPE"), "500 Unknown command\r\n");
    // HELLO is refused even though it begins with HELO.
    EXPECT_EQ(client.command("HELLO"), "500 Unknown command\r\n");
    EXPECT_EQ(client.command("QUIT"), "221 Bye\r\n");
    EXPECT_TRUE(client.waitForDisconnected());
}

TEST(ReferenceServerProtocol, RefusesEmailsAboveWhatTheAccountMayStillSend)
{
    // A data limit of 5000 makes the boundaries easy to hit exactly.
    const ReferenceServer::Account small{QStringLiteral("sam@example.test"), QStringLiteral("pw"),
                                         QStringLiteral("0d3f6a5e-1c2b-4a7d-8e9f-112233445566"), 5000};
    ReferenceServer server({small});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    ASSERT_TRUE(client.login("sam@example.test", "pw").startsWith("210 "));

    // 5001 is one over the limit and refused, while exactly 5000 is accepted.
    EXPECT_EQ(newEmail(client, kEmailId, 5001), "320 Email too large\r\n");
    ASSERT_TRUE(newEmail(client, kEmailId, 5000).startsWith("310 "));
    upload(client, "a.bin", fileBytes(3000, 5));
    // 3000 bytes were stored, so 5000 - 3000 = 2000 remain. The limit is charged for the bytes
    // stored, not the 5000 declared.
    EXPECT_EQ(client.command("FINM"), "250 2000, 1\r\n");

    const QByteArray second = "6e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";
    // With 2000 left, 2001 is refused for both a new and a resumed e-mail, and 2000 is accepted.
    EXPECT_EQ(newEmail(client, second, 2001), "320 Email too large\r\n");
    EXPECT_EQ(client.command("RESM " + second + ", 2001, 4"), "320 Email too large\r\n");
    EXPECT_TRUE(newEmail(client, second, 2000).startsWith("310 "));
}

TEST(ReferenceServerProtocol, Answer320OptionRefusesEveryEmail)
{
    ReferenceServer server({kAlice}, {QStringLiteral("--answer-320")});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    ASSERT_TRUE(client.login(kAlice.user.toUtf8(), kAlice.password.toUtf8()).startsWith("210 "));
    EXPECT_EQ(newEmail(client, kEmailId, 1), "320 Email too large\r\n");
    EXPECT_EQ(client.command("RESM " + kEmailId + ", 1, 4"), "320 Email too large\r\n");
}

TEST(ReferenceServerProtocol, LogShowsCommandsButNoPasswordsOrFileContent)
{
    // The password has a comma and a space, so redaction must cover everything after "user, ", not
    // just its first word.
    const ReferenceServer::Account account{QStringLiteral("dora@example.test"), QStringLiteral("Top, Secret 7"),
                                           QStringLiteral("7a7b7c7d-0000-4000-8000-000000000001"), 1 << 20};
    ReferenceServer server({account});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    ASSERT_TRUE(client.login("dora@example.test", "Top, Secret 7").startsWith("210 "));
    ASSERT_TRUE(newEmail(client, kEmailId, 1461).startsWith("310 "));
    // 1440 + 18 + 2 gives 1460 bytes, the count the log must show, while the marker text inside
    // must not appear.
    upload(client, "notes.txt", fileBytes(1440, 6) + "CONTENT-MARKER-XYZ" + "ab");
    // The download password set by PASS must be masked in the log as well.
    EXPECT_TRUE(client.command("PASS Dl-Pass-99").startsWith("350"));
    EXPECT_TRUE(client.command("QUIT").startsWith("221"));
    ASSERT_TRUE(client.waitForDisconnected());

    const QString log = server.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("LOGN dora@example.test, ****\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("PASS ****\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("NEWA notes.txt, 0\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("FINA (1460 bytes"))) << log.toStdString();
    // Each half of the account password is searched for separately, so a partly masked password
    // would also fail.
    for (const char *secret : {"Top, Secret", "Secret 7", "Dl-Pass-99", "CONTENT-MARKER"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << " in " << log.toStdString();
}

TEST(ReferenceServerProtocol, StoresEveryFileInsideTheEmailsFolderUnderADistinctName)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.open());
    ProtocolClient &client = session.client;
    // Names with parent steps, a duplicate, a backslash, "..", an empty name and "manifest.json"
    // must each end up as a separate file in the e-mail's folder.
    const QList<QPair<QByteArray, QByteArray>> files = {
        {"../../escape.txt", "a"}, {"a.txt", "b"}, {"a.txt", "c"}, {"manifest.json", "d"},
        {"dir\\file.txt", "e"},    {"..", "f"},    {"", "g"},
    };
    // Seven one-byte files make the declared size 7.
    ASSERT_TRUE(newEmail(client, kEmailId, 7).startsWith("310 "));
    for (const auto &file : files)
        upload(client, file.first, file.second);
    ASSERT_TRUE(client.command("FINM").startsWith("250 "));

    // Finished e-mails live under done/<emailId> in the storage directory.
    const QString folder = QDir(session.server.storageDir()).filePath(QStringLiteral("done/") + QString::fromLatin1(kEmailId));
    const QJsonArray stored = storedFiles(session.server, kEmailId);
    ASSERT_EQ(stored.size(), files.size());
    QStringList storedNames;
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject entry = stored[i].toObject();
        const QString storedName = entry.value("storedName").toString();
        SCOPED_TRACE(storedName.toStdString());
        EXPECT_EQ(entry.value("name").toString(), QString::fromUtf8(files[i].first));
        const QFileInfo info(folder + QLatin1Char('/') + storedName);
        // The stored file's directory must be the e-mail's folder itself, so no name reaches
        // outside it or into a subfolder.
        EXPECT_EQ(info.absolutePath(), folder);
        EXPECT_EQ(readFile(info.filePath()), files[i].second);
        storedNames << storedName;
    }
    // Removing duplicates must leave all seven names, so no two files shared a stored name.
    storedNames.removeDuplicates();
    EXPECT_EQ(storedNames.size(), files.size());
    EXPECT_FALSE(QFileInfo::exists(QDir(session.server.storageDir()).filePath(QStringLiteral("escape.txt"))));
    // The manifest still reads correctly even though one upload was named manifest.json.
    EXPECT_EQ(session.server.manifest(QString::fromLatin1(kEmailId)).value("emailId").toString(), QString::fromLatin1(kEmailId));
}

TEST(ReferenceServerProtocol, ClosesTheConnectionWhenTheZeroBlockIsNotZero)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.open());
    ASSERT_TRUE(newEmail(session.client, kEmailId, 10).startsWith("310 "));
    ASSERT_TRUE(session.client.command("NEWA a.bin, 0").startsWith("410 "));
    QByteArray notZero = ProtocolClient::kZeroBlock;
    // Setting a single byte of the zero block to 1 is enough for the server to end the connection.
    notZero[700] = 1;
    session.client.sendRaw(notZero + "0123456789FINA\r\n");
    EXPECT_TRUE(session.client.waitForDisconnected());
}

TEST(ReferenceServerProtocol, KeepsConnectionsApartWhenTheyInterleave)
{
    Session first;
    ASSERT_NO_FATAL_FAILURE(first.open());
    ProtocolClient second;
    ASSERT_TRUE(second.connectTo(first.server.port()));
    ASSERT_TRUE(second.login(kAlice.user.toUtf8(), kAlice.password.toUtf8()).startsWith("210 "));

    const QByteArray otherId = "1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
    const QByteArray one = fileBytes(50000, 7);
    const QByteArray two = fileBytes(30000, 8);
    ASSERT_TRUE(newEmail(first.client, kEmailId, one.size()).startsWith("310 "));
    ASSERT_TRUE(newEmail(second, otherId, two.size()).startsWith("310 "));
    ASSERT_TRUE(first.client.command("NEWA one.bin, 0").startsWith("410 "));
    ASSERT_TRUE(second.command("NEWA two.bin, 0").startsWith("410 "));
    // The first connection is left mid-file with no marker while the second sends a whole file,
    // then the first finishes. Per-connection upload state must not mix.
    ASSERT_TRUE(first.client.sendRaw(ProtocolClient::kZeroBlock + one.left(20000)));
    EXPECT_TRUE(second.sendFileData(two).startsWith("300 "));
    ASSERT_TRUE(first.client.sendRaw(one.mid(20000) + "FINA\r\n"));
    // sendRaw does not read, so the 300 reply is collected here.
    EXPECT_TRUE(first.client.readReply().startsWith("300 "));
    EXPECT_TRUE(first.client.command("FINM").startsWith("250 "));
    EXPECT_TRUE(second.command("FINM").startsWith("250 "));

    EXPECT_EQ(readFile(first.server.finishedFilePath(QString::fromLatin1(kEmailId), "one.bin")), one);
    EXPECT_EQ(readFile(first.server.finishedFilePath(QString::fromLatin1(otherId), "two.bin")), two);
}

TEST(ReferenceServerProtocol, MarkerFollowedByMoreDataWithinTheQuietTimeIsFileContent)
{
    // A long quiet time, and pauses far shorter than it, so that the server
    // sees reads that end in the marker or in part of it.
    Session session({kAlice}, {QStringLiteral("--fina-quiet-ms"), QStringLiteral("1000")});
    ASSERT_NO_FATAL_FAILURE(session.open());
    ProtocolClient &client = session.client;
    // Piece 0 ends in the whole marker, piece 1 ends in "FI", and piece 2 starts with "NA\r\n".
    // The file thus contains one whole marker and one split across two reads.
    const QList<QByteArray> pieces = {
        ProtocolClient::kZeroBlock + fileBytes(500, 9) + "FINA\r\n",
        fileBytes(500, 10) + "FI",
        "NA\r\n" + fileBytes(500, 11),
    };
    // Dropping the 1024-byte zero block leaves 500 + 6 + 500 + 2 + 4 + 500 = 1512 bytes of
    // content.
    const QByteArray content = (pieces[0] + pieces[1] + pieces[2]).mid(1024);
    ASSERT_TRUE(newEmail(client, kEmailId, content.size()).startsWith("310 "));
    ASSERT_TRUE(client.command("NEWA paced.bin, 0").startsWith("410 "));
    for (const QByteArray &piece : pieces) {
        ASSERT_TRUE(client.sendRaw(piece));
        QThread::msleep(20);
    }
    // This marker is followed by silence. readReply waits up to kWaitMs, which is longer than the
    // 1000 ms quiet time, so the server can end the file.
    ASSERT_TRUE(client.sendRaw("FINA\r\n"));
    EXPECT_TRUE(client.readReply().startsWith("300 "));
    ASSERT_TRUE(client.command("FINM").startsWith("250 "));
    EXPECT_EQ(readFile(session.server.finishedFilePath(QString::fromLatin1(kEmailId), "paced.bin")), content);
}

TEST(ReferenceServerProtocol, MuteOptionStopsAllRepliesFromThatCommandOn)
{
    Session session({kAlice}, {QStringLiteral("--mute-after"), QStringLiteral("NEWA")});
    ASSERT_NO_FATAL_FAILURE(session.open());
    ASSERT_TRUE(newEmail(session.client, kEmailId, 1).startsWith("310 "));
    // Both commands go in one write, and neither NEWA nor SUBJ may get an answer.
    ASSERT_TRUE(session.client.sendRaw("NEWA a.bin, 0\r\nSUBJ x\r\n"));
    // A muted server never answers, so a short wait cannot give a false alarm.
    EXPECT_EQ(session.client.readReply(300), QByteArray());
    // Muting stops the replies but leaves the connection open.
    EXPECT_TRUE(session.client.isConnected());
}

} // namespace
