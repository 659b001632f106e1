// The reference server against clients that do not play by the rules.
#include "ProtocolClient.h"
#include "ReferenceServer.h"
#include "ServerTestData.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

// Both accounts come from the same server, so one e-mail id can be tried from each.
const ReferenceServer::Account kAlice = ReferenceServer::defaultAccount();
// A data limit of 10000 is what the data-limit test pushes against.
const ReferenceServer::Account kMallory{QStringLiteral("mallory@example.test"), QStringLiteral("pw"),
                                        QStringLiteral("9d3f6a5e-1c2b-4a7d-8e9f-112233445566"), 10000};
// One id that both accounts use, so ownership is decided by the server, not by the id.
const QByteArray kEmailId = "1c8a5a52-8f3e-4d8e-9a51-3f9e1c2b7d40";

bool loginAs(ProtocolClient &client, quint16 port, const ReferenceServer::Account &account)
{
    // The && stops at a failed connect, so login is only tried on a connection that sent its
    // greeting.
    return client.connectTo(port) && client.login(account.user.toUtf8(), account.password.toUtf8()).startsWith("210 ");
}

QByteArray attachmentIdOf(const QByteArray &reply)
{
    // The reply is "410 Send attachment id: " (24 characters) followed by the id, so the id starts
    // at character 25.
    return fieldFrom(reply, 25);
}

} // namespace

// IDs are public (they are in the download links): another account's NEWM
// with one took the e-mail over, open or finished.
TEST(ReferenceServerHostile, AnotherAccountCannotTakeAnEmailById)
{
    ReferenceServer server({kAlice, kMallory});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient alice, mallory;
    ASSERT_TRUE(loginAs(alice, server.port(), kAlice));
    ASSERT_TRUE(loginAs(mallory, server.port(), kMallory));

    // The declared size 5 matches the five bytes of "alice" sent next.
    ASSERT_TRUE(alice.command("NEWM " + kEmailId + ", 5, 4").startsWith("310 "));
    const QByteArray id = attachmentIdOf(alice.command("NEWA a.bin, 0"));
    ASSERT_TRUE(alice.sendFileData("alice").startsWith("300 "));
    // The e-mail is still open on alice's connection here, and both the new and the resume command
    // from the other account get the same 553.
    for (const char *command : {"NEWM", "RESM"})
        EXPECT_EQ(mallory.command(command + (" " + kEmailId) + ", 1, 4"), "553 E-mail belongs to another account\r\n");
    // The refusal must not close or disturb the owner's session.
    ASSERT_TRUE(alice.isConnected()) << "the owner's connection goes on";
    ASSERT_TRUE(alice.command("FINM").startsWith("250 "));

    // The same two commands are tried again once the e-mail is finished.
    for (const char *command : {"NEWM", "RESM"})
        EXPECT_EQ(mallory.command(command + (" " + kEmailId) + ", 1, 4"), "553 E-mail belongs to another account\r\n");
    // Both refusals left kMallory's connection with no open e-mail, so FINM has nothing to finish.
    EXPECT_EQ(mallory.command("FINM"), "503 No e-mail started\r\n");
    const QJsonObject manifest = server.manifest(QString::fromLatin1(kEmailId));
    EXPECT_EQ(manifest.value("account").toString(), kAlice.user);
    // The attachment id from alice's upload is still the one in the manifest, so nothing was
    // replaced.
    EXPECT_EQ(manifest.value("files").toArray().first().toObject().value("attachmentId").toString(), QString::fromLatin1(id));
}

