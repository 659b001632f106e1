// A compose window filled in by the test, then the real Kestrun program
// uploads the e-mail to the reference server on 127.0.0.1.
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "DownloadLinkText.h"
#include "EmailQueue.h"
#include "EventLoop.h"
#include "ProcessStarter.h"
#include "ReferenceServer.h"
#include "ScriptedMessageBoxes.h"
#include "TestData.h"
#include "TestEnvironment.h"
#include "ComposeBody.h"
#include "ComposeMailProcessor.h"
#include "frmCreateEmail.h"
#include "frmFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Starts the test's private copy of Kestrun whenever the queue wakes the agent,
// and remembers what the queue asked for.
class AgentStarter : public ProcessStarter
{
public:
    // Full path of the test's private copy of the agent; every start runs this file, whatever
    // program the queue names.
    QString program;
    // One entry per start, as the requested program's file name, a space and the arguments joined
    // by spaces, so a call for a program at any path with "-o" gives "Kestrun -o".
    QStringList requested;
    // Owns each started process so the destructor can stop any that are still running when the
    // test ends.
    std::vector<std::unique_ptr<QProcess>> started;

    // Gives back whether the process started within ten seconds, so the queue sees a failed start
    // as false.
    bool startDetached(const QString &requestedProgram, const QStringList &arguments) override
    {
        requested << QFileInfo(requestedProgram).fileName() + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        started.push_back(std::make_unique<QProcess>());
        started.back()->setProcessChannelMode(QProcess::ForwardedChannels);
        started.back()->start(program, arguments);
        return started.back()->waitForStarted(10000);
    }

    // Kills each agent still running and waits up to five seconds for it, so no agent outlives the
    // test and its private home.
    ~AgentStarter() override
    {
        for (auto &agent : started) {
            if (agent->state() != QProcess::NotRunning) {
                agent->kill();
                agent->waitForFinished(5000);
            }
        }
    }
};

// Sends only a left-button press at the widget's centre, with no release. The header labels in the
// compose window act on the press alone, which the test relies on.
void press(QWidget *target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &down);
}

