/*
 * Drives the tray agent end to end through its main form, using a scripted socket whose replies
 * each test types in, a mail queue on disk, and recorded windows, message boxes and process
 * starts. Each test queues e-mails and calls Form_Load or CheckMailQueue. It then plays the
 * server's side of the conversation reply by reply and checks what the agent sent, which queue
 * files remain and what the tray icon shows. Two fixture variants set environment variables before
 * the fixture is built, either shortening the poll and reconnect timers or pushing the poll far
 * away, so the real timers can be watched through runUntil. The last tests check the run entry and
 * the parsing of file arguments without a form.
 */
#include "AgentFixture.h"
#include "AppSettings.h"
#include "EventLoop.h"
#include "TestData.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "FilesCommand.h"
#include "RecordingProcessStarter.h"
#include "RecordingWindows.h"
#include "RegistryFile.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedSocket.h"
#include "ServerCommunicator.h"
#include "TestEnvironment.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "basWindowsStartUp.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class frmMainTest : public AgentFixture
{
public:
    // Builds an e-mail whose attachments hold the given bytes and adds it to the shared queue, so
    // its queue file exists before Form_Load or CheckMailQueue lists the queue. Returns it so a
    // test can reach its attachment paths or change the files behind the queue's back.
    EmailPtr queueEmail(const QString &id, const QList<QByteArray> &files)
    {
        EmailPtr email = testEmailWithFiles(settings, env, id, files);
        queue.AddEmail(*email);
        return email;
    }

    // Plays the server's greeting and login answers in order: the agent sends HELO after 220 and
    // LOGN after 200, and after 210 it announces its first e-mail. ASSERT_TRUE returns only from
    // this helper, so a caller keeps running after a failed connect, but the test is already
    // marked failed.
    void logIn()
    {
        ASSERT_TRUE(socket.connected) << "the agent connects when e-mails wait";
        socket.reply("220 ready");
        socket.reply("200 hi");
        socket.reply("210 Welcome ACCOUNT");
    }

    // Answers the communicator until the e-mail is finished; returns what was sent.
    QByteArray uploadOneEmail(const QByteArray &attachmentId)
    {
        // Collects the agent's output at each step so the caller sees every command of the e-mail.
        // The order is: 310 answers NEWM or RESM, 410 hands over the attachment ID and starts the
        // file data, the loop drains the data, 300 and 200 lead to SUBJ and FINM, and 250
        // confirms.
        QByteArray sent = socket.takeSent();
        socket.reply("310 Email ready SERVER");
        sent += socket.takeSent();
        socket.reply("410 Send attachment id: " + attachmentId);
        // Each completeSend reports one write as finished, and the communicator then writes the
        // next block; the status leaves SendingFileData once the whole file has gone.
        while (communicator.clientStatus() == ServerCommunicator::SendingFileData) {
            sent += socket.takeSent();
            socket.completeSend();
        }
        sent += socket.takeSent();
        socket.reply("300 ok");
        socket.reply("200 ok");
        sent += socket.takeSent();
        // The e-mail counts as delivered only after 250; after it the agent removes the queue file
        // and either announces the next e-mail or sends QUIT.
        socket.reply("250 5000000, 1");
        return sent;
    }
};

} // namespace