// "NEWM …, 1" stored 30 MB on a 10 MB account: the limit holds for what is
// stored, and a resume cannot add to it either.
TEST(ReferenceServerHostile, DataLimitHoldsForTheBytesActuallyStored)
{
    ReferenceServer server({kMallory});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    // Attempt 0 opens the e-mail with NEWM and attempt 1 resumes it with RESM on a fresh
    // connection. Each sends far more data than the limit allows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ProtocolClient client;
        ASSERT_TRUE(loginAs(client, server.port(), kMallory));
        // A declared size of 1 passes the size check, so only the bytes actually sent can hit the
        // limit.
        ASSERT_TRUE(client.command((attempt ? "RESM " : "NEWM ") + kEmailId + ", 1, 4").startsWith("310 "));
        const QByteArray reply = client.command("NEWA big.bin, 0");
        ASSERT_TRUE(reply.startsWith("410 ")) << reply.constData();
        // The result is not checked because the server may close the connection part way through
        // the send.
        client.sendRaw(ProtocolClient::kZeroBlock + fileBytes(30000, 3) + "FINA\r\n");
        EXPECT_TRUE(client.waitForDisconnected()) << "attempt " << attempt;
    }
    qint64 partBytes = 0;
    // Walks every subdirectory for .part files, which hold data the server stored but never
    // finished. Across both attempts they must stay within the 10000 limit.
    QDirIterator it(server.storageDir(), {"*.part"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        partBytes += QFileInfo(it.next()).size();
    EXPECT_LE(partBytes, kMallory.dataLimit);
    EXPECT_TRUE(server.logText().contains("data limit"));
}

TEST(ReferenceServerHostile, BodyAndRecipientsAreBoundedInMemory)
{
    ReferenceServer server({kAlice});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(loginAs(client, server.port(), kAlice));
    ASSERT_TRUE(client.command("NEWM " + kEmailId + ", 0, 4").startsWith("310 "));
    // Exactly 1000 recipients are accepted, and the 1001st is refused with 552.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(client.command("RECP r" + QByteArray::number(i) + "@example.test"), "350 Recipient added\r\n");
    EXPECT_EQ(client.command("RECP one.too.many@example.test"), "552 Too many recipients\r\n");
    ASSERT_EQ(client.command("BODY"), "360 Send body\r\n");
    // Each round is 1024 lines of 1002 bytes, 1,026,048 bytes in all. The 16 MiB limit (16,777,216
    // bytes) is passed during round 17, so 20 rounds are enough.
    const QByteArray line = QByteArray(1000, 'b') + "\r\n";
    QByteArray body;
    for (int i = 0; i < 1024; ++i)
        body += line;
    // The loop stops as soon as the server has closed, and failed sends are not checked.
    for (int mib = 0; mib < 20 && client.isConnected(); ++mib)
        client.sendRaw(body, 65536);
    EXPECT_TRUE(client.waitForDisconnected()) << "a body above 16 MiB ends the connection";
    EXPECT_TRUE(server.logText().contains("body longer than"));
}

// A file whose bytes end in "FINA\r\n" just as its sender pauses is taken as
// finished; the rest of it then arrived as "commands" and went into the
// command log (518 MB of binary). Now the connection ends at the first
// binary line, nothing of it is logged, and a resume completes the file.
TEST(ReferenceServerHostile, FileDataAfterAPauseAtAMarkerIsNeitherParsedNorLogged)
{
    ReferenceServer server({kAlice});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    // The first part ends in the marker, just as a file would if its sender paused right after
    // those bytes.
    const QByteArray first = fileBytes(5000, 11) + "FINA\r\n";
    QByteArray rest = fileBytes(5000, 12);
    // A CR LF at offset 100 makes the leftover bytes split into a 102-byte binary "line" once the
    // server reads them as commands.
    rest.replace(100, 2, "\r\n");
    const QByteArray file = first + rest;

    ProtocolClient client;
    ASSERT_TRUE(loginAs(client, server.port(), kAlice));
    // The declared size covers the whole file, marker included, so the later resume fits within
    // it.
    ASSERT_TRUE(client.command("NEWM " + kEmailId + ", " + QByteArray::number(file.size()) + ", 4").startsWith("310 "));
    const QByteArray id = attachmentIdOf(client.command("NEWA paused.bin, 0"));
    // readReply then waits with nothing more sent, and that pause is long enough for the server to
    // take the marker as the end of the file.
    client.sendRaw(ProtocolClient::kZeroBlock + first);
    EXPECT_TRUE(client.readReply().startsWith("300 ")) << "the pause ended the file";
    // The rest reaches a server that is already back to reading commands.
    client.sendRaw(rest + "FINA\r\n");
    EXPECT_TRUE(client.waitForDisconnected());
    const QString log = server.logText();
    EXPECT_TRUE(log.contains("binary data where a command was expected"));
    EXPECT_FALSE(log.contains("unknown command")) << "no line of the file was taken as a command";
    // The rest alone is 5000 bytes, so a log under 4096 characters cannot contain it.
    EXPECT_LT(log.size(), 4096) << "nothing of the file went into the log";

    ProtocolClient again;
    ASSERT_TRUE(loginAs(again, server.port(), kAlice));
    ASSERT_TRUE(again.command("RESM " + kEmailId + ", " + QByteArray::number(file.size()) + ", 4").startsWith("310 "));
    const QByteArray resume = again.command("RESA " + id + ", 0");
    ASSERT_TRUE(resume.startsWith("430 ")) << resume.constData();
    // The held count follows "430 Resume attachment at: " (26 characters), so it starts at
    // character 27.
    const qint64 held = fieldFrom(resume, 27).toLongLong();
    // first holds 5006 bytes, so 5000 are held: only the data before the marker.
    EXPECT_EQ(held, first.size() - 6) << "the marker itself was never stored";
    // Resuming from 5000 sends the marker and the rest as data, so the stored file has "FINA\r\n"
    // inside it.
    ASSERT_TRUE(again.sendFileData(file.mid(held)).startsWith("300 "));
    ASSERT_TRUE(again.command("FINM").startsWith("250 "));
    EXPECT_EQ(readFile(server.finishedFilePath(QString::fromLatin1(kEmailId), "paused.bin")), file);
}

TEST(ReferenceServerHostile, UnknownCommandsAreCountedNotCopied)
{
    ReferenceServer server({kAlice});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(server.port()));
    // The command is sent before any login, and unknown commands are answered even then.
    EXPECT_EQ(client.command("XYZW secret text"), "500 Unknown command\r\n");
    EXPECT_FALSE(server.logText().contains("secret text"));
    // Up to 20 more unknown commands are sent, and the loop stops once the server has closed. The
    // exact threshold is not pinned down here.
    for (int i = 0; i < 20 && client.isConnected(); ++i)
        client.command("NOPE");
    EXPECT_TRUE(client.waitForDisconnected()) << "a client that speaks no protocol is let go";
}

