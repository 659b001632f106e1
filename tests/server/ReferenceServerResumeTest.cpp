/*
 * Checks that an upload cut off part way can be resumed, by dropping connections with
 * --drop-after-bytes and by restarting the server. A second connection resumes with RESM and RESA
 * and reads the held count from the 430 reply. It then sends only the bytes from that count on,
 * and the finished file must equal the original byte for byte. Other tests check that the open
 * e-mail, held bytes and used data limit survive a restart, and that ids the server does not know
 * start a fresh upload.
 */
#include "ProtocolClient.h"
#include "ReferenceServer.h"
#include "ServerTestData.h"

#include <QJsonArray>

#include <algorithm>

#include <gtest/gtest.h>

using namespace servertest;

namespace {

const ReferenceServer::Account kAlice = ReferenceServer::defaultAccount();
const QByteArray kEmailId = "9b1d2c3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e";
// The byte count after which the drop option cuts the connection in the parameterised cases.
constexpr qint64 kDropAt = 7000;

QByteArray login(ProtocolClient &client, quint16 port)
{
    // A non-empty text makes the caller's startsWith("210 ") fail with a readable value.
    if (!client.connectTo(port))
        return "no connection";
    return client.login(kAlice.user.toUtf8(), kAlice.password.toUtf8());
}

// The file in the drop cases: nothing marker-like near the drop point unless
// the case puts it there.
QByteArray quietFile(qsizetype size)
{
    QByteArray file = fileBytes(size, 21);
    const qsizetype from = kDropAt - 10;
    // Bytes 6990 to 7009 become 'x'. For a size of 6994 only 4 bytes are replaced, which grows the
    // array to 7010, and left(size) cuts it back to 6994.
    file.replace(from, std::min<qsizetype>(20, size - from), QByteArray(20, 'x'));
    return file.left(size);
}

struct DropCase
{
    const char *name;
    qsizetype size;
    // -1 leaves the file without any marker.
    qsizetype markerAt; // where "FINA\r\n" sits in the file; -1: nowhere
    // The exact count the 430 reply must report.
    qint64 held;        // what the server may claim after the drop
};

void PrintTo(const DropCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReferenceServerDrop : public ::testing::TestWithParam<DropCase>
{
};

// The connection breaks after kDropAt file bytes. Bytes that could be the
// start of the end marker are not kept, so the held count can be a little
// lower than what arrived; resuming from it must give the exact file.
TEST_P(ReferenceServerDrop, ResumesOnANewConnectionFromTheBytesItHolds)
{
    const DropCase &c = GetParam();
    QByteArray file = quietFile(c.size);
    if (c.markerAt >= 0)
        file.replace(c.markerAt, 6, "FINA\r\n");

    ReferenceServer server({kAlice}, {QStringLiteral("--drop-after-bytes"), QString::number(kDropAt)});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());

    ProtocolClient first;
    ASSERT_TRUE(login(first, server.port()).startsWith("210 "));
    const QByteArray ready = first.command("NEWM " + kEmailId + ", " + QByteArray::number(file.size()) + ", 1");
    ASSERT_TRUE(ready.startsWith("310 ")) << ready.constData();
    const QByteArray attachment = first.command("NEWA big.bin, 0");
    ASSERT_TRUE(attachment.startsWith("410 ")) << attachment.constData();
    const QByteArray id = fieldFrom(attachment, 25);
    // The result is not checked because the server drops the connection during the send.
    first.sendRaw(ProtocolClient::kZeroBlock + file + "FINA\r\n");
    ASSERT_TRUE(first.waitForDisconnected());

    ProtocolClient second;
    ASSERT_TRUE(login(second, server.port()).startsWith("210 "));
    const QByteArray again = second.command("RESM " + kEmailId + ", " + QByteArray::number(file.size()) + ", 1");
    ASSERT_TRUE(again.startsWith("310 ")) << again.constData();
    // The resumed e-mail keeps the server guid it got from NEWM.
    EXPECT_EQ(lastWord(again), lastWord(ready));
    const QByteArray resume = second.command("RESA " + id + ", 0");
    ASSERT_EQ(resume.left(26), "430 Resume attachment at: ") << resume.constData();
    const qint64 held = fieldFrom(resume, 27).toLongLong();
    EXPECT_EQ(held, c.held);
    // Sending from the held count, not from what was sent, must still rebuild the exact file.
    EXPECT_TRUE(second.sendFileData(file.mid(held)).startsWith("300 "));
    ASSERT_TRUE(second.command("FINM").startsWith("250 "));

    EXPECT_EQ(readFile(server.finishedFilePath(QString::fromLatin1(kEmailId), "big.bin")), file);
    const QJsonArray files = server.manifest(QString::fromLatin1(kEmailId)).value("files").toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject().value("sha256").toString(), sha256Hex(file));
}

