/*
 * Drives ServerCommunicator through scripted conversations with a fake server, entirely in memory.
 * Each test writes server replies with socket.reply, reads what the client put on the wire with
 * takeSent or sends, and releases the next outgoing piece with completeSend. The client's signals
 * become strings in events, and its message boxes land in boxes.shown, so a test can compare whole
 * sequences. The helpers build on each other: logIn must run before SendEmail, and startUpload
 * leaves the client waiting for the 410, 430 or 420 reply that starts an attachment's file data.
 */
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedSocket.h"
#include "ServerCommunicator.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The client sends these 1024 zero bytes first after a 410 or 430 reply, before any file bytes, so
// every expected stream below starts with them.
const QByteArray kZeros(1024, '\0');

// Members are constructed in declaration order, so env, settings and boxes already exist when
// communicator is built from them in the initializer list.
class ServerCommunicatorTest : public ::testing::Test
{
public:
    ServerCommunicatorTest()
        : settings(env.log())
        , communicator(settings, env.log(), boxes)
    {
        // The variable is read only during RefreshSettings and then removed so it cannot reach
        // other tests; logIn checks that the host and port parsed from it are used.
        qputenv("PORVALO_SERVER", "127.0.0.1:4430");
        settings.RefreshSettings();
        qunsetenv("PORVALO_SERVER");
        settings.setUsername(QStringLiteral("ann@mail.test"));
        settings.setPassword(QStringLiteral("secret"));
        // The scripted socket must be installed before ConnectToServer, otherwise the client would
        // open a real connection.
        communicator.SetSocket(&socket);
        // The guid is appended verbatim, so any line end left in a reply shows up in the recorded
        // text, as in EmailReady(SERVER-GUID\r\n) further down.
        QObject::connect(&communicator, &ServerCommunicator::ConnectedToServer, [this](const QString &guid) { events << "ConnectedToServer(" + guid + ")"; });
        QObject::connect(&communicator, &ServerCommunicator::DisconnectedFromServer, [this] { events << "DisconnectedFromServer"; });
        QObject::connect(&communicator, &ServerCommunicator::EmailReady, [this](const QString &guid) { events << "EmailReady(" + guid + ")"; });
        QObject::connect(&communicator, &ServerCommunicator::EmailIsTooLarge, [this] { events << "EmailIsTooLarge"; });
        // remaining is printed with no decimals in fixed notation, so 1048576 reads as 1048576 and
        // not in exponent form.
        QObject::connect(&communicator, &ServerCommunicator::EmailFinished, [this](double remaining, qint32 n) { events << QStringLiteral("EmailFinished(%1, %2)").arg(remaining, 0, 'f', 0).arg(n); });
        QObject::connect(&communicator, &ServerCommunicator::StartAttachment, [this](const EmailAttachmentPtr &a) { events << "StartAttachment(" + a->get_Filename() + ")"; });
        QObject::connect(&communicator, &ServerCommunicator::AttachmentFinished, [this](const EmailAttachmentPtr &a) { events << "AttachmentFinished(" + a->get_Filename() + ")"; });
        QObject::connect(&communicator, &ServerCommunicator::ErrorOccured, [this](const QString &text) { events << "ErrorOccured(" + text + ")"; });
    }