// Runs pending events, then delivers deferred deletes. processEvents alone leaves deleteLater
// objects alive outside a running loop, and the checks that the chooser and the compose window are
// gone depend on them being destroyed.
void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ComposeEndToEndTest, ComposedEmailIsUploadedByKestrunWithTheLinkBeforeTheText)
{
    TestEnvironment env;
    const QString program = env.path("program");
    const QFileInfo kestrun(QStringLiteral(PORVALO_KESTRUN_BINARY));
    // The logs directory has to exist in the copy before the agent starts.
    ASSERT_TRUE(QDir().mkpath(program + "/temp/logs"));
    ASSERT_TRUE(QFile::copy(kestrun.filePath(), program + "/Kestrun"));
    ASSERT_TRUE(TestEnvironment::copyTree(kestrun.absolutePath() + "/recources", program + "/recources"));

    ReferenceServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // Kept so that the variables set here can be unset again at the end of the test.
    const QList<QByteArray> names{"PORVALO_SERVER", "PORVALO_WEB", "PORVALO_POLL_MS", "PORVALO_UNATTENDED"};
    qputenv("PORVALO_SERVER", server.hostPort().toUtf8());
    qputenv("PORVALO_WEB", server.webRoot().toUtf8());
    // Polling every 200 ms keeps the wait for the upload short.
    qputenv("PORVALO_POLL_MS", "200");
    qputenv("PORVALO_UNATTENDED", "1");

    AppSettings settings(env.log());
    settings.RefreshSettings();
    settings.setUsername(ReferenceServer::defaultAccount().user);
    settings.setPassword(ReferenceServer::defaultAccount().password);
    settings.SaveSettings();
    EmailQueue queue(settings, env.log());
    AgentStarter starter;
    starter.program = program + "/Kestrun";
    queue.setProcessStarter(starter);
    ScriptedMessageBoxes boxes;

    // 700000 + 1461 = 701461 bytes in total, which the attachment label shows rounded to 0.7 MB.
    const QByteArray video = testFileBytes(700000, 11), notes = testFileBytes(1461, 12);
    const QString videoPath = env.path("files/Holiday video.mov"), notesPath = env.path("files/notes.txt");
    TestEnvironment::writeFile(videoPath, video);
    TestEnvironment::writeFile(notesPath, notes);
    // Replaces the file dialog, so pressing Add in the chooser returns both paths without any
    // dialog. It is reset at the end.
    frmFiles::setFileDialog([&](QWidget *, const QString &, const QString &, const QString &) {
        return QStringList{videoPath, notesPath};
    });

    // The test program runs offscreen (its main sees to it), and so does the agent it starts.
    // The user writes the e-mail, picks the files and a password in the chooser, and sends.
    QPointer<frmCreateEmail> window = new frmCreateEmail(settings, queue, boxes);
    window->show();
    window->textTo->setText("bob@example.test, cy@example.test");
    window->textSubject->setText("Holiday");
    window->textboxBody->setPlainText("Hi Bob,\nthe video from the trip.");
    press(window->labelHeaderButton[frmCreateEmail::AttachmentButton]);
    frmFiles *chooser = frmFiles::Current();
    ASSERT_NE(chooser, nullptr);
    chooser->cmdAdd->click();
    chooser->chkPassword->setChecked(true);
    chooser->txtPassword->setText("open sesame");
    // Closing the chooser attaches the two files, protected by the password, to the e-mail being
    // composed.
    chooser->cmdOk->click();
    settle();
    ASSERT_EQ(frmFiles::Current(), nullptr);
    EXPECT_EQ(window->labelHeaderButton[1]->text(), " Porvalo: 2 files, 0.7 MB");
    // The id is read now because the window and its processor are deleted once the e-mail is sent.
    const QString id = window->processor()->GetEmail()->get_ID();
    press(window->labelHeaderButton[frmCreateEmail::SendButton]);
    settle();
    EXPECT_TRUE(window.isNull()) << "the window closes once the e-mail is queued";
    EXPECT_TRUE(boxes.shown.isEmpty());
    ASSERT_FALSE(starter.requested.isEmpty());
    // The queue has to wake the agent with "-o"; the starter records only the program's file name,
    // so the test copy's path does not matter.
    EXPECT_EQ(starter.requested.first(), "Kestrun -o");

    // A manifest for the id appears only once the agent has uploaded the e-mail, which can take up
    // to a minute. On failure the server log is printed.
    ASSERT_TRUE(runUntil([&] { return !server.manifest(id).isEmpty(); }, 60000)) << server.logText().toStdString();
    for (const auto &[path, content] : {std::pair{videoPath, video}, std::pair{notesPath, notes}}) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(TestEnvironment::readFile(server.finishedFilePath(id, name)), content);
    }
    const QJsonObject manifest = server.manifest(id);
    EXPECT_EQ(manifest.value("subject").toString(), "Holiday");
    EXPECT_EQ(manifest.value("password").toString(), "open sesame");
    // Converting through QVariant accepts the value whether the server stored it as a number or as
    // a string.
    EXPECT_EQ(manifest.value("source").toVariant().toString(), "4");
    EXPECT_EQ(manifest.value("recipients").toArray(), (QJsonArray{"bob@example.test", "cy@example.test"}));
    // The expected body has the download link and a sender line before the typed text, with the
    // text's line ends turned into CRLF.
    const QString link = DownloadLinkText::link(settings.getFileDownloadUrl(), id);
    const QString expected = DownloadLinkText::senderLine(ReferenceServer::defaultAccount().user, 2, link,
                                                          "Hi Bob,\r\nthe video from the trip.");
    const QString body = manifest.value("body").toString();
    EXPECT_TRUE(body.startsWith(expected)) << body.toStdString();
    // Only line ends may come after the expected start of the body; any other trailing text fails
    // the test.
    EXPECT_TRUE(body.mid(expected.size()).remove("\r\n").isEmpty()) << "only line ends after the text";
    EXPECT_LT(body.indexOf(link), body.indexOf("Hi Bob,"));
    // The queue empties once the agent has removed the uploaded e-mail from the queue directory.
    EXPECT_TRUE(runUntil([&] { return queue.getNumberOfEmails() == 0; }, 20000));

    frmFiles::setFileDialog({});
    for (const QByteArray &name : names)
        qunsetenv(name.constData());
}
