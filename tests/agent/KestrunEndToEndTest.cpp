// The real Kestrun program against the reference server on 127.0.0.1.
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "EventLoop.h"
#include "LocalEndpoint.h"
#include "RecordingProcessStarter.h"
#include "ReferenceServer.h"
#include "TestData.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Gives each test its own copy of the agent program, a reference server, stored settings, a queue
// whose wake-ups are only recorded, and the agents it has started. Call startServer first, then
// storeAccount, then queueEmail and startKestrun.
class KestrunEndToEndTest : public ::testing::Test
{
protected:
    // The agent writes its logs to temp/logs inside its own copy, and agentLog reads them from
    // there. The short poll and reconnect intervals keep the tests quick, and the offscreen
    // platform lets the agent run without a display.
    void SetUp() override
    {
        // A private copy of the program: its log, pictures and Run entry are its own.
        const QFileInfo kestrun(QStringLiteral(PORVALO_KESTRUN_BINARY));
        program = env.path("program");
        ASSERT_TRUE(QDir().mkpath(program + "/temp/logs"));
        ASSERT_TRUE(QFile::copy(kestrun.filePath(), program + "/Kestrun"));
        ASSERT_TRUE(TestEnvironment::copyTree(kestrun.absolutePath() + "/recources", program + "/recources"));
        qputenv("PORVALO_POLL_MS", "200");
        qputenv("PORVALO_RECONNECT_MS", "300");
        qputenv("PORVALO_UNATTENDED", "1");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // Agents are killed before the variables are unset, so no running agent is left pointing at a
    // server that is gone.
    void TearDown() override
    {
        for (auto &agent : agents) {
            if (agent->state() != QProcess::NotRunning) {
                agent->kill();
                agent->waitForFinished(5000);
            }
        }
        for (const char *name : {"PORVALO_POLL_MS", "PORVALO_RECONNECT_MS", "PORVALO_UNATTENDED", "PORVALO_SERVER", "PORVALO_WEB"})
            qunsetenv(name);
    }

    // The options go to the server, for example to drop or stall the link after some number of
    // bytes. The address is exported only after the server has started, so agents started later
    // pick it up.
    void startServer(const QStringList &options = {})
    {
        server = std::make_unique<ReferenceServer>(QList<ReferenceServer::Account>{ReferenceServer::defaultAccount()},
                                                   options);
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
        qputenv("PORVALO_SERVER", server->hostPort().toUtf8());
        // The update check and header image go to the reference server's web side too.
        qputenv("PORVALO_WEB", server->webRoot().toUtf8());
    }

    // Credentials in settings.cfg, as the settings window would store them.
    void storeAccount(bool withCredentials = true)
    {
        // Settings and queue are built anew on every call. The queue gets the recording starter,
        // so a queue that tries to wake the agent starts nothing and only leaves a record in
        // starter.
        settings = std::make_unique<AppSettings>(env.log());
        settings->RefreshSettings();
        if (withCredentials) {
            settings->setUsername(ReferenceServer::defaultAccount().user);
            settings->setPassword(ReferenceServer::defaultAccount().password);
        }
        settings->SaveSettings();
        queue = std::make_unique<EmailQueue>(*settings, env.log());
        queue->setProcessStarter(starter);
    }

    // Needs storeAccount first, since it uses the settings and the queue. Each e-mail goes to one
    // recipient with the body "Hello".
    EmailPtr queueEmail(const QString &id, const QList<QByteArray> &files)
    {
        EmailPtr email = testEmailWithFiles(*settings, env, id, files);
        email->AddRecipient(QStringLiteral("bob@example.test"));
        email->set_Body(QStringLiteral("Hello"));
        queue->AddEmail(*email);
        return email;
    }

    // With no arguments the agent starts as a plain second start. Output is forwarded into the
    // test's output. EXPECT is used rather than ASSERT because gtest's ASSERT macros work only in
    // functions that return void.
    QProcess &startKestrun(const QStringList &arguments = {"-o"})
    {
        agents.push_back(std::make_unique<QProcess>());
        QProcess &agent = *agents.back();
        agent.setProcessChannelMode(QProcess::ForwardedChannels);
        agent.start(program + "/Kestrun", arguments);
        EXPECT_TRUE(agent.waitForStarted(10000));
        return agent;
    }

    // Joins every file in the agent's log directory, so log lines can be searched and counted
    // across all agents sharing this copy.
    QString agentLog() const
    {
        QString all;
        for (const QFileInfo &file : QDir(program + "/temp/logs").entryInfoList(QDir::Files))
            all += QString::fromUtf8(TestEnvironment::readFile(file.filePath()));
        return all;
    }

    // The file's size is checked before its contents are read, so a partly written upload fails
    // fast. Only the finished file named from the id with "-1.bin" is compared.
    bool finishedOnServer(const QString &id, const QByteArray &content) const
    {
        return !server->manifest(id).isEmpty()
               && QFile(server->finishedFilePath(id, id + "-1.bin")).size() == content.size()
               && TestEnvironment::readFile(server->finishedFilePath(id, id + "-1.bin")) == content;
    }

    QString queueFile(const QString &id) const { return settings->getMailQueueDirectory() + id + ".txt"; }

    TestEnvironment env;
    QString program;
    std::unique_ptr<ReferenceServer> server;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<EmailQueue> queue;
    RecordingProcessStarter starter;
    std::vector<std::unique_ptr<QProcess>> agents;
};

} // namespace