    // Each call overwrites any earlier file of the same name, which lets loops reuse "f.bin" with
    // new content.
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = env.path("files/" + name);
        TestEnvironment::writeFile(path, content);
        return path;
    }

    // The fixed ID reappears in the NEWM and RESM lines the tests expect. The e-mail has no
    // recipients, password or body unless a test adds them.
    EmailPtr email(const QList<QPair<QString, QByteArray>> &files)
    {
        auto e = std::make_shared<Email>(settings);
        e->set_ID(QStringLiteral("0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516"));
        e->set_EmailSource(Email::ComposeWindow);
        e->set_Subject(QStringLiteral("Figures"));
        for (const auto &f : files) {
            auto attachment = std::make_shared<EmailAttachment>();
            attachment->set_FilePath(file(f.first, f.second));
            e->AddAttachment(attachment);
        }
        return e;
    }

    // Traces the handshake: nothing is sent until the 220 greeting, then HELO, then LOGN with the
    // user name and password. The last word of the 210 reply becomes the account guid, and the
    // client ends up waiting for an e-mail.
    void logIn()
    {
        events.clear();
        socket.sends.clear();
        communicator.ConnectToServer();
        EXPECT_EQ(socket.connectedHost, "127.0.0.1");
        EXPECT_EQ(socket.connectedPort, 4430);
        EXPECT_TRUE(socket.sends.isEmpty()) << "the server speaks first";
        socket.reply("220 ready\r\n");
        EXPECT_EQ(socket.takeSent(), "HELO 3002002\r\n");
        socket.reply("200 hi\r\n");
        EXPECT_EQ(socket.takeSent(), "LOGN ann@mail.test, secret\r\n");
        socket.reply("210 Welcome ACCOUNT-GUID\r\n");
        ASSERT_EQ(events.takeFirst(), "ConnectedToServer(ACCOUNT-GUID)");
        EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::AwaitingEmailReply);
    }

    // Starts `e` up to the data phase of its first attachment.
    void startUpload(const EmailPtr &e)
    {
        // logIn clears events and sends, so each call starts a fresh conversation on the same
        // fixture.
        logIn();
        communicator.SendEmail(e);
        // The 310 reply has no CR LF, and the NEWA or RESA it triggers is discarded with the next
        // takeSent; the test then sends the attachment reply itself.
        socket.takeSent();
        socket.reply("310 Email ready SERVER-GUID");
        socket.takeSent();
        events.clear();
    }

    // Answers every piece with a send-complete until the client stops sending.
    QByteArray pumpSendCompletes()
    {
        // Each round collects what the previous step sent and then releases the next piece. The
        // guard of 10000 rounds stops the loop if the client never leaves SendingFileData. The
        // final takeSent picks up the last step, which carries FINA.
        QByteArray all;
        for (int guard = 0; guard < 10000 && communicator.clientStatus() == ServerCommunicator::SendingFileData; ++guard) {
            all += socket.takeSent();
            socket.completeSend();
        }
        return all + socket.takeSent();
    }

    TestEnvironment env;
    AppSettings settings;
    ScriptedMessageBoxes boxes;
    ScriptedSocket socket;
    ServerCommunicator communicator;
    QStringList events;
};

} // namespace