// InsideAMarker puts the marker at 6997, so "FIN" arrives before the drop and is not kept, giving
// 6997. RightAfterAMarker puts a whole marker at 6994–6999, which is also not kept, giving 6994.
// In RightAfterTheEndMarker the file is 6994 bytes, so file.mid(6994) is empty and the resume
// sends only the zero block and the marker.
INSTANTIATE_TEST_SUITE_P(Cases, ReferenceServerDrop,
                         ::testing::Values(DropCase{"PlainData", 20000, -1, kDropAt},
                                           DropCase{"InsideAMarkerInTheFile", 20000, kDropAt - 3, kDropAt - 3},
                                           DropCase{"RightAfterAMarkerInTheFile", 20000, kDropAt - 6, kDropAt - 6},
                                           // The client's real FINA was the last thing to arrive.
                                           DropCase{"RightAfterTheEndMarker", kDropAt - 6, -1, kDropAt - 6}),
                         [](const ::testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

TEST(ReferenceServerResume, SurvivesARestartOfTheServer)
{
    // A data limit of 100000 leaves room for the whole 23000-byte e-mail.
    const ReferenceServer::Account account{QStringLiteral("rita@example.test"), QStringLiteral("pw"),
                                           QStringLiteral("3c3c3c3c-1111-4222-8333-444455556666"), 100000};
    const QByteArray small = fileBytes(3000, 31);
    const QByteArray large = fileBytes(20000, 32);
    // The limit counts the bytes of the whole connection: all of the first
    // file and 4000 bytes of the second.
    ReferenceServer server({account}, {QStringLiteral("--drop-after-bytes"), QStringLiteral("7000")});
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    const quint16 port = server.port();

    ProtocolClient first;
    ASSERT_TRUE(first.connectTo(port));
    ASSERT_TRUE(first.login("rita@example.test", "pw").startsWith("210 "));
    // 23000 is 3000 + 20000, the sizes of both files.
    const QByteArray ready = first.command("NEWM " + kEmailId + ", 23000, 2");
    ASSERT_TRUE(ready.startsWith("310 "));
    const QByteArray smallId = fieldFrom(first.command("NEWA small.bin, 0"), 25);
    EXPECT_TRUE(first.sendFileData(small).startsWith("300 "));
    const QByteArray largeId = fieldFrom(first.command("NEWA large.bin, 0"), 25);
    // Unchecked because the connection is dropped mid-file.
    first.sendRaw(ProtocolClient::kZeroBlock + large + "FINA\r\n");
    ASSERT_TRUE(first.waitForDisconnected());

    // Without the drop switch this time: it would count afresh in the new process.
    ASSERT_TRUE(server.restart({})) << qPrintable(server.errorString());
    // The same port lets clients reconnect as they would after a real restart.
    EXPECT_EQ(server.port(), port);

    ProtocolClient second;
    ASSERT_TRUE(second.connectTo(server.port()));
    ASSERT_TRUE(second.login("rita@example.test", "pw").startsWith("210 "));
    const QByteArray again = second.command("RESM " + kEmailId + ", 23000, 2");
    ASSERT_TRUE(again.startsWith("310 "));
    EXPECT_EQ(lastWord(again), lastWord(ready));
    // The finished file: all of it is held, only the zero block and FINA follow.
    EXPECT_EQ(second.command("RESA " + smallId + ", 0"), "430 Resume attachment at: 3000\r\n");
    EXPECT_TRUE(second.sendFileData(QByteArray()).startsWith("300 "));
    EXPECT_EQ(second.command("RESA " + largeId + ", 0"), "430 Resume attachment at: 4000\r\n");
    EXPECT_TRUE(second.sendFileData(large.mid(4000)).startsWith("300 "));
    EXPECT_TRUE(second.command("SUBJ after restart").startsWith("200"));
    // 100000 - 23000 = 77000 is the data the account has left.
    EXPECT_EQ(second.command("FINM"), "250 77000, 1\r\n");

    const QJsonObject manifest = server.manifest(QString::fromLatin1(kEmailId));
    EXPECT_EQ(manifest.value("subject").toString(), QStringLiteral("after restart"));
    const QJsonArray files = manifest.value("files").toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toObject().value("sha256").toString(), sha256Hex(small));
    EXPECT_EQ(files[1].toObject().value("sha256").toString(), sha256Hex(large));
    EXPECT_EQ(readFile(server.finishedFilePath(QString::fromLatin1(kEmailId), "small.bin")), small);
    EXPECT_EQ(readFile(server.finishedFilePath(QString::fromLatin1(kEmailId), "large.bin")), large);

    // What the account has used is remembered as well.
    ASSERT_TRUE(server.restart()) << qPrintable(server.errorString());
    ProtocolClient third;
    ASSERT_TRUE(third.connectTo(server.port()));
    ASSERT_TRUE(third.login("rita@example.test", "pw").startsWith("210 "));
    // 77001 is one over what is left, so the used amount must have survived the second restart.
    EXPECT_EQ(third.command("NEWM 5d5d5d5d-0000-4000-8000-000000000002, 77001, 4"), "320 Email too large\r\n");
}

TEST(ReferenceServerResume, StartsAfreshWhatItDoesNotKnow)
{
    ReferenceServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.errorString());
    ProtocolClient client;
    ASSERT_TRUE(login(client, server.port()).startsWith("210 "));

    // RESM for an e-mail the server does not know is accepted as a new e-mail.
    EXPECT_TRUE(client.command("RESM " + kEmailId + ", 5, 4").startsWith("310 "));
    // An unknown attachment id gets 410 with a new id instead of 430.
    const QByteArray reply = client.command("RESA 00000000-dead-4bee-8f00-000000000000, 0");
    ASSERT_EQ(reply.left(24), "410 Send attachment id: ") << reply.constData();
    const QByteArray id = fieldFrom(reply, 25);
    EXPECT_NE(id, "00000000-dead-4bee-8f00-000000000000");
    EXPECT_TRUE(client.sendFileData("hello").startsWith("300 "));
    ASSERT_TRUE(client.command("FINM").startsWith("250 "));

    const QJsonArray files = server.manifest(QString::fromLatin1(kEmailId)).value("files").toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject().value("attachmentId").toString(), QString::fromLatin1(id));
    // RESA carries no file name, so the stored name is read back from the manifest.
    EXPECT_EQ(readFile(server.finishedFilePath(QString::fromLatin1(kEmailId), files[0].toObject().value("name").toString())),
              "hello");
}

} // namespace