// A client killed after the server finished its e-mail, before it removed
// its queue file, sends the e-mail again with the ids it had: the files came
// back under their ids instead of their names.
TEST(ReferenceServerHostile, AnEmailSentAgainKeepsItsFileNames)
{
    ReferenceServer server({kAlice});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(loginAs(client, server.port(), kAlice));
    ASSERT_TRUE(client.command("NEWM " + kEmailId + ", 5, 4").startsWith("310 "));
    const QByteArray id = attachmentIdOf(client.command("NEWA photo.jpg, 0"));
    ASSERT_TRUE(client.sendFileData("12345").startsWith("300 "));
    ASSERT_TRUE(client.command("FINM").startsWith("250 "));

    // The same connection sends the finished e-mail again with its old attachment id.
    ASSERT_TRUE(client.command("RESM " + kEmailId + ", 5, 4").startsWith("310 "));
    // The server answers 410 (send it afresh) rather than 430, since the finished e-mail is not
    // resumed.
    ASSERT_TRUE(client.command("RESA " + id + ", 0").startsWith("410 "));
    ASSERT_TRUE(client.sendFileData("12345").startsWith("300 "));
    ASSERT_TRUE(client.command("FINM").startsWith("250 "));
    // The file is found under photo.jpg, its original name.
    EXPECT_EQ(readFile(server.finishedFilePath(QString::fromLatin1(kEmailId), "photo.jpg")), "12345");
}