// Both e-mails have to go over a single session: one login, two new-message commands and one quit
// in the server log.
TEST_F(KestrunEndToEndTest, TwoQueuedEmailsGoOverOneConnection)
{
    startServer();
    storeAccount();
    const QByteArray a = testFileBytes(100000, 1), b = testFileBytes(3000, 2);
    queueEmail("A-1", {a});
    queueEmail("B-2", {b});
    startKestrun();
    ASSERT_TRUE(runUntil([&] { return server->logText().contains("QUIT"); })) << server->logText().toStdString();
    EXPECT_TRUE(finishedOnServer("A-1", a));
    EXPECT_TRUE(finishedOnServer("B-2", b));
    EXPECT_EQ(queue->getNumberOfEmails(), 0);
    const QString log = server->logText();
    EXPECT_EQ(log.count("LOGN "), 1);
    EXPECT_EQ(log.count("NEWM "), 2);
    EXPECT_EQ(log.count("QUIT"), 1);
}

// With the poll ten minutes away, only the agent's watch on the queue
// directory can send an e-mail queued while it idles.
TEST_F(KestrunEndToEndTest, AnEmailQueuedWhileTheAgentIdlesGoesWithoutWaitingForThePoll)
{
    // Set before the agent starts so it inherits the ten-minute poll.
    qputenv("PORVALO_POLL_MS", "600000");
    startServer();
    storeAccount();
    QProcess &agent = startKestrun();
    // Queueing only after the watch is in place means the e-mail cannot be picked up by the
    // agent's first look at the queue when it starts.
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("the queue directory is watched"); }))
        << agentLog().toStdString();
    const QByteArray content = testFileBytes(50000, 3);
    queueEmail("W-1", {content});
    ASSERT_TRUE(runUntil([&] { return finishedOnServer("W-1", content); })) << server->logText().toStdString();
    EXPECT_TRUE(runUntil([&] { return queue->getNumberOfEmails() == 0; }));
    // The recording starter stays empty because queueing wakes no process here; the running agent
    // found the file by itself.
    EXPECT_TRUE(starter.starts.isEmpty()) << "queueing alone woke nobody: the agent saw the file";
    EXPECT_EQ(agent.state(), QProcess::Running);
}

TEST_F(KestrunEndToEndTest, ServerThatDiesMidFileIsResumedAfterItComesBack)
{
    // 1 << 20 = 1048576 bytes; the server drops the link after 300000 of them, in the middle of
    // the file.
    const QByteArray content = testFileBytes(1 << 20, 3);
    startServer({"--drop-after-bytes", "300000"});
    storeAccount();
    queueEmail("A-1", {content});
    startKestrun();
    ASSERT_TRUE(runUntil([&] { return server->logText().contains("dropped on purpose"); }));
    server->stop();
    // Refused connections meanwhile: the agent keeps retrying on its timer.
    runUntil([] { return false; }, 1000);
    // The server restarts without the drop option, so the resumed upload can finish. The resume
    // commands in its log show that the file went on rather than starting over.
    ASSERT_TRUE(server->restart({}));
    ASSERT_TRUE(runUntil([&] { return finishedOnServer("A-1", content); })) << server->logText().toStdString();
    EXPECT_TRUE(server->logText().contains("RESM A-1"));
    EXPECT_TRUE(server->logText().contains("RESA "));
    EXPECT_TRUE(runUntil([&] { return !QFileInfo::exists(queueFile("A-1")); }));
}

