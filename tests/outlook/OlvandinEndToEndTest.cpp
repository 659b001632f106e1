// A message written in the simulated Outlook, files chosen with the add-in's
// button and the chooser, sent; the real Kestrun uploads the files to the
// reference server on 127.0.0.1.
#include "ExplorerWindow.h"
#include "MessageWindow.h"
#include "OutlookHostFixture.h"
#include "ReferenceServer.h"
#include "TestData.h"

#include <QTextEdit>
#include <QToolButton>

namespace {

// Adds a Kestrun agent process to the Outlook host fixture and clears the environment the
// end-to-end test set up.
class OlvandinEndToEndTest : public OutlookHostFixture
{
protected:
    void TearDown() override
    {
        // The agent is killed only if it is still running, and it gets up to 5 s to end.
        if (agent.state() != QProcess::NotRunning) {
            agent.kill();
            agent.waitForFinished(5000);
        }
        // The test sets these variables for the whole process, so they are cleared before the base
        // fixture tears down.
        for (const char *name : {"PORVALO_POLL_MS", "PORVALO_RECONNECT_MS", "PORVALO_SERVER", "PORVALO_WEB"})
            qunsetenv(name);
        OutlookHostFixture::TearDown();
    }

    // Kestrun from a private folder of its own (its log and pictures stay there).
    void startKestrun()
    {
        const QFileInfo kestrun(QStringLiteral(PORVALO_KESTRUN_BINARY));
        // Kestrun runs from its own folder with temp/logs and a copy of the recources tree from
        // beside the built binary.
        const QString folder = env.path(QStringLiteral("agent"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/temp/logs")));
        ASSERT_TRUE(QFile::copy(kestrun.filePath(), folder + QStringLiteral("/Kestrun")));
        TestEnvironment::copyTree(kestrun.absolutePath() + QStringLiteral("/recources"), folder + QStringLiteral("/recources"));
        agent.setProcessChannelMode(QProcess::ForwardedChannels);
        // The agent is started with the "-o" argument.
        agent.start(folder + QStringLiteral("/Kestrun"), {QStringLiteral("-o")});
        ASSERT_TRUE(agent.waitForStarted(10000));
    }

    QProcess agent;
};

} // namespace

TEST_F(OlvandinEndToEndTest, MessageSentFromOutlookCarriesTheLinkAndItsFilesAreUploaded)
{
    ReferenceServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // A child inherits the environment when it starts, so these variables must be set before
    // startKestrun runs.
    qputenv("PORVALO_SERVER", server.hostPort().toUtf8());
    qputenv("PORVALO_WEB", server.webRoot().toUtf8());
    // Short poll and reconnect times in milliseconds keep the upload inside the 60 s wait below.
    qputenv("PORVALO_POLL_MS", "200");
    qputenv("PORVALO_RECONNECT_MS", "300");
    settings.setUsername(ReferenceServer::defaultAccount().user);
    settings.setPassword(ReferenceServer::defaultAccount().password);
    // The account is saved before the host starts.
    settings.SaveSettings();

    startHost();
    ExplorerWindow explorer(*app);
    explorer.show();
    auto inspector = app->display(app->newMailItem());
    MessageWindow *window = explorer.windowOf(inspector);
    ASSERT_NE(window, nullptr);
    auto item = mailOf(inspector);
    item->setTo(QStringLiteral("Bob <bob@example.test>"));
    item->setSubject(QStringLiteral("Holiday pictures"));
    item->setBody(QStringLiteral("Hello Bob,\r\nhere they are."));
    // reload makes the window show the To, Subject and Body just set on the item.
    window->reload();

    // The user's click on the Porvalo button in the window's bar.
    QToolButton *button = nullptr;
    // The button shows up some time after the window opens; the assignment inside the lambda keeps
    // the pointer once it is found.
    ASSERT_TRUE(runUntil([&] { return (button = window->findChild<QToolButton *>(QStringLiteral("PorvaloAttachmentsControl"))); }, 5000));
    EXPECT_EQ(button->text(), QStringLiteral(" Porvalo: 0 files, 0.0 MB"));
    // 300000 + 70001 = 370001 bytes, about 0.35 MB, which the caption rounds to one decimal as
    // "0.4 MB".
    const QByteArray first = testFileBytes(300000, 21), second = testFileBytes(70001, 22);
    const QString firstPath = env.path(QStringLiteral("files/pictures.zip"));
    const QString secondPath = env.path(QStringLiteral("files/notes.txt"));
    TestEnvironment::writeFile(firstPath, first);
    TestEnvironment::writeFile(secondPath, second);
    button->click();
    ASSERT_NE(chooser(), nullptr) << addinLog().toStdString();
    chooseFilesInOpenChooser({firstPath, secondPath});
    // Activating the inspector again is what the test then waits on for the caption to show 2
    // files.
    app->activate(inspector);
    ASSERT_TRUE(runUntil([&] {
        auto *refreshed = window->findChild<QToolButton *>(QStringLiteral("PorvaloAttachmentsControl"));
        return refreshed && refreshed->text() == QStringLiteral(" Porvalo: 2 files, 0.4 MB");
    }, 5000));

    window->findChild<QPushButton *>(QStringLiteral("send"))->click();
    ASSERT_TRUE(item->Sent()) << addinLog().toStdString();

    // The queue file, as the add-in wrote it.
    const QStringList queued = queueFiles();
    // Exactly one queue file; its base name is the e-mail id that is used later for the server
    // manifest and the link.
    ASSERT_EQ(queued.size(), 1);
    const QString id = QFileInfo(queued.first()).completeBaseName();
    {
        // Reads the queue back with the same settings the add-in used.
        EmailQueue queue(settings, env.log());
        const EmailPtr email = queue.getEmails().first();
        ASSERT_NE(email, nullptr);
        EXPECT_EQ(email->get_EmailSource(), QStringLiteral("1"));
        EXPECT_EQ(email->get_Subject(), QStringLiteral("Holiday pictures"));
        // Only the address is queued; the display name "Bob" is dropped.
        EXPECT_EQ(email->get_Recipients(), QStringList{QStringLiteral("bob@example.test")});
    }

    startKestrun();
    // A non-empty manifest for the id is the sign that the upload finished; the server log is
    // printed if the wait fails.
    ASSERT_TRUE(runUntil([&] { return !server.manifest(id).isEmpty(); }, 60000)) << server.logText().toStdString();
    EXPECT_EQ(TestEnvironment::readFile(server.finishedFilePath(id, QStringLiteral("pictures.zip"))), first);
    EXPECT_EQ(TestEnvironment::readFile(server.finishedFilePath(id, QStringLiteral("notes.txt"))), second);

    // Sent Items keeps the message, read back from its file: the link block before the user's text.
    MailStore reread(env.path(QStringLiteral("sent")), 16);
    ASSERT_EQ(reread.sentItems().size(), 1);
    const QString body = reread.sentItems().first()->Body();
    const QString link = settings.getFileDownloadUrl() + id;
    // The body must start with the sentence, then the link, each followed by CRLF.
    EXPECT_TRUE(body.startsWith(QStringLiteral("There are 2 attachments linked to this e-mail:\r\n") + link + QStringLiteral("\r\n")))
        << body.toStdString();
    // It must end with the dashes line, a blank line and then the user's text as written.
    EXPECT_TRUE(body.endsWith(QStringLiteral("------------\r\n\r\nHello Bob,\r\nhere they are."))) << body.toStdString();
    EXPECT_TRUE(reread.sentItems().first()->Sent());
}

namespace {

// PORVALO_SCREENSHOT_DIR keeps the pictures for a person to look at.
void keep(QWidget *window, const char *name)
{
    // Pending events are handled first so the window is fully painted before it is grabbed.
    QApplication::processEvents();
    const QString folder = qEnvironmentVariable("PORVALO_SCREENSHOT_DIR");
    // Without PORVALO_SCREENSHOT_DIR nothing is saved and the test goes on.
    if (!folder.isEmpty()) {
        EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/%1.png").arg(QLatin1String(name))));
    }
}

} // namespace

TEST_F(OutlookHostFixture, OutlookWindowsLook)
{
    startHost(QStringLiteral("11.0"));
    ExplorerWindow explorer(*app);
    explorer.show();
    auto inspector = app->display(app->newMailItem());
    MessageWindow *window = explorer.windowOf(inspector);
    ASSERT_NE(window, nullptr);
    auto item = mailOf(inspector);
    item->setTo(QStringLiteral("Jürgen Müller <juergen@example.test>"));
    item->setSubject(QStringLiteral("Holiday pictures"));
    item->setHTMLBody(QStringLiteral("<html><body><p>Hello J&uuml;rgen,</p><p>here are the pictures of our holiday.</p>"
                                     "<p>Ann</p></body></html>"));
    window->reload();
    const QString pictures = env.path(QStringLiteral("files/holiday-pictures.zip"));
    const QString video = env.path(QStringLiteral("files/holiday-video.mov"));
    // resize makes files of 150 and 700 MB without writing any data; 157286400 + 734003200 bytes
    // is 850 × 1048576, shown as "850.0 MB".
    for (const auto &[path, size] : {std::pair{pictures, qint64(157286400)}, std::pair{video, qint64(734003200)}}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    QToolButton *button = nullptr;
    ASSERT_TRUE(runUntil([&] { return (button = window->findChild<QToolButton *>(QStringLiteral("PorvaloAttachmentsControl"))); }, 5000));
    button->click();
    QWidget *files = chooser();
    ASSERT_NE(files, nullptr);
    chooseFilesInOpenChooser({pictures, video});
    app->activate(inspector);
    ASSERT_TRUE(runUntil([&] {
        button = window->findChild<QToolButton *>(QStringLiteral("PorvaloAttachmentsControl"));
        return button && button->text() == QStringLiteral(" Porvalo: 2 files, 850.0 MB");
    }, 5000));
    EXPECT_FALSE(button->icon().isNull()) << "the face pasted from the clipboard";
    keep(window, "outlook-message");

    window->findChild<QPushButton *>(QStringLiteral("send"))->click();
    ASSERT_TRUE(item->Sent()) << addinLog().toStdString();
    // Waits up to 2 s for the sent window to close; the result is not checked.
    runUntil([&] { return explorer.windowOf(inspector) == nullptr; }, 2000);

    // Sent Items, and the sent message opened again: read-only, the link first.
    explorer.showFolder(2);
    // Screenshot of the folder the test just showed.
    keep(&explorer, "outlook-sent-items");
    auto reopened = app->display(store->sentItems().first());
    MessageWindow *sent = explorer.windowOf(reopened);
    ASSERT_NE(sent, nullptr);
    // A sent message reopened in a window gets no Porvalo button.
    EXPECT_EQ(porvaloButton(reopened), nullptr);
    auto *body = sent->findChild<QTextEdit *>(QStringLiteral("body"));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isReadOnly());
    EXPECT_TRUE(body->toPlainText().startsWith(QStringLiteral("There are 2 attachments linked to this e-mail:")))
        << body->toPlainText().toStdString();
    EXPECT_TRUE(body->toPlainText().contains(QStringLiteral("Hello Jürgen,")));
    // The send button is hidden in the read-only window.
    EXPECT_FALSE(sent->findChild<QPushButton *>(QStringLiteral("send"))->isVisible());
    // Fixed size for the screenshot.
    sent->resize(760, 480);
    keep(sent, "outlook-sent-message");
}
