// A message sent from the simulated Outlook Express through Tessick, uploaded
// by the real Kestrun to the reference server.
#include "ReferenceServer.h"
#include "TessickFixture.h"
#include "TestData.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

namespace {

// Adds the reference server and a real agent process to TessickFixture; SetUp prepares both, and
// the test starts the agent only after the message has been sent.
class TessickEndToEndTest : public TessickFixture
{
protected:
    void SetUp() override
    {
        // The server starts first, because its host, port and web root go into the environment
        // below.
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        // Set in this process, so the agent inherits them when QProcess starts it later with the
        // default environment.
        qputenv("PORVALO_SERVER", server.hostPort().toUtf8());
        qputenv("PORVALO_WEB", server.webRoot().toUtf8());
        qputenv("PORVALO_POLL_MS", "200");
        qputenv("PORVALO_UNATTENDED", "1");
        // Kestrun in a folder of its own, with the account stored as its settings window would.
        const QFileInfo kestrun(QStringLiteral(PORVALO_KESTRUN_BINARY));
        // The agent binary and its recources tree are copied into a private folder, with temp/logs
        // made beforehand.
        agentFolder = env.path("agent");
        ASSERT_TRUE(QDir().mkpath(agentFolder + "/temp/logs"));
        ASSERT_TRUE(QFile::copy(kestrun.filePath(), agentFolder + "/Kestrun"));
        ASSERT_TRUE(TestEnvironment::copyTree(kestrun.absolutePath() + "/recources", agentFolder + "/recources"));
        // The account is saved to the shared settings, which the agent started below is given no
        // other way.
        settings.RefreshSettings();
        settings.setUsername(ReferenceServer::defaultAccount().user);
        settings.setPassword(ReferenceServer::defaultAccount().password);
        settings.SaveSettings();
    }

    void TearDown() override
    {
        // An agent still running is killed and given up to 5 s to end. The variables are removed
        // so later tests start without them.
        if (agent.state() != QProcess::NotRunning) {
            agent.kill();
            agent.waitForFinished(5000);
        }
        for (const char *name : {"PORVALO_SERVER", "PORVALO_WEB", "PORVALO_POLL_MS", "PORVALO_UNATTENDED"})
            qunsetenv(name);
    }

    ReferenceServer server;
    QString agentFolder;
    QProcess agent;
};

} // namespace

TEST_F(TessickEndToEndTest, SentMessageCarriesTheLinkAndKestrunUploadsItsFiles)
{
    attach();
    // Two files of 700,000 and 3,000 bytes, compared byte for byte after the upload.
    const QByteArray big = testFileBytes(700000, 11), small = testFileBytes(3000, 12);
    const qint32 window = openWindow();
    chooseFiles(window, {file("holiday.mov", big), file("notes.txt", small)});
    host.set(window, {{"to", "bob@example.test, carol@example.test"}, {"subject", "Holiday"}});
    const QJsonObject sent = host.send(window);
    // host.send returns either the "sent" or the "held" event; only "sent" lets the run go on.
    ASSERT_EQ(sent.value("event").toString(), "sent");
    const QString id = processorOf(window)->GetEmail()->get_ID();
    const QString link = settings.getFileDownloadUrl() + id;
    // The simulated Outlook Express wrote the sent message to a file whose path comes with the
    // event.
    const QString body = QString::fromUtf8(TestEnvironment::readFile(sent.value("file").toString()));
    EXPECT_TRUE(body.contains("There are 2 attachments linked to this e-mail:<br />\r\n<a href=\"" + link + "\">" + link
                              + "</a>"));

    // Forwarded channels put the agent's output next to the test's own.
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start(agentFolder + "/Kestrun", {"-o"});
    ASSERT_TRUE(agent.waitForStarted(10000));
    // Polls for up to a minute until the server has a manifest for this id; on a time-out the
    // server's log is printed.
    ASSERT_TRUE(runUntil([&] { return !server.manifest(id).isEmpty(); }, 60000)) << server.logText().toStdString();
    EXPECT_EQ(TestEnvironment::readFile(server.finishedFilePath(id, "holiday.mov")), big);
    EXPECT_EQ(TestEnvironment::readFile(server.finishedFilePath(id, "notes.txt")), small);
    const QJsonObject manifest = server.manifest(id);
    EXPECT_EQ(manifest.value("subject").toString(), "Holiday");
    // Source "2" is the value every Outlook Express e-mail carries from its processor.
    EXPECT_EQ(manifest.value("source").toVariant().toString(), "2");
    EXPECT_EQ(manifest.value("recipients").toArray(), (QJsonArray{"bob@example.test", "carol@example.test"}));
}