TEST_F(ServerCommunicatorTest, WholeConversationForOneEmail)
{
    // i * 7 truncated to a char gives each position a value that repeats only every 256 bytes, so
    // a shifted piece fails the comparison.
    QByteArray content(3000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    EmailPtr e = email({{"a.dat", content}});
    e->AddRecipient(QStringLiteral("r1@mail.test"));
    e->AddRecipient(QStringLiteral("r2@mail.test"));
    e->set_Password(QStringLiteral("pw"));
    e->set_Body(QStringLiteral("line one\r\nline two"));

    logIn();
    communicator.SendEmail(e);
    // 3000 is the attachment size; the last field is checked as it stands.
    EXPECT_EQ(socket.takeSent(), "NEWM 0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516, 3000, 4\r\n");
    socket.reply("310 Email ready SERVER-GUID\r\n");
    EXPECT_EQ(socket.takeSent(), "NEWA a.dat, 0\r\n");
    socket.reply("410 Send attachment id: ATT-77\r\n");
    EXPECT_EQ(e->get_attachments().first()->get_ID(), "ATT-77");
    // After the 410 reply, the zero block and the first 1460-byte piece go out in the same step,
    // before any send-complete.
    ASSERT_EQ(socket.sends.size(), 2);
    EXPECT_EQ(socket.sends.at(0), kZeros);
    EXPECT_EQ(socket.sends.at(1), content.left(1460));
    socket.sends.clear();
    // The client is sending file data, so this reply is ignored and nothing is sent in answer.
    socket.reply("0 ignored while sending"); // received data is ignored in this state
    socket.completeSend();
    EXPECT_EQ(socket.takeSent(), content.mid(1460, 1460));
    socket.completeSend();
    // 3000 - 2920 = 80 bytes remain, and FINA follows them in the same step.
    EXPECT_EQ(socket.takeSent(), content.mid(2920) + "FINA\r\n");
    socket.completeSend(); // a late send-complete after FINA changes nothing
    EXPECT_TRUE(socket.sends.isEmpty());
    socket.reply("300 Attachment complete\r\n");
    EXPECT_EQ(socket.takeSent(), "SUBJ Figures\r\n");
    socket.reply("200 ok\r\n");
    EXPECT_EQ(socket.takeSent(), "PASS pw\r\n");
    socket.reply("350 ok\r\n");
    EXPECT_EQ(socket.takeSent(), "RECP r1@mail.test\r\n");
    socket.reply("350 ok\r\n");
    EXPECT_EQ(socket.takeSent(), "RECP r2@mail.test\r\n");
    socket.reply("350 ok\r\n");
    EXPECT_EQ(socket.takeSent(), "BODY\r\n");
    socket.reply("360 go\r\n");
    EXPECT_EQ(socket.takeSent(), "line one\r\n");
    socket.reply("0 ignored while sending body lines");
    socket.completeSend();
    EXPECT_EQ(socket.takeSent(), "line two\r\n");
    socket.completeSend();
    EXPECT_EQ(socket.takeSent(), "FINB\r\n");
    socket.reply("361 ok\r\n");
    EXPECT_EQ(socket.takeSent(), "FINM\r\n");
    socket.reply("250 1048576, 3\r\n");

    // EmailReady carries everything after "Email ready", line end included, because that reply
    // ended in CR LF.
    EXPECT_EQ(events, (QStringList{"EmailReady(SERVER-GUID\r\n)", "StartAttachment(a.dat)", "AttachmentFinished(a.dat)",
                                   "EmailFinished(1048576, 3)"}));
    EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::AwaitingEmailReply);
    // Only file bytes are counted: 3000, without the zero block or any command text.
    EXPECT_EQ(communicator.totalBytesTransferred(), 3000);
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QByteArray log = TestEnvironment::readFile(env.log().logFilePath());
    EXPECT_TRUE(log.contains("Start ServerCommunicator.SendEmail()"));
    EXPECT_TRUE(log.contains("Finished ServerCommunicator.DataArrival()"));
}

TEST_F(ServerCommunicatorTest, FileDataPieces)
{
    // Each case gives the file content, the reply that starts the data, the exact bytes expected
    // on the wire, and the value totalBytesTransferred must reach.
    const struct {
        const char *name;
        QByteArray content;
        const char *reply;
        QByteArray expected;
        qint64 counted;
    } cases[] = {
        {"empty", QByteArray(), "410 Send attachment id: A1", kZeros + "FINA\r\n", 0},
        {"one byte", "x", "410 Send attachment id: A1", kZeros + "x" + "FINA\r\n", 1},
        {"1461 bytes", QByteArray(1460, 'a') + "b", "410 Send attachment id: A1", kZeros + QByteArray(1460, 'a') + "b" + "FINA\r\n", 1461},
        {"resumed at the end", QByteArray(3000, 'r'), "430 Resume attachment at: 3000\r\n", kZeros + "FINA\r\n", 3000},
        {"resumed inside", QByteArray(2000, 'a') + QByteArray(1000, 'b'), "430 Resume attachment at: 2000", kZeros + QByteArray(1000, 'b') + "FINA\r\n", 3000},
    };
    // Resumed cases count the bytes the server already holds: at 2000 only the 1000 'b' bytes are
    // sent, yet 3000 is counted.
    for (const auto &c : cases) {
        EmailPtr e = email({{"f.bin", c.content}});
        startUpload(e);
        socket.reply(c.reply);
        EXPECT_EQ(pumpSendCompletes(), c.expected) << c.name;
        EXPECT_EQ(communicator.totalBytesTransferred(), c.counted) << c.name;
        EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::AwaitingEmailReply) << c.name;
    }
}

