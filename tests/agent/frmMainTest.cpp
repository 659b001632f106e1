#include "AgentFixture.h"
#include "AppSettings.h"
#include "TestData.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "RecordingProcessStarter.h"
#include "RecordingWindows.h"
#include "RegistryFile.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedSocket.h"
#include "ServerCommunicator.h"
#include "TestEnvironment.h"
#include "TransferProgress.h"
#include "basWindowsStartUp.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class frmMainTest : public AgentFixture
{
public:
    EmailPtr queueEmail(const QString &id, const QList<QByteArray> &files)
    {
        EmailPtr email = testEmailWithFiles(settings, env, id, files);
        queue.AddEmail(*email);
        return email;
    }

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
        QByteArray sent = socket.takeSent();
        socket.reply("310 Email ready SERVER");
        sent += socket.takeSent();
        socket.reply("410 Send attachment id: " + attachmentId);
        while (communicator.clientStatus() == ServerCommunicator::SendingFileData) {
            sent += socket.takeSent();
            socket.completeSend();
        }
        sent += socket.takeSent();
        socket.reply("300 ok");
        socket.reply("200 ok");
        sent += socket.takeSent();
        socket.reply("250 5000000, 1");
        return sent;
    }
};

} // namespace

TEST_F(frmMainTest, EmptyQueueLeavesThePollingOnAndTheIconIdle)
{
    ASSERT_TRUE(form.Form_Load({"-o"}));
    EXPECT_FALSE(socket.connected);
    EXPECT_TRUE(form.TimerMailChecker->isActive());
    EXPECT_EQ(form.trayIcon().record().tooltip, "Porvalo");
    EXPECT_EQ(form.trayIcon().record().iconName, "iconDefault");
    EXPECT_TRUE(windows.shown.isEmpty()) << "-o opens no window";
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(frmMainTest, TwoEmailsGoOverOneConnectionAndProgressIsWrittenBack)
{
    const EmailPtr first = queueEmail("A-1", {QByteArray(3000, 'a')});
    queueEmail("B-2", {"b"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    EXPECT_FALSE(form.TimerMailChecker->isActive());
    EXPECT_TRUE(form.TimerIconAnimater->isActive());
    logIn();

    EXPECT_EQ(socket.takeSent(), "HELO 3002002\r\nLOGN ann@mail.test, secret\r\nNEWM A-1, 3000, 4\r\n");
    socket.reply("310 Email ready SERVER");
    EXPECT_TRUE(TestEnvironment::readFile(queueFile("A-1")).contains("<CreatedOnServer>\r\nTrue\r\n"));
    EXPECT_EQ(socket.takeSent(), "NEWA A-1-1.bin, 0\r\n");
    socket.reply("410 Send attachment id: ATT-A");
    EXPECT_TRUE(TestEnvironment::readFile(queueFile("A-1")).contains("<AttachmentId>\r\nATT-A\r\n"));
    while (communicator.clientStatus() == ServerCommunicator::SendingFileData)
        socket.completeSend();
    socket.takeSent();
    socket.reply("300 ok");
    socket.reply("200 ok");
    socket.reply("250 5000000, 1");
    EXPECT_FALSE(QFileInfo::exists(queueFile("A-1")));
    EXPECT_EQ(socket.takeSent(), "SUBJ S A-1\r\nFINM\r\nNEWM B-2, 1, 4\r\n") << "the next e-mail on the same connection";

    const QByteArray second = uploadOneEmail("ATT-B");
    EXPECT_TRUE(second.startsWith("NEWA B-2-1.bin, 0\r\n")) << second.constData();
    EXPECT_TRUE(socket.takeSent().endsWith("QUIT\r\n"));
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
    EXPECT_EQ(form.trayIcon().record().balloonTitle, "Email 2 of 2 is sent");

    socket.peerClose();
    EXPECT_TRUE(form.TimerMailChecker->isActive());
    EXPECT_EQ(form.trayIcon().record().iconName, "iconDefault");
}

TEST_F(frmMainTest, TooLargeEmailSwallowsTheNextStepAndStopsPolling)
{
    queueEmail("A-1", {"a"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    socket.takeSent();
    socket.reply("320 Email too large");
    EXPECT_EQ(socket.takeSent(), "QUIT\r\n");
    EXPECT_TRUE(windows.shown.contains("data limit"));
    EXPECT_TRUE(form.bolTransferIsCancelled);
    EXPECT_FALSE(form.TimerMailChecker->isActive());

    socket.reply("221 Bye"); // closing state: back to waiting for a greeting
    QMetaObject::invokeMethod(form.TimerReconnector, "timeout"); // a reconnect attempt is swallowed once
    EXPECT_FALSE(form.bolTransferIsCancelled);
    EXPECT_TRUE(QFileInfo::exists(queueFile("A-1"))) << "the e-mail waits";
    socket.peerClose();
    EXPECT_TRUE(form.TimerMailChecker->isActive());
}

TEST_F(frmMainTest, EmailWithoutFilesIsDroppedAndTheConnectionEnded)
{
    const EmailPtr email = queueEmail("A-1", {"a"});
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
    socket.fail(10061);
    EXPECT_EQ(form.trayIcon().record().iconName, "imgIconFailed");
    EXPECT_EQ(form.trayIcon().record().balloonTitle, "There is a problem");
    EXPECT_TRUE(form.trayIcon().record().balloonText.endsWith("(wsk: 10061)"));
    EXPECT_TRUE(form.TimerReconnector->isActive());
    EXPECT_TRUE(QFileInfo::exists(queueFile("A-1")));
}

TEST_F(frmMainTest, CancellingTheSecondOfThreeRemovesOnlyIt)
{
    queueEmail("A-1", {"a"});
    queueEmail("B-2", {"b"});
    queueEmail("C-3", {"c"});
    ASSERT_TRUE(form.Form_Load({"-o"}));
    logIn();
    uploadOneEmail("ATT-A");
    socket.takeSent();
    socket.reply("310 Email ready SERVER"); // B-2 starts
    EXPECT_EQ(form.trayIcon().record().balloonText, "Sending email 2 of 3");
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
    settings.setUsername(QString());
    settings.SaveSettings();
    queueEmail("A-1", {"a"});
    ASSERT_TRUE(form.Form_Load({}));
    EXPECT_EQ(windows.shown, (QStringList{"outbox", "settings"}));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.first().title, "Porvalo Client");
    EXPECT_EQ(boxes.shown.first().text, "Before you can start to use the Porvalo client, you need to configure your "
                                        "Porvalo e-mail address and password.");
    EXPECT_FALSE(socket.connected);
    EXPECT_TRUE(form.TimerMailChecker->isActive());
}

TEST_F(frmMainTest, IconCyclesThroughThirteenFramesFromTheFirst)
{
    ASSERT_TRUE(form.Form_Load({"-o"}));
    form.DisplayFailedIcon();
    QStringList seen;
    for (int i = 0; i < 14; ++i) {
        QMetaObject::invokeMethod(form.TimerIconAnimater, "timeout");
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
    form.mnuMenu()->actions().at(1)->trigger();
    form.mnuMenu()->actions().at(1)->trigger();
    EXPECT_EQ(windows.shown.count("new compose"), 2);
}

TEST_F(frmMainTest, StartUpWritesAMissingRunEntryAndRepairsTheAddin)
{
    RegistryFile registry;
    const QString addin = "Software\\Microsoft\\Office\\Outlook\\Addins\\PorvamoOutlookAddin.Connect";
    registry.setString(addin, "FriendlyName", "Porvalo", true);
    registry.setDword("Software\\Microsoft\\Office\\9.0\\Outlook\\Options\\Mail", "Other", 1, true);
    registry.setDword("Software\\Microsoft\\Office\\11.0\\Outlook\\Resiliency\\DisabledItems", "x", 1, true);

    ASSERT_TRUE(form.Form_Load({"-o"}));
    EXPECT_TRUE(basWindowsStartUp::ReadRunEntry("Kestrun").endsWith("/Kestrun -o"));
    RegistryFile after;
    EXPECT_EQ(after.readValue(addin, "LoadBehavior").toUInt(), 3u);
    EXPECT_EQ(after.readValue("Software\\Microsoft\\Office\\9.0\\Outlook\\Options\\Mail", "EditorPreference").toUInt(), 131072u);
    EXPECT_FALSE(after.keyExists("Software\\Microsoft\\Office\\11.0\\Outlook\\Resiliency\\DisabledItems"));
}

TEST(RunEntry, AnExistingEntryIsNeverChanged)
{
    TestEnvironment env;
    basWindowsStartUp::WriteRunEntry("Kestrun", "/opt/elsewhere/Kestrun -o");
    EXPECT_EQ(basWindowsStartUp::ReadRunEntry("Kestrun"), "/opt/elsewhere/Kestrun -o");
    TestEnvironment::writeFile(basWindowsStartUp::RunEntryPath("Hidden"), "[Desktop Entry]\nExec=x\nHidden=true\n");
    EXPECT_TRUE(basWindowsStartUp::ReadRunEntry("Hidden").isEmpty());
    EXPECT_TRUE(basWindowsStartUp::ReadRunEntry("Missing").isEmpty());
}