TEST_F(frmMainTest, EmptyQueueLeavesThePollingOnAndTheIconIdle)
{
    // With "-o" the agent starts hidden; with nothing queued it opens no connection and leaves the
    // poll timer running.
    ASSERT_TRUE(form.Form_Load({"-o"}));
    EXPECT_FALSE(socket.connected);
    EXPECT_TRUE(form.transfer().isPolling());
    EXPECT_EQ(form.trayIcon().record().tooltip, "Porvalo");
    EXPECT_EQ(form.trayIcon().record().iconName, "iconDefault");
    EXPECT_TRUE(windows.shown.isEmpty()) << "-o opens no window";
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(frmMainTest, TwoEmailsGoOverOneConnectionAndProgressIsWrittenBack)
{
    // A-1 gets 3000 bytes and B-2 one byte, so the sizes in the two NEWM lines (3000 and 1) tell
    // the e-mails apart.
    const EmailPtr first = queueEmail("A-1", {QByteArray(3000, 'a')});
    queueEmail("B-2", {"b"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    // A waiting e-mail makes Form_Load start a run at once; polling is stopped while the
    // connection is in use, and the icon animates.
    EXPECT_FALSE(form.transfer().isPolling());
    EXPECT_TRUE(form.iconAnimating());
    logIn();

    EXPECT_EQ(socket.takeSent(), "HELO 3002002\r\nLOGN ann@mail.test, secret\r\nNEWM A-1, 3000, 4\r\n");
    socket.reply("310 Email ready SERVER");
    // After 310 the queue file records CreatedOnServer, which later makes a new connection
    // announce the e-mail with RESM instead of NEWM.
    EXPECT_TRUE(TestEnvironment::readFile(queueFile("A-1")).contains("<CreatedOnServer>\r\nTrue\r\n"));
    EXPECT_EQ(socket.takeSent(), "NEWA A-1-1.bin, 0\r\n");
    socket.reply("410 Send attachment id: ATT-A");
    // The attachment ID from 410 is saved before any data goes, so a run that fails mid-file can
    // resume with RESA under that ID.
    EXPECT_TRUE(TestEnvironment::readFile(queueFile("A-1")).contains("<AttachmentId>\r\nATT-A\r\n"));
    while (communicator.clientStatus() == ServerCommunicator::SendingFileData)
        socket.completeSend();
    // Drops the file data and whatever followed it; only the commands after A-1 is confirmed are
    // checked.
    socket.takeSent();
    socket.reply("300 ok");
    socket.reply("200 ok");
    socket.reply("250 5000000, 1");
    EXPECT_FALSE(QFileInfo::exists(queueFile("A-1")));
    // After 250 for A-1, the agent sends SUBJ and FINM and then NEWM for B-2 without a second HELO
    // or LOGN.
    EXPECT_EQ(socket.takeSent(), "SUBJ S A-1\r\nFINM\r\nNEWM B-2, 1, 4\r\n") << "the next e-mail on the same connection";

    const QByteArray second = uploadOneEmail("ATT-B");
    EXPECT_TRUE(second.startsWith("NEWA B-2-1.bin, 0\r\n")) << second.constData();
    EXPECT_TRUE(socket.takeSent().endsWith("QUIT\r\n"));
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
    // The balloon counts the e-mails of the run, here 2 of 2.
    EXPECT_EQ(form.trayIcon().record().balloonTitle, "Email 2 of 2 is sent");

    // Polling resumes only when the server closes the connection, not when the agent sends QUIT.
    socket.peerClose();
    EXPECT_TRUE(form.transfer().isPolling());
    EXPECT_EQ(form.trayIcon().record().iconName, "iconDefault");
}

// Every progress save rewrites the queue file; none of them may knock on the
// agent's own command channel or start another agent.
TEST_F(frmMainTest, TheAgentsProgressSavesWakeNobody)
{
    int wakes = 0;
    // The waker is counted on every call. The queue file is rewritten after 310 and after 410, and
    // removed after 250, and none of these may trigger it.
    queue.setWaker([&] { ++wakes; });
    queueEmail("A-1", {QByteArray(3000, 'a')});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    socket.takeSent();
    socket.reply("310 Email ready SERVER");
    socket.reply("410 Send attachment id: ATT-A");
    EXPECT_TRUE(TestEnvironment::readFile(queueFile("A-1")).contains("<AttachmentId>\r\nATT-A\r\n"))
        << "the progress was saved";
    while (communicator.clientStatus() == ServerCommunicator::SendingFileData)
        socket.completeSend();
    socket.reply("300 ok");
    socket.reply("200 ok");
    socket.reply("250 5000000, 1");
    EXPECT_FALSE(QFileInfo::exists(queueFile("A-1")));
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(starter.starts.isEmpty());
}

// The queue keeps what it read; the e-mail about to go is looked at afresh,
// so a file changed after the queue was listed is sent from its start under
// a new ID rather than resumed onto what the server holds of the old one.
TEST_F(frmMainTest, AFileChangedAfterTheQueueWasListedIsSentAfresh)
{
    // The e-mail is marked as created on the server and its attachment gets an ID before it is
    // queued, so the listed copy looks like an upload in progress.
    const EmailPtr email = testEmailWithFiles(settings, env, "A-1", {QByteArray(3000, 'a')});
    email->set_CreatedOnServer(true);
    email->get_attachments().first()->set_ID(QStringLiteral("ATT-OLD"));
    queue.AddEmail(*email);
    ASSERT_EQ(queue.getEmails().first()->get_attachments().first()->get_ID(), "ATT-OLD") << "listed with its ID";

    // 5000 new bytes replace the 3000 that were listed; the size 5000 in RESM shows that the agent
    // read the file again.
    TestEnvironment::writeFile(email->get_attachments().first()->get_FilePath(), QByteArray(5000, 'b'));
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    // RESM still follows from CreatedOnServer; only the attachment's changed content leads to a
    // fresh NEWA instead of RESA.
    EXPECT_TRUE(socket.takeSent().endsWith("RESM A-1, 5000, 4\r\n"));
    socket.reply("310 Email ready SERVER");
    EXPECT_EQ(socket.takeSent(), "NEWA A-1-1.bin, 0\r\n") << "not RESA ATT-OLD";
    EXPECT_EQ(queue.getEmails().first()->get_attachments().first()->get_ID(), "ATT-OLD")
        << "the listed e-mail is not the one the agent changes";
}

TEST_F(frmMainTest, DataLimitRefusalShowsTheNoticeOnceAndWaitsForTheQueueToChange)
{
    queueEmail("A-1", {"a"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    socket.takeSent();
    // 320 refuses the e-mail; the agent answers with QUIT at once and shows the data-limit window.
    socket.reply("320 Email too large");
    EXPECT_EQ(socket.takeSent(), "QUIT\r\n");
    EXPECT_EQ(windows.shown.count("data limit"), 1);
    EXPECT_EQ(form.transfer().phase(), TransferControl::Phase::RefusedForDataLimit);
    EXPECT_FALSE(form.transfer().isPolling());

    // The window stays counted at one, and polling starts again only after the server says goodbye
    // and closes.
    socket.reply("221 Bye");
    socket.peerClose();
    EXPECT_TRUE(form.transfer().isPolling()) << "the queue is still watched";
    const int connects = socket.connects;
    // Three polls over an unchanged queue must not connect again.
    for (int poll = 0; poll < 3; ++poll)
        form.transfer().CheckMailQueue();
    EXPECT_EQ(socket.connects, connects) << "the same queue is not offered again at once";
    EXPECT_EQ(windows.shown.count("data limit"), 1) << "no nagging";
    EXPECT_TRUE(QFileInfo::exists(queueFile("A-1"))) << "the e-mail waits";

    // Something changed (a smaller e-mail, say): the agent tries again, and
    // the notice comes back only for another e-mail.
    queueEmail("B-2", {"b"});
    // A new queue file counts as a change, so this poll opens one more connection.
    form.transfer().CheckMailQueue();
    EXPECT_EQ(socket.connects, connects + 1);
    // The new run offers A-1 first again, so this 320 is about the same e-mail as before.
    logIn();
    socket.takeSent();
    socket.reply("320 Email too large");
    EXPECT_EQ(windows.shown.count("data limit"), 1) << "A-1 again, its notice was seen";
}

TEST_F(frmMainTest, TheNoticesCancelRemovesTheRefusedEmail)
{
    queueEmail("A-1", {"a"});
    queueEmail("B-2", {"b"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    socket.takeSent();
    socket.reply("320 Email too large");
    // Right after a 320, CancelCurrentEmail removes only the refused A-1, and the agent goes back
    // to Idle with polling on while B-2 waits.
    EXPECT_TRUE(form.transfer().CancelCurrentEmail());
    EXPECT_FALSE(QFileInfo::exists(queueFile("A-1")));
    EXPECT_TRUE(QFileInfo::exists(queueFile("B-2")));
    EXPECT_EQ(form.transfer().phase(), TransferControl::Phase::Idle);
    EXPECT_TRUE(form.transfer().isPolling());
}

TEST_F(frmMainTest, EmailWithoutFilesIsDroppedAndTheConnectionEnded)
{
    const EmailPtr email = queueEmail("A-1", {"a"});
    // With its only attachment file deleted, the e-mail is dropped after login: QUIT follows in
    // place of NEWM, and the queue file is removed.
    QFile::remove(email->get_attachments().first()->get_FilePath());
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    EXPECT_TRUE(socket.takeSent().endsWith("QUIT\r\n"));
    EXPECT_FALSE(QFileInfo::exists(queueFile("A-1")));
}

TEST_F(frmMainTest, ConnectionErrorShowsTheFailureAndArmsTheReconnector)
{
    queueEmail("A-1", {"a"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    // The error code passed here shows up at the end of the balloon text after "wsk:".
    socket.fail(10061);
    EXPECT_EQ(form.trayIcon().record().iconName, "imgIconFailed");
    EXPECT_EQ(form.trayIcon().record().balloonTitle, "There is a problem");
    EXPECT_TRUE(form.trayIcon().record().balloonText.endsWith("(wsk: 10061)"));
    // After an error, only the reconnect timer is armed and the poll stays off, so the next
    // connection can come from the reconnect timer alone; the e-mail stays queued.
    EXPECT_TRUE(form.transfer().isReconnectArmed());
    EXPECT_FALSE(form.transfer().isPolling()) << "one way back: the reconnect timer";
    EXPECT_TRUE(QFileInfo::exists(queueFile("A-1")));
}

TEST_F(frmMainTest, CancellingTheSecondOfThreeRemovesOnlyIt)
{
    queueEmail("A-1", {"a"});
    queueEmail("B-2", {"b"});
    queueEmail("C-3", {"c"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    // A-1 goes through completely, so the cancel below falls on the second e-mail of the run.
    uploadOneEmail("ATT-A");
    socket.takeSent();
    socket.reply("310 Email ready SERVER"); // B-2 starts
    EXPECT_EQ(form.trayIcon().record().balloonText, "Sending email 2 of 3");
    // Cancelling mid-run removes B-2's queue file, closes the connection, and leaves C-3 for a
    // later run.
    form.progress().CancelTransferOfEmails();
    EXPECT_EQ(form.trayIcon().record().balloonText, "E-mail 2 is cancelled.");
    EXPECT_FALSE(QFileInfo::exists(queueFile("B-2")));
    EXPECT_TRUE(QFileInfo::exists(queueFile("C-3")));
    EXPECT_FALSE(socket.connected);

    // A late EmailFinished of the cancelled e-mail must not remove the next one.
    QMetaObject::invokeMethod(&communicator, "EmailFinished", Q_ARG(double, 1.0), Q_ARG(qint32, 1));
    EXPECT_TRUE(QFileInfo::exists(queueFile("C-3")));
}

TEST_F(frmMainTest, MissingCredentialsAskForTheAccount)
{
    // An empty username is saved, so this Form_Load finds no account to log in with.
    settings.setUsername(QString());
    settings.SaveSettings();
    queueEmail("A-1", {"a"});
    ASSERT_TRUE(form.Form_Load({}));
    // Without "-o" the outbox opens, then the settings window, along with one message box; no
    // connection is made, and polling stays on.
    EXPECT_EQ(windows.shown, (QStringList{"outbox", "settings"}));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.first().title, "Porvalo Client");
    EXPECT_EQ(boxes.shown.first().text, "Before you can start to use the Porvalo client, you need to configure your "
                                        "Porvalo e-mail address and password.");
    EXPECT_FALSE(socket.connected);
    EXPECT_TRUE(form.transfer().isPolling());
}

TEST_F(frmMainTest, IconCyclesThroughThirteenFramesFromTheFirst)
{
    ASSERT_TRUE(form.Form_Load({"-o"}));
    // Showing the failed icon first checks that the animation restarts at frame 1 and does not
    // continue from the failed icon.
    form.DisplayFailedIcon();
    QStringList seen;
    // Fourteen steps: frames 1 to 13, then back to frame 1.
    for (int i = 0; i < 14; ++i) {
        form.animateIcon();
        seen << form.trayIcon().record().iconName;
    }
    EXPECT_EQ(seen.first(), "imgIcon1");
    EXPECT_EQ(seen.at(12), "imgIcon13");
    EXPECT_EQ(seen.last(), "imgIcon1");
}

TEST_F(frmMainTest, TrayMenuHasTheCaptionsInOrder)
{
    ASSERT_TRUE(form.Form_Load({"-o"}));
    QStringList captions;
    for (QAction *action : form.mnuMenu()->actions())
        captions << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(captions, (QStringList{"Open Porvalo", "Create e-mail", "-", "Settings", "-", "About", "Exit"}));
    EXPECT_EQ(form.mnuMenu()->defaultAction()->text(), "Open Porvalo");
    // Triggering "Create e-mail" twice opens two compose windows rather than reusing one.
    form.mnuMenu()->actions().at(1)->trigger();
    form.mnuMenu()->actions().at(1)->trigger();
    EXPECT_EQ(windows.shown.count("new compose"), 2);
}

TEST_F(frmMainTest, StartUpWritesAMissingRunEntryAndRepairsTheAddin)
{
    RegistryFile registry;
    const QString addin = "Software\\Microsoft\\Office\\Outlook\\Addins\\PorvamoOutlookAddin.Connect";
    // The add-in key gets only its FriendlyName, with no LoadBehavior, and the other two keys are
    // set up so that Form_Load has something to repair.
    registry.setString(addin, "FriendlyName", "Porvalo", true);
    registry.setDword("Software\\Microsoft\\Office\\9.0\\Outlook\\Options\\Mail", "Other", 1, true);
    registry.setDword("Software\\Microsoft\\Office\\11.0\\Outlook\\Resiliency\\DisabledItems", "x", 1, true);

    ASSERT_TRUE(form.Form_Load({"-o"}));
    // A missing run entry is written to start the program with "-o".
    EXPECT_TRUE(basWindowsStartUp::ReadRunEntry("Kestrun").endsWith("/Kestrun -o"));
    RegistryFile after;
    // After Form_Load the add-in's LoadBehavior is 3, EditorPreference is written next to the
    // value set up before, and the DisabledItems key is gone.
    EXPECT_EQ(after.readValue(addin, "LoadBehavior").toUInt(), 3u);
    EXPECT_EQ(after.readValue("Software\\Microsoft\\Office\\9.0\\Outlook\\Options\\Mail", "EditorPreference").toUInt(), 131072u);
    EXPECT_FALSE(after.keyExists("Software\\Microsoft\\Office\\11.0\\Outlook\\Resiliency\\DisabledItems"));
}

namespace {

// The agent's timers made short, so that the tests watch the real timers run.
struct ShortTimers
{
    // Poll and reconnect periods in milliseconds; the tests wait in multiples of them.
    static constexpr int kPollMs = 60;
    static constexpr int kReconnectMs = 120;
    ShortTimers()
    {
        // ShortTimers is the first base of TransferTimersTest, so its constructor runs before
        // frmMainTest's, and the fixture's timers see these values. Its destructor runs after
        // frmMainTest's and removes the variables for the next test.
        qputenv("PORVALO_POLL_MS", QByteArray::number(kPollMs));
        qputenv("PORVALO_RECONNECT_MS", QByteArray::number(kReconnectMs));
    }
    ~ShortTimers()
    {
        qunsetenv("PORVALO_POLL_MS");
        qunsetenv("PORVALO_RECONNECT_MS");
    }
};

class TransferTimersTest : public ShortTimers, public frmMainTest
{
public:
    TransferTimersTest() { communicator.SetSocket(&socket); }

    // Lets the agent's timers run for a while.
    void wait(int ms)
    {
        // The predicate never holds, so runUntil returns only after ms milliseconds, with the
        // event loop and every timer running in the meantime.
        runUntil([] { return false; }, ms);
    }
};

// A poll so far away that only the watch on the queue directory can start a run.
struct DistantPoll
{
    // A poll of 600000 ms never fires within a test. Like ShortTimers, this is the first base, so
    // the variable is set before the fixture is built.
    DistantPoll() { qputenv("PORVALO_POLL_MS", "600000"); }
    ~DistantPoll() { qunsetenv("PORVALO_POLL_MS"); }
};

class QueueWatchTest : public DistantPoll, public frmMainTest
{
};

} // namespace

// Queued after the run's last look at the queue (its QUIT is on the way): the
// e-mail goes once the connection closes, not at the next poll.
TEST_F(QueueWatchTest, AnEmailQueuedAsARunEndsGoesWhenTheConnectionCloses)
{
    queueEmail("A-1", {"a"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    uploadOneEmail("ATT-A");
    ASSERT_TRUE(socket.takeSent().endsWith("QUIT\r\n"));
    const int connects = socket.connects;

    queueEmail("B-2", {"b"});
    // 300 ms of the event loop, while the old connection stays open, lets the directory watch
    // notice B-2.
    runUntil([] { return false; }, 300);
    EXPECT_EQ(socket.connects, connects) << "the run still holds its connection";
    socket.peerClose();
    // Only the server's close ends the old run; the new connection follows without any poll.
    ASSERT_TRUE(runUntil([&] { return socket.connects > connects; })) << "a new run for B-2";
    logIn();
    EXPECT_TRUE(socket.takeSent().endsWith("NEWM B-2, 1, 4\r\n"));
}

// Cancel is offered only while an e-mail is being sent; asked for at any other
// moment it changes nothing, and the agent goes on by itself once the server
// is back.
TEST_F(TransferTimersTest, CancelOutsideAnUploadChangesNothingAndTheAgentGoesOn)
{
    // Two passes: cancel while the agent is still connecting and fail it afterwards, or fail it
    // first and cancel while it waits to reconnect. Each pass ends by failing the connection and
    // removing A-1, so the next pass starts from an empty queue.
    for (const bool serverRefused : {false, true}) {
        SCOPED_TRACE(serverRefused ? "server refusing" : "connecting");
        queueEmail("A-1", {"a"});
        form.transfer().CheckMailQueue();
        if (serverRefused)
            socket.fail(10061);
        EXPECT_FALSE(form.progress().cancelEnabled());
        form.progress().CancelTransferOfEmails();
        EXPECT_TRUE(QFileInfo::exists(queueFile("A-1")));
        EXPECT_NE(form.trayIcon().record().balloonTitle, "E-mail is cancelled");
        if (!serverRefused)
            socket.fail(10061);

        const int connects = socket.connects;
        // The 5000 ms bound is far above the 120 ms reconnect period.
        ASSERT_TRUE(runUntil([&] { return socket.connects > connects; }, 5000)) << "the agent tries again";
        socket.takeSent();
        logIn();
        EXPECT_TRUE(socket.takeSent().endsWith("NEWM A-1, 1, 4\r\n"));
        // Cancel is enabled only once NEWM has gone out and the e-mail is being sent.
        EXPECT_TRUE(form.progress().cancelEnabled());
        socket.fail(10053);
        queue.RemoveEmailWithID("A-1");
    }
}

TEST_F(TransferTimersTest, AfterACancelTheNextEmailGoesWithinAPoll)
{
    queueEmail("A-1", {"a"});
    queueEmail("B-2", {"b"});
    form.transfer().CheckMailQueue();
    logIn();
    socket.takeSent();
    // The cancel comes after login but before 310: A-1's file is removed, and the agent falls back
    // to Idle instead of waiting to reconnect.
    form.progress().CancelTransferOfEmails();
    EXPECT_FALSE(QFileInfo::exists(queueFile("A-1")));
    EXPECT_EQ(form.transfer().phase(), TransferControl::Phase::Idle);
    const int connects = socket.connects;
    ASSERT_TRUE(runUntil([&] { return socket.connects > connects; }, 5000));
    logIn();
    EXPECT_TRUE(socket.takeSent().endsWith("NEWM B-2, 1, 4\r\n"));
}

// An error arms the reconnect timer and nothing else: the poll must not start
// a connection that the reconnect timer then throws away.
TEST_F(TransferTimersTest, AnErrorLeadsToExactlyOneReconnect)
{
    // A large attachment, so that the failure can land in the middle of the file data.
    queueEmail("A-1", {QByteArray(100000, 'a')});
    form.transfer().CheckMailQueue();
    logIn();
    socket.reply("310 Email ready SERVER");
    socket.reply("410 Send attachment id: ATT-A");
    socket.completeSend();
    socket.fail(10054);
    EXPECT_EQ(form.transfer().phase(), TransferControl::Phase::WaitingToReconnect);
    EXPECT_FALSE(communicator.attachmentFileOpen()) << "the file is closed with the connection";
    const int connects = socket.connects;

    // 6 × 120 = 720 ms covers several reconnect periods, yet exactly one connect must follow.
    wait(6 * ShortTimers::kReconnectMs);
    EXPECT_EQ(socket.connects, connects + 1) << "one reconnect, no second path";
    logIn();
    socket.takeSent();
    socket.reply("310 Email ready SERVER");
    // The ID saved after the first 410 is used again, now with RESA.
    EXPECT_EQ(socket.takeSent(), "RESA ATT-A, 0\r\n") << "resumed";
    const int closes = socket.closes;
    // Another 720 ms while the upload runs must close nothing.
    wait(6 * ShortTimers::kReconnectMs);
    EXPECT_EQ(socket.closes, closes) << "no timer ends the running upload";
    EXPECT_TRUE(form.transfer().isSendingEmail());
}

TEST_F(TransferTimersTest, AnUpdateOfferedAtStartHoldsTheQueue)
{
    windows.updateOffered = true;
    queueEmail("A-1", {"a"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    // 5 × 60 = 300 ms covers several poll periods, and still no connection is made while the
    // update offer stands.
    wait(5 * ShortTimers::kPollMs);
    EXPECT_EQ(socket.connects, 0);
    EXPECT_EQ(form.transfer().phase(), TransferControl::Phase::UpdateOffered);
    EXPECT_FALSE(form.transfer().isPolling()) << "the offer is not shown again with every poll";
}

// A front end that knocks twice while the agent starts must not open the
// outbox: the second start, with "-o", ends quietly.
TEST_F(frmMainTest, ASecondHiddenStartEndsWithoutAskingForTheOutbox)
{
    ASSERT_TRUE(form.Form_Load({"-o"}));
    RecordingWindows secondWindows;
    ServerCommunicator secondCommunicator(settings, env.log(), boxes);
    ScriptedSocket secondSocket;
    // The second form shares the settings, log, queue and message boxes with the first, but has
    // its own communicator, windows and socket, so what it does can be checked apart from the
    // first form.
    frmMain second(settings, env.log(), queue, secondCommunicator, boxes, secondWindows, &secondSocket);
    EXPECT_FALSE(second.Form_Load({"-o"}));
    EXPECT_FALSE(TestEnvironment::readFile(env.log().logFilePath()).contains("show its outbox"));
    EXPECT_FALSE(second.trayIcon().isAdded());
}

TEST_F(frmMainTest, StartUpLeavesARunEntryThatPointsElsewhere)
{
    // An entry already there pointing at another path must survive Form_Load unchanged.
    basWindowsStartUp::WriteRunEntry("Kestrun", "/opt/elsewhere/Kestrun -o");
    ASSERT_TRUE(form.Form_Load({"-o"}));
    EXPECT_EQ(basWindowsStartUp::ReadRunEntry("Kestrun"), "/opt/elsewhere/Kestrun -o");
}

TEST(RunEntry, AnExistingEntryIsNeverChanged)
{
    TestEnvironment env;
    basWindowsStartUp::WriteRunEntry("Kestrun", "/opt/elsewhere/Kestrun -o");
    EXPECT_EQ(basWindowsStartUp::ReadRunEntry("Kestrun"), "/opt/elsewhere/Kestrun -o");
    // A desktop entry with Hidden=true reads as empty, the same as a missing entry.
    TestEnvironment::writeFile(basWindowsStartUp::RunEntryPath("Hidden"), "[Desktop Entry]\nExec=x\nHidden=true\n");
    EXPECT_TRUE(basWindowsStartUp::ReadRunEntry("Hidden").isEmpty());
    EXPECT_TRUE(basWindowsStartUp::ReadRunEntry("Missing").isEmpty());
}

// Files handed to the agent on its command line, as a file manager's "Open
// with" does: relative to the caller, any name, many at once.
TEST(FilesCommand, CarriesEveryPathWholeAndAbsolute)
{
    // Covers a relative name, a non-ASCII subdirectory, an absolute path with a newline, a parent
    // reference and an empty argument, plus 1000 more. 5 − 1 empty + 1000 gives the 1004 paths
    // expected below.
    QStringList arguments{"report.pdf", "sub dir/Grüße.txt", "/abs/with\nnewline.bin", "../up.bin", ""};
    for (int n = 0; n < 1000; ++n)
        arguments << QStringLiteral("many/file %1.bin").arg(n);
    const QString command = FilesCommand::fromArguments(arguments, "/home/ann/Documents");
    ASSERT_TRUE(FilesCommand::isFilesCommand(command));
    const QStringList paths = FilesCommand::paths(command);
    ASSERT_EQ(paths.size(), 1004) << "the empty argument is no file";
    EXPECT_EQ(paths.at(0), "/home/ann/Documents/report.pdf");
    EXPECT_EQ(paths.at(1), "/home/ann/Documents/sub dir/Grüße.txt");
    EXPECT_EQ(paths.at(2), "/abs/with\nnewline.bin") << "carried whole, refused later with a message";
    // "../up.bin" resolves against the base directory to one level above it.
    EXPECT_EQ(paths.at(3), "/home/ann/up.bin");
    EXPECT_EQ(paths.last(), "/home/ann/Documents/many/file 999.bin");

    // From outside the agent the text is hostile: only absolute paths count.
    EXPECT_TRUE(FilesCommand::paths("createemailwithfiles [\"relative.bin\", 7, \"/ok.bin\"]") == QStringList{"/ok.bin"});
    // Malformed JSON yields no paths at all.
    EXPECT_TRUE(FilesCommand::paths("createemailwithfiles {not json").isEmpty());
    EXPECT_FALSE(FilesCommand::isFilesCommand("showoutbox"));
}

TEST(FilesCommand, NamesWhatCannotBeAttached)
{
    TestEnvironment env;
    const QString there = env.path("there.bin");
    TestEnvironment::writeFile(there, "x");
    const FilesCommand::Sorted sorted =
        FilesCommand::sort({there, env.path("gone.bin"), env.path("odd\nname.bin"), env.root()});
    EXPECT_EQ(sorted.attachable, QStringList{there});
    EXPECT_EQ(sorted.missing, (QStringList{env.path("gone.bin"), env.root()})) << "a folder is no file to send";
    EXPECT_EQ(sorted.unsupported, QStringList{env.path("odd\nname.bin")});
    const QString text = FilesCommand::problemText(sorted);
    EXPECT_TRUE(text.contains("gone.bin"));
    // The problem text shows a newline in a name as a space.
    EXPECT_TRUE(text.contains("odd name.bin")) << "the name is shown on one line";
    // When every path is attachable, the problem text is empty.
    EXPECT_TRUE(FilesCommand::problemText(FilesCommand::sort({there})).isEmpty());
}

TEST_F(frmMainTest, FilesOnTheCommandLineOpenAComposeWindowInsteadOfTheOutbox)
{
    // File arguments without "-o" open a compose window with the files; relative names are made
    // absolute against the current directory.
    ASSERT_TRUE(form.Form_Load({"holiday.mov", "/tmp/notes.txt"}));
    EXPECT_EQ(windows.shown, QStringList{"new compose with files"});
    EXPECT_EQ(windows.handedFiles, (QStringList{QDir::current().absoluteFilePath("holiday.mov"), "/tmp/notes.txt"}));
}

// One e-mail that keeps failing (here: the server's 410 id is refused, and
// FINM is answered with a storage failure) took the first place at every
// connection, and the e-mails behind it were never sent.
TEST_F(TransferTimersTest, AFailingEmailDoesNotHoldUpTheOthersAndStaysQueued)
{
    queueEmail("A-1", {"a"});
    queueEmail("B-2", {"b"});
    queueEmail("C-3", {"c"});
    form.transfer().CheckMailQueue();
    logIn();
    EXPECT_TRUE(socket.takeSent().endsWith("NEWM A-1, 1, 4\r\n"));
    socket.reply("310 Email ready SERVER");
    // An ID the agent will not accept makes it end the connection; A-1 stays queued.
    socket.reply("410 Send attachment id: not/an id");
    EXPECT_TRUE(socket.takeSent().endsWith("QUIT\r\n"));
    socket.peerClose();
    EXPECT_TRUE(QFileInfo::exists(queueFile("A-1")));

    int connects = socket.connects;
    ASSERT_TRUE(runUntil([&] { return socket.connects > connects; }, 5000));
    logIn();
    EXPECT_TRUE(socket.takeSent().endsWith("NEWM B-2, 1, 4\r\n")) << "the next e-mail gets its turn";
    socket.reply("310 Email ready SERVER");
    socket.reply("410 Send attachment id: ATT-B");
    while (communicator.clientStatus() == ServerCommunicator::SendingFileData)
        socket.completeSend();
    socket.reply("300 ok");
    socket.reply("200 ok");
    socket.takeSent();
    // 451 in place of 250 leaves B-2 unconfirmed; the agent waits to reconnect instead of moving
    // on over the same connection.
    socket.reply("451 Storage failure");
    EXPECT_TRUE(QFileInfo::exists(queueFile("B-2"))) << "not confirmed, so not removed";
    EXPECT_EQ(form.transfer().phase(), TransferControl::Phase::WaitingToReconnect);

    connects = socket.connects;
    ASSERT_TRUE(runUntil([&] { return socket.connects > connects; }, 5000));
    logIn();
    EXPECT_TRUE(socket.takeSent().endsWith("NEWM C-3, 1, 4\r\n"));
    socket.reply("310 Email ready SERVER");
    socket.reply("410 Send attachment id: ATT-C");
    while (communicator.clientStatus() == ServerCommunicator::SendingFileData)
        socket.completeSend();
    socket.reply("300 ok");
    socket.reply("200 ok");
    socket.takeSent();
    // Once C-3 is confirmed, A-1 comes back with RESM because its CreatedOnServer was saved in the
    // first run.
    socket.reply("250 5000000, 1");
    EXPECT_FALSE(QFileInfo::exists(queueFile("C-3")));
    EXPECT_TRUE(socket.takeSent().endsWith("RESM A-1, 1, 4\r\n")) << "then the one that failed longest ago";
}