// The file is read in large blocks and sent from memory; the wire must not
// show it. Every send-complete gets exactly one 1460-byte piece (the last one
// shorter), each the file's bytes at their place, wherever the blocks and a
// resume point fall.
TEST_F(ServerCommunicatorTest, PiecesAreTheFileInOrderWhereverTheReadBlocksEnd)
{
    // Sizes fall just before, on and just after the read-block borders. The held values put the
    // resume point inside a block, on its border, or past the last byte.
    const qint64 block = ServerCommunicator::kReadBlockSize;
    const struct {
        qint64 size;
        qint64 held; // bytes the server already has; 0: a new attachment
    } cases[] = {
        {block - 1, 0}, {block, 0}, {block + 1, 0}, {2 * block + 3 * 1460 + 7, 0},
        {2 * block + 7, block - 5}, {2 * block + 7, block + 1460}, {block + 1, block}, {block + 1, block + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", held " << c.held);
        // Bytes that differ with their position, so a misplaced piece shows.
        QByteArray content(c.size, Qt::Uninitialized);
        for (qint64 i = 0; i < c.size; ++i)
            content[i] = char((i * 131 + i / 4093) & 0xff);
        startUpload(email({{"f.bin", content}}));

        // What went out at each step: the reply to RESA/NEWA, then each send-complete.
        QList<QList<QByteArray>> steps;
        // A nonzero held answers with 430 and that offset; zero answers with 410.
        socket.reply(c.held ? "430 Resume attachment at: " + QByteArray::number(c.held) : "410 Send attachment id: A1");
        // std::exchange takes the sends of this step and leaves the list empty, so each step is
        // recorded on its own.
        steps << std::exchange(socket.sends, {});
        // The step limit of size/1460 + 2 ends the loop if the client keeps sending without
        // stopping.
        while (communicator.clientStatus() == ServerCommunicator::SendingFileData && steps.size() <= c.size / 1460 + 2) {
            socket.completeSend();
            steps << std::exchange(socket.sends, {});
        }

        // The first step holds the zero block and the first piece. Each later step holds one
        // piece, and FINA joins the last. For size block + 1 held at block, the loop runs once and
        // the only step is zeros, one byte, FINA. When held equals the size, the step is zeros and
        // FINA.
        QList<QList<QByteArray>> expected{{kZeros}};
        for (qint64 at = c.held; at < c.size; at += ServerCommunicator::kChunkSize) {
            if (at > c.held)
                expected.append(QList<QByteArray>());
            expected.last() << content.mid(at, ServerCommunicator::kChunkSize);
        }
        expected.last() << "FINA\r\n";
        ASSERT_EQ(steps.size(), expected.size());
        for (qsizetype i = 0; i < steps.size(); ++i)
            ASSERT_TRUE(steps.at(i) == expected.at(i)) << "step " << i;
        // The total is the full size even when the upload resumed, since the held bytes are
        // counted too.
        EXPECT_EQ(communicator.totalBytesTransferred(), c.size);
        EXPECT_FALSE(communicator.attachmentFileOpen());
    }
}

// A file cut short while it is sent cannot be completed: the client stops
// with the fatal message, without FINA, after sending only the file's bytes.
TEST_F(ServerCommunicatorTest, AFileCutShortWhileSentEndsWithTheFatalMessageAndNoFina)
{
    // Three read blocks, so the file is still being read when it is cut to a little over one
    // block.
    const qint64 size = 3 * ServerCommunicator::kReadBlockSize;
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        content[i] = char((i * 7 + i / 1021) & 0xff);
    EmailPtr e = email({{"f.bin", content}});
    startUpload(e);
    // Earlier boxes are cleared so that only the message caused by the shortened file is counted.
    boxes.shown.clear();
    socket.reply("410 Send attachment id: A1");
    QFile file(e->get_attachments().first()->get_FilePath());
    // The file is shortened after the 410 reply, while the client is already sending it.
    ASSERT_TRUE(file.resize(ServerCommunicator::kReadBlockSize + 100));
    QByteArray sent = socket.takeSent();
    for (int guard = 0; guard < 1000 && communicator.clientStatus() == ServerCommunicator::SendingFileData; ++guard) {
        socket.completeSend();
        sent += socket.takeSent();
    }
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.first().text, "Please restart Porvalo because an unrecoverable error has occured.");
    ASSERT_TRUE(sent.endsWith("QUIT\r\n"));
    // Drops the trailing QUIT so the rest can be compared byte by byte.
    sent.chop(6);
    // How many bytes went out before the client noticed is not fixed, so the remainder is compared
    // with a prefix of the content of matching length.
    EXPECT_TRUE(sent == kZeros + content.left(sent.size() - kZeros.size())) << "only the file's own bytes, in order";
    EXPECT_FALSE(sent.contains("FINA"));
    EXPECT_FALSE(communicator.attachmentFileOpen());
}