// The server refuses connections at first: the agent retries on its own
// timer, and once the server is back the waiting e-mail and one queued
// meanwhile both arrive.
TEST_F(KestrunEndToEndTest, RefusedConnectionsAreRetriedUntilTheServerIsBack)
{
    // Stopped before the agent starts, so every first connection attempt is refused.
    startServer();
    server->stop();
    storeAccount();
    const QByteArray a = testFileBytes(20000, 6), b = testFileBytes(30000, 7);
    queueEmail("A-1", {a});
    startKestrun();
    // Two logged refusals show that the agent retried at least once before the server came back.
    ASSERT_TRUE(runUntil([&] { return agentLog().count("(wsk: 10061)") >= 2; })) << agentLog().toStdString();
    // Queued while the server is down; it has to go out along with the e-mail that was already
    // waiting.
    queueEmail("B-2", {b});
    ASSERT_TRUE(server->restart({}));
    ASSERT_TRUE(runUntil([&] { return finishedOnServer("A-1", a) && finishedOnServer("B-2", b); }))
        << server->logText().toStdString();
}

// A reset in the middle of a file is an error: reported, then one new
// connection resumes the file where the server's copy ends.
TEST_F(KestrunEndToEndTest, AResetMidFileIsReportedAndResumedOverOneNewConnection)
{
    // 2 << 20 = 2097152 bytes, well past the 300000 bytes after which the server drops the link.
    const QByteArray content = testFileBytes(2 << 20, 8);
    startServer({"--drop-after-bytes", "300000"});
    storeAccount();
    queueEmail("A-1", {content});
    startKestrun();
    ASSERT_TRUE(runUntil([&] { return finishedOnServer("A-1", content); })) << server->logText().toStdString();
    EXPECT_TRUE(agentLog().contains("the transfer failed (Connection to server lost.")) << agentLog().toStdString();
    EXPECT_TRUE(agentLog().contains("(wsk: 10054)"));
    const QString log = server->logText();
    // Two logins mean that exactly one new connection resumed the file after the reset.
    EXPECT_EQ(log.count("LOGN "), 2) << "one reconnect";
    EXPECT_TRUE(log.contains("RESA "));
}

TEST_F(KestrunEndToEndTest, AgentKilledMidUploadResumesFromTheQueueFile)
{
    // 8 << 20 = 8388608 bytes; the server stalls after 500000 of them instead of closing the link.
    const QByteArray content = testFileBytes(8 << 20, 4);
    startServer({"--stall-after-bytes", "500000"});
    storeAccount();
    queueEmail("A-1", {content});
    QProcess &first = startKestrun();
    // The queue file records the server's progress before the stall.
    ASSERT_TRUE(runUntil([&] {
        const QByteArray file = TestEnvironment::readFile(queueFile("A-1"));
        // The agent is killed only once the queue file holds the server-side state, meaning the
        // message was created on the server and an attachment id is stored, so the second agent
        // can resume from it.
        return file.contains("<CreatedOnServer>\r\nTrue") && !file.contains("<AttachmentId>\r\n\r\n");
    }));
    ASSERT_TRUE(runUntil([&] { return server->logText().contains("stalled"); }));
    first.kill();
    first.waitForFinished(5000);
    ASSERT_TRUE(server->restart({}));
    // Exported again so that the second agent gets the address of the restarted server.
    qputenv("PORVALO_SERVER", server->hostPort().toUtf8());
    startKestrun();
    ASSERT_TRUE(runUntil([&] { return finishedOnServer("A-1", content); })) << server->logText().toStdString();
    EXPECT_TRUE(server->logText().contains("RESM A-1"));
    EXPECT_TRUE(server->logText().contains("RESA "));
}