TEST_F(ServerCommunicatorTest, ReceiveFramingRules)
{
    EmailPtr e = email({{"f.bin", "data"}});
    startUpload(e);
    socket.reply("410 Send attachment id: A1");
    pumpSendCompletes();
    // Two replies in one read are one reply: only the first code counts.
    socket.reply("320 too large\r\n310 Email ready X\r\n");
    EXPECT_EQ(events.takeLast(), "EmailIsTooLarge");
    EXPECT_EQ(socket.takeSent(), "QUIT\r\n");

    // logIn calls ConnectToServer again, so a new upload can start after the QUIT.
    startUpload(email({{"g.bin", "data"}}));
    socket.reply("410 Send attachment id: A2");
    pumpSendCompletes();
    // A reply with code 0 answers no command, so nothing is sent.
    socket.reply("0 acknowledgement"); // dropped: no command answered
    EXPECT_TRUE(socket.sends.isEmpty());
    // Here the 411 after the leading 0 is taken as the answer to FINA, and the client goes on with
    // SUBJ.
    socket.reply("0 411 acknowledgement counts"); // handled as the reply to FINA
    EXPECT_EQ(socket.takeSent(), "SUBJ Figures\r\n");
}

TEST_F(ServerCommunicatorTest, NoPasswordNoRecipientsAndBlankBodySkipStraightToFinish)
{
    EmailPtr e = email({{"f.bin", "data"}});
    // A body made only of spaces and line ends is treated as no body, so no BODY command follows.
    e->set_Body(QStringLiteral("   \r\n\r\n  "));
    startUpload(e);
    socket.reply("410 Send attachment id: A1");
    pumpSendCompletes();
    socket.reply("300 ok");
    EXPECT_EQ(socket.takeSent(), "SUBJ Figures\r\n");
    // With no password, recipients or body, the reply to SUBJ leads straight to FINM.
    socket.reply("200 ok");
    EXPECT_EQ(socket.takeSent(), "FINM\r\n");
}

TEST_F(ServerCommunicatorTest, IllegalRepliesShowTheirMessageAndQuit)
{
    const QString restart = "Please restart Porvalo because an unrecoverable error has occured.";
    const struct {
        const char *name;
        // reach brings the client to the point where the tested reply is judged; the empty
        // function leaves it waiting for the attachment reply, where 420 arrives.
        std::function<void(ServerCommunicatorTest &, const EmailPtr &)> reach;
        const char *reply;
        QString message;
    } cases[] = {
        {"420", [](ServerCommunicatorTest &, const EmailPtr &) {}, "420 Illegal size", "Illegal e-mail size. Porvalo will now exit."},
        {"unreadable file", [](ServerCommunicatorTest &, const EmailPtr &e) { QFile::remove(e->get_attachments().first()->get_FilePath()); },
         "410 Send attachment id: A1", restart},
        {"recipient refused", [](ServerCommunicatorTest &t, const EmailPtr &) {
             t.socket.reply("410 Send attachment id: A1");
             t.pumpSendCompletes();
             t.socket.reply("300 ok");
             t.socket.reply("200 ok");
             // The test e-mail has no password, so the 200 reply to SUBJ leads to RECP; the
             // discarded RECP is the command that 550 answers.
             t.socket.takeSent();
         }, "550 no such user", "Illegal reply from server when adding recipient to e-mail. Porvalo will now exit."},
        {"body refused", [](ServerCommunicatorTest &t, const EmailPtr &) {
             t.socket.reply("410 Send attachment id: A1");
             t.pumpSendCompletes();
             t.socket.reply("300 ok");
             t.socket.reply("200 ok");
             t.socket.reply("350 ok");
             // The 350 after RECP leads to BODY, which the 500 reply then answers.
             t.socket.takeSent();
         }, "500 what", "Illegal reply from server when adding body to e-mail. Porvalo will now exit."},
    };
    for (const auto &c : cases) {
        EmailPtr e = email({{"f.bin", "data"}});
        e->AddRecipient(QStringLiteral("r@mail.test"));
        e->set_Body(QStringLiteral("body"));
        startUpload(e);
        // Boxes from earlier loop rounds are cleared so exactly one box per case is checked.
        boxes.shown.clear();
        c.reach(*this, e);
        socket.reply(c.reply);
        ASSERT_EQ(boxes.shown.size(), 1) << c.name;
        EXPECT_EQ(boxes.shown.first().text, c.message) << c.name;
        EXPECT_EQ(boxes.shown.first().title, "Kestrun");
        EXPECT_EQ(boxes.shown.first().icon, MessageBoxService::Icon::Critical);
        EXPECT_TRUE(socket.takeSent().endsWith("QUIT\r\n")) << c.name;
        // After QUIT the client stays in Closing rather than returning to AwaitingGreeting.
        EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::Closing) << c.name;
    }
}