TEST_F(KestrunEndToEndTest, SecondStartAsksTheFirstForItsOutboxAndEnds)
{
    startServer();
    storeAccount();
    QProcess &first = startKestrun();
    // This log line shows that the first agent has finished starting, so the second start finds it
    // running.
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("Finished AppSettings.AddProgrammToUserApplicationData()"); }));
    // A start with no arguments has to hand over to the running agent, which logs a request to
    // show the outbox, and then end with code 0.
    QProcess &second = startKestrun({});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("command received: showoutbox"); }));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The plug-ins start the agent with "-o" and may knock twice while it
// starts: the second start ends without opening the outbox.
TEST_F(KestrunEndToEndTest, SecondHiddenStartEndsQuietly)
{
    startServer();
    storeAccount();
    QProcess &first = startKestrun();
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("Finished AppSettings.AddProgrammToUserApplicationData()"); }));
    QProcess &second = startKestrun({"-o"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("Kestrun is running already"); }));
    // The extra half second gives a wrongly sent outbox request time to show up in the log before
    // its absence is checked.
    runUntil([] { return false; }, 500);
    EXPECT_FALSE(agentLog().contains("showoutbox"));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// "Open with Porvalo" while the agent runs: the files go to the running agent,
// which opens a compose window with them and names the one it cannot attach.
TEST_F(KestrunEndToEndTest, FilesHandedToASecondStartGoToTheRunningAgent)
{
    startServer();
    storeAccount();
    QProcess &first = startKestrun();
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("Finished AppSettings.AddProgrammToUserApplicationData()"); }));
    TestEnvironment::writeFile(env.path("files/Grüße aus Rom.txt"), "ciao");
    // One readable file with a non-ASCII name and one path that does not exist; both are passed to
    // a second start.
    QProcess &second = startKestrun({env.path("files/Grüße aus Rom.txt"), env.path("files/gone.bin")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("command received: 2 files to send"); }))
        << agentLog().toStdString();
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("These files cannot be found or read"); }));
    EXPECT_TRUE(agentLog().contains("gone.bin"));
    // The report lists names after two spaces, so this shows the readable file is not among the
    // reported ones.
    EXPECT_FALSE(agentLog().contains("  Grüße aus Rom.txt")) << "the readable file is attached, not reported";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(KestrunEndToEndTest, BadQueueEntriesDoNotHoldUpTheGoodOnes)
{
    startServer();
    storeAccount();
    // The attachment is deleted after queueing, leaving an e-mail whose file is gone.
    const EmailPtr gone = queueEmail("A-0", {"vanishes"});
    QFile::remove(gone->get_attachments().first()->get_FilePath());
    // A queue file whose body never ends. Both bad entries are named to sort before B-1.
    TestEnvironment::writeFile(settings->getMailQueueDirectory() + "0-damaged.txt", "<Body>\r\nno end");
    const QByteArray good = testFileBytes(5000, 5);
    queueEmail("B-1", {good});
    startKestrun();
    ASSERT_TRUE(runUntil([&] { return finishedOnServer("B-1", good); })) << server->logText().toStdString();
    EXPECT_TRUE(runUntil([&] { return !QFileInfo::exists(queueFile("A-0")); })) << "an e-mail without files is dropped";
    EXPECT_TRUE(QFileInfo::exists(settings->getMailQueueDirectory() + "0-damaged.txt")) << "left for a person to look at";
    EXPECT_TRUE(agentLog().contains("0-damaged.txt"));
}

TEST_F(KestrunEndToEndTest, WithoutCredentialsNothingIsSent)
{
    startServer();
    storeAccount(false);
    queueEmail("A-1", {"a"});
    startKestrun();
    // The agent logs the message box it shows when no account is stored; the test waits for that
    // before checking.
    ASSERT_TRUE(runUntil([&] { return agentLog().contains("MessageBox: Before you can start to use the Porvalo client"); }));
    // One more second passes so that a wrong login attempt would have time to reach the server.
    runUntil([] { return false; }, 1000);
    EXPECT_FALSE(server->logText().contains("LOGN"));
    EXPECT_TRUE(QFileInfo::exists(queueFile("A-1")));
}