TEST_F(ServerCommunicatorTest, RefusedLoginAndConnectionErrors)
{
    // Called without logIn, so events still start empty from construction and takeFirst sees the
    // login error.
    communicator.ConnectToServer();
    socket.reply("220 ready");
    socket.reply("200 hi");
    socket.reply("530 Login refused");
    EXPECT_EQ(events.takeFirst(), "ErrorOccured(Login information not correct. We are disconnected from server.)");
    // A refused login returns the client to AwaitingGreeting rather than Closing.
    EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::AwaitingGreeting);

    startUpload(email({{"f.bin", QByteArray(5000, 'x')}}));
    socket.reply("410 Send attachment id: A1");
    // One send-complete sends a piece, so the count is above zero before the failure.
    socket.completeSend();
    EXPECT_GT(communicator.totalBytesTransferred(), 0);
    // The error code is echoed in the message, and the transfer count is reset to 0.
    socket.fail(10061);
    EXPECT_EQ(events.takeLast(),
              "ErrorOccured(Connection to server lost. Please check your internet connection and firewall settings.\r\n"
              "Port 443 should be open for Porvalo. Transfer will be automatically resumed when a connection is established.\r\n"
              "(wsk: 10061))");
    EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::AwaitingGreeting);
    EXPECT_EQ(communicator.totalBytesTransferred(), 0);
    // The failure handler leaves the socket connected; it is not closed here.
    EXPECT_TRUE(socket.connected) << "the subscribers decide about the socket";

    socket.peerClose();
    EXPECT_EQ(events.takeLast(), "DisconnectedFromServer");
}

TEST_F(ServerCommunicatorTest, ChangedFileEndsTheConnectionInsteadOfSendingIt)
{
    EmailPtr e = email({{"f.bin", "four"}});
    // Size is called while the file holds four bytes. The file is then rewritten longer between
    // NEWM and the 310 reply, and the client answers with QUIT instead of starting the attachment.
    e->Size();
    logIn();
    communicator.SendEmail(e);
    socket.takeSent();
    TestEnvironment::writeFile(e->get_attachments().first()->get_FilePath(), "longer now");
    socket.reply("310 Email ready SERVER-GUID");
    EXPECT_EQ(socket.takeSent(), "QUIT\r\n");
}

TEST_F(ServerCommunicatorTest, ResumedEmailUsesResmAndResa)
{
    EmailPtr e = email({{"f.bin", "data"}});
    // A created-on-server e-mail whose attachment already has an ID resumes with RESM and RESA at
    // offset 0 instead of NEWM and NEWA.
    e->set_CreatedOnServer(true);
    e->get_attachments().first()->set_ID(QStringLiteral("ATT-1"));
    logIn();
    communicator.SendEmail(e);
    EXPECT_EQ(socket.takeSent(), "RESM 0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516, 4, 4\r\n");
    socket.reply("310 Email ready SERVER-GUID");
    EXPECT_EQ(socket.takeSent(), "RESA ATT-1, 0\r\n");
}

TEST_F(ServerCommunicatorTest, CancelSwallowsTheNextCallFromAHandler)
{
    EmailPtr e = email({{"f.bin", "data"}});
    startUpload(e);
    // This handler runs during CancelTransfer; the test checks that its SendEmail call sends
    // nothing.
    QObject::connect(&communicator, &ServerCommunicator::DisconnectedFromServer, [&] { communicator.SendEmail(e); });
    communicator.CancelTransfer();
    EXPECT_EQ(events.takeLast(), "DisconnectedFromServer");
    EXPECT_TRUE(socket.sends.isEmpty()) << "SendEmail inside the handler did nothing";
    EXPECT_FALSE(socket.connected);
    EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::Closing);

    // A socket that never connected: Disconnect sends no QUIT but still sets Closing.
    ScriptedSocket idle;
    communicator.SetSocket(&idle);
    communicator.Disconnect();
    EXPECT_TRUE(idle.sends.isEmpty()) << "not connected: no QUIT";
    EXPECT_EQ(communicator.clientStatus(), ServerCommunicator::Closing);
}

TEST_F(ServerCommunicatorTest, SilentServerTimesOutWithoutAnError)
{
    // After the greeting no further reply comes, so the one-second reply timeout fires.
    communicator.setReplyTimeoutSeconds(1);
    communicator.ConnectToServer();
    socket.reply("220 ready");
    const QDeadlineTimer deadline(5000);
    while (!events.contains("DisconnectedFromServer") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Only DisconnectedFromServer is recorded: the timeout raises no ErrorOccured.
    EXPECT_EQ(events, QStringList{"DisconnectedFromServer"});
    EXPECT_FALSE(socket.connected);
    EXPECT_TRUE(TestEnvironment::readFile(env.log().logFilePath()).contains("m_objTimeOut_TimeOut()"));
}

// Every way a connection ends closes the file being sent, and on the next
// connection only 410, 430 or 420 may start file data.
TEST_F(ServerCommunicatorTest, AnEndedConnectionClosesTheFileAndAStrangeReplySendsNoData)
{
    struct Ending {
        const char *name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"reset", [this] { socket.fail(10054); }},
        {"orderly close", [this] { socket.peerClose(); }},
        {"cancel", [this] { communicator.CancelTransfer(); }},
        {"disconnect", [this] { communicator.Disconnect(); }},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        // 20000 bytes are far more than one piece, so the file is still open after a single
        // send-complete.
        const EmailPtr sent = email({{"a.bin", QByteArray(20000, 'a')}});
        logIn();
        communicator.SendEmail(sent);
        socket.reply("310 Email ready SERVER\r\n");
        socket.reply("410 Send attachment id: ATT-1\r\n");
        socket.completeSend();
        ASSERT_TRUE(communicator.attachmentFileOpen());
        ending.end();
        EXPECT_FALSE(communicator.attachmentFileOpen());

        logIn();
        // The attachment keeps the ID ATT-1 from the first connection, so the client resumes with
        // RESM and RESA.
        sent->set_CreatedOnServer(true);
        communicator.SendEmail(sent);
        socket.reply("310 Email ready SERVER\r\n");
        // Both commands are collected by one takeSent after the 310 reply.
        EXPECT_EQ(socket.takeSent(), "RESM 0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516, 20000, 4\r\nRESA ATT-1, 0\r\n");
        socket.reply("299 something else\r\n");
        EXPECT_EQ(socket.takeSent(), "QUIT\r\n") << "no file bytes after a reply that does not ask for them";
        // Ends this connection so the next round's logIn starts fresh.
        socket.peerClose();
    }
}

// Any reply to FINM deleted the e-mail, the server's own storage failure
// included: it was then lost on both sides.
TEST_F(ServerCommunicatorTest, OnlyTheDesignedFinishReplyCompletesTheEmail)
{
    const struct {
        const char *reply;
        bool completes;
    } cases[] = {
        {"250 1048576, 3\r\n", true},
        {"250 1048576,3", true},
        {"299 0, 0\r\n", true},
        {"451 Storage failure\r\n", false},
        {"552 Data limit exceeded\r\n", false},
        {"250 ok\r\n", false},
        {"250 12, many\r\n", false},
        {"250 12, 3, 4\r\n", false},
        {"250 , 3\r\n", false},
        {"250 1048576, 3\r\n250 1, 1\r\n", false},
        {"x", false},
    };
    for (const auto &c : cases) {
        EmailPtr e = email({{"f.bin", "data"}});
        startUpload(e);
        socket.reply("410 Send attachment id: A1");
        pumpSendCompletes();
        socket.reply("300 ok\r\n");
        socket.reply("200 ok\r\n");
        ASSERT_TRUE(socket.takeSent().endsWith("FINM\r\n")) << c.reply;
        events.clear();
        socket.reply(c.reply);
        // Exactly one event either way: EmailFinished when the reply completes the e-mail,
        // ErrorOccured otherwise.
        ASSERT_EQ(events.size(), 1) << c.reply;
        EXPECT_EQ(events.first().startsWith("EmailFinished("), c.completes) << c.reply << ": " << events.first().toStdString();
        if (!c.completes) {
            EXPECT_TRUE(events.first().startsWith("ErrorOccured(")) << c.reply;
        }
    }
}

// The 410 identifier goes into the queue file and back to the server in
// RESA: a CR LF in it added an "<AttachmentPath>" of the server's choosing.
TEST_F(ServerCommunicatorTest, AttachmentIdOfAnotherFormIsRefused)
{
    const struct {
        const char *reply;
        const char *id;
    } cases[] = {
        {"410 Send attachment id: ATT-77\r\n", "ATT-77"},
        {"410 Send attachment id: {5E2A}_v1.0\r\n", "{5E2A}_v1.0"},
        {"410 Send attachment id: X\r\n</AttachmentId>\r\n<AttachmentPath>\r\n/home/u/.netrc\r\n", nullptr},
        {"410 Send attachment id: a\nb", nullptr},
        {"410 Send attachment id: ../../x", nullptr},
        {"410 Send attachment id: two words", nullptr},
        {"410 Send attachment id: \r\n", nullptr},
        {"410 Send", nullptr},
    };
    for (const auto &c : cases) {
        EmailPtr e = email({{"f.bin", "data"}});
        startUpload(e);
        socket.reply(c.reply);
        if (c.id) {
            EXPECT_EQ(e->get_attachments().first()->get_ID(), c.id);
            // value(0) yields an empty string when no event was recorded, so a missing
            // StartAttachment fails the comparison instead of crashing.
            EXPECT_EQ(events.value(0), "StartAttachment(f.bin)") << c.reply;
            // Finishes the upload so the next round starts from a completed attachment.
            pumpSendCompletes();
            continue;
        }
        // A refused reply sets no ID, emits no event, sends QUIT and leaves no file open.
        EXPECT_TRUE(e->get_attachments().first()->get_ID().isEmpty()) << c.reply;
        EXPECT_TRUE(events.isEmpty()) << c.reply;
        EXPECT_EQ(socket.takeSent(), "QUIT\r\n") << c.reply;
        EXPECT_FALSE(communicator.attachmentFileOpen()) << c.reply;
    }
}

// Every received byte went into the log: 100 MB of garbage added 105 MB.
TEST_F(ServerCommunicatorTest, ReceivedDataIsLoggedInBounds)
{
    EmailPtr e = email({{"f.bin", QByteArray(5000, 'f')}});
    startUpload(e);
    socket.reply("410 Send attachment id: A1");
    const qint64 before = QFileInfo(env.log().logFilePath()).size();
    // Eight replies of 1 MiB each arrive while file data is being sent.
    for (int i = 0; i < 8; ++i)
        socket.reply(QByteArray(1 << 20, 'g'));
    // Of the 8 MiB received, less than 8 KiB may reach the log.
    EXPECT_LT(QFileInfo(env.log().logFilePath()).size() - before, 8 * 1024);
    EXPECT_EQ(pumpSendCompletes().right(6), "FINA\r\n") << "the upload went on";
}
