// Tessick's form with the real hook library against the simulated Outlook Express.
#include "AppError.h"
#include "EmailQueue.h"
#include "TessickFixture.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>

namespace {

// The sent file holds headers, a blank line ("\r\n\r\n"), then the body; everything after the
// first blank line is returned.
QString sentBody(const QJsonObject &sent)
{
    const QByteArray content = TestEnvironment::readFile(sent.value("file").toString());
    return QString::fromUtf8(content.mid(content.indexOf("\r\n\r\n") + 4));
}

// The plural opening of the link block, up to the href; it matches only for two or more files,
// because one file gets the singular sentence.
QString linkBlockStart(int files)
{
    return QStringLiteral("<div style=\"font-family: arial, helvetica, verdana; font-size: 10pt;\">There are %1 "
                          "attachments linked to this e-mail:<br />\r\n<a href=\"")
        .arg(files);
}

} // namespace

using TessickFormTest = TessickFixture;

TEST_F(TessickFormTest, TwoWindowsEachGetTheirOwnFilesAndTheirOwnLink)
{
    attach();
    // openWindow waits until the form has a processor for each window, so both exist before the
    // comparison.
    const qint32 first = openWindow(), second = openWindow();
    ASSERT_NE(processorOf(first), processorOf(second));
    EXPECT_EQ(form->processors().size(), 2) << "slot 0 taken first, then one more";

    chooseFiles(first, {file("a.bin", "aaa"), file("b.bin", "bbbb")});
    chooseFiles(second, {file("c.bin", "cc")});
    // Each click opens the chooser for its own window's e-mail, again and again.
    ASSERT_TRUE(chooserOpensFor(first));
    // Reopening the chooser shows the files already chosen for that window, in the order they were
    // added.
    EXPECT_EQ(frmFiles::Current()->ListView1->paths(), QStringList({env.path("files/a.bin"), env.path("files/b.bin")}));
    ASSERT_TRUE(chooserOpensFor(second));
    EXPECT_EQ(frmFiles::Current()->ListView1->paths(), QStringList({env.path("files/c.bin")}));
    frmFiles::Current()->cmdOk->click();

    // The body is read before sending, so the sent body must be the block followed by this exact
    // text.
    const QString body = host.state(first).value("body").toString();
    host.set(first, {{"to", "bob@example.com; carol@example.com"}, {"subject", "Two files"}});
    const QJsonObject sent = host.send(first);
    ASSERT_EQ(sent.value("event").toString(), "sent");
    const QString id = processorOf(first)->GetEmail()->get_ID();
    const QString link = settings.getFileDownloadUrl() + id;
    const QString block = linkBlockStart(2) + link + "\">" + link + "</a><br /><br />\r\n\r\n" + QString(60, '-')
                          + "<br /><br /></div>\r\n";
    EXPECT_EQ(sentBody(sent), block + body);

    // A new queue over the same settings reads back what the processor wrote.
    EmailQueue queue(settings, env.log());
    const QList<EmailPtr> queued = queue.getEmails();
    ASSERT_EQ(queued.size(), 1);
    ASSERT_TRUE(queued.first());
    EXPECT_EQ(queued.first()->get_ID(), id);
    EXPECT_EQ(queued.first()->get_Subject(), "Two files");
    EXPECT_EQ(queued.first()->get_Recipients(), QStringList({"bob@example.com", "carol@example.com"}));
    EXPECT_EQ(queued.first()->NumberOfAttachments(), 2);
    // The second window is untouched: no block in its body, and its e-mail still holds one file.
    EXPECT_FALSE(host.state(second).value("body").toString().contains("linked to this e-mail"));
    EXPECT_EQ(processorOf(second)->GetEmail()->NumberOfAttachments(), 1);

    // A body of 1 MB without any body tag travels through the hook library whole.
    QString large;
    // Lines are added until the text reaches 1 << 20 = 1,048,576 characters.
    for (int line = 0; large.size() < (1 << 20); ++line)
        large += QStringLiteral("<p>Line %1 of a long letter, with words a reader would wrap.</p>\r\n").arg(line);
    host.set(second, {{"to", "dave@example.com"}, {"body", large}});
    const QJsonObject big = host.send(second);
    ASSERT_EQ(big.value("event").toString(), "sent");
    const QString bigBody = sentBody(big);
    EXPECT_TRUE(bigBody.contains(">There is 1 attachment linked to this e-mail:<br />"));
    // The body ends with the whole large text right after the block, so nothing was cut on the
    // way.
    EXPECT_TRUE(bigBody.endsWith("<br /><br /></div>\r\n" + large));
}

TEST_F(TessickFormTest, WindowsWithoutAProcessorAreNotServedFromAnotherWindow)
{
    attach();
    const qint32 compose = openWindow();
    chooseFiles(compose, {file("a.bin", "a")});
    // Without recipients the message leaves unchanged and nothing is queued.
    const QJsonObject sent = host.send(compose);
    ASSERT_EQ(sent.value("event").toString(), "sent");
    EXPECT_FALSE(sentBody(sent).contains("linked to this e-mail"));
    EXPECT_EQ(EmailQueue(settings, env.log()).getNumberOfEmails(), 0);

    // A window for reading (another style value) gets no processor; a click
    // there must not open the chooser for the other window's e-mail.
    const qint32 reading = host.command({{"cmd", "open-sent"}, {"file", sent.value("file")}}).value("window").toInt();
    ASSERT_NE(reading, 0);
    EXPECT_TRUE(host.click(reading)) << "the button is in every message window";
    // Waits for the form's log line; its text must match the form's wording exactly.
    ASSERT_TRUE(runUntil([&] {
        return tessickLog().contains(
            QStringLiteral("button clicked in message window %1, which has no mail processor").arg(reading));
    }));
    EXPECT_EQ(processorOf(reading), nullptr);
    EXPECT_EQ(frmFiles::Current(), nullptr);
}

TEST_F(TessickFormTest, FailedQueueingHoldsTheMessageBackWithItsOwnText)
{
    attach();
    const qint32 window = openWindow();
    chooseFiles(window, {file("a.bin", "a")});
    host.set(window, {{"to", "bob@example.com"}, {"body", "<p>Mine</p>"}});
    // With the queue folder gone, queueing fails during the send.
    ASSERT_TRUE(QDir(settings.getMailQueueDirectory()).removeRecursively());

    const QJsonObject held = host.send(window);
    // Held: the body is the user's own again, sending has stopped, and one message box said the
    // message had not been sent.
    EXPECT_EQ(held.value("event").toString(), "held");
    const QJsonObject state = host.state(window);
    EXPECT_EQ(state.value("body").toString(), "<p>Mine</p>");
    EXPECT_FALSE(state.value("sending").toBool());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().contains("has not been sent"));
    // The "sent" command lists the files sent so far; it is empty, so nothing left.
    EXPECT_TRUE(host.command({{"cmd", "sent"}}).value("files").toArray().isEmpty());

    // Once the queue can be written the same window goes out with one link block.
    ASSERT_TRUE(QDir().mkpath(settings.getMailQueueDirectory()));
    const QJsonObject sent = host.send(window);
    ASSERT_EQ(sent.value("event").toString(), "sent");
    EXPECT_EQ(sentBody(sent).count("linked to this e-mail"), 1);
    EXPECT_TRUE(sentBody(sent).endsWith("<p>Mine</p>"));
}

TEST_F(TessickFormTest, OutlookExpressQuitKilledAndStartedAgainIsServedEachTime)
{
    attach();
    const qint32 window = openWindow();
    const QString firstId = processorOf(window)->GetEmail()->get_ID();
    ASSERT_TRUE(chooserOpensFor(window));

    ASSERT_TRUE(host.quit());
    ASSERT_TRUE(runUntil([this] { return form->Label1() == frmMain::kNotLoaded; }));
    // After the quit, the processors list is back to a single empty slot.
    EXPECT_EQ(form->processors(), QList<std::shared_ptr<OEMailProcessor>>({nullptr}));
    EXPECT_TRUE(runUntil([] { return frmFiles::Current() == nullptr; })) << "the chooser goes with Outlook Express";

    attach();
    const qint32 again = openWindow();
    // Starting Outlook Express again gives the new window a new e-mail, not the one from before
    // the quit.
    EXPECT_NE(processorOf(again)->GetEmail()->get_ID(), firstId);
    EXPECT_EQ(form->processors().size(), 1);

    // Killed counts as ended too.
    host.kill();
    // A kill is seen like a quit: not loaded, the slots cleared, and the next attach is served.
    ASSERT_TRUE(runUntil([this] { return form->Label1() == frmMain::kNotLoaded; }));
    EXPECT_EQ(form->processors(), QList<std::shared_ptr<OEMailProcessor>>({nullptr}));
    attach();
}

TEST_F(TessickFormTest, OutlookExpressDyingInTheMiddleOfASendLeavesTessickServing)
{
    attach();
    const qint32 window = openWindow();
    chooseFiles(window, {file("a.bin", "a")});
    // An address with unusual characters makes the validator ask; Outlook
    // Express dies while the question is up.
    host.set(window, {{"to", "a{b}@example.com"}});
    // Runs inside show() before the answer returns, so Outlook Express dies while the form is
    // still inside the send.
    boxes.whileShown = [this](const QString &) { host.kill(); };
    // The raw command is used instead of host.send, because with the process killed neither "sent"
    // nor "held" can arrive.
    host.command({{"cmd", "send"}, {"window", window}});
    ASSERT_TRUE(runUntil([this] { return form->Label1() == frmMain::kNotLoaded; }));
    // Cleared so that later message boxes do not kill the restarted host.
    boxes.whileShown = nullptr;
    EXPECT_EQ(boxes.texts.size(), 1) << "the question was up when Outlook Express died";

    attach();
    const qint32 next = openWindow();
    EXPECT_TRUE(chooserOpensFor(next));
}

// Pictures for people to look at (saved into PORVALO_SCREENSHOT_DIR when set):
// the message window with the Porvalo button, the chooser it opened, and the
// sent message with the link block.
TEST_F(TessickFormTest, OutlookExpressWindowsRenders)
{
    // Without the variable the pictures go into the test's own folder.
    QString folder = qEnvironmentVariable("PORVALO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = env.path("shots");
    QDir().mkpath(folder);
    attach();
    const qint32 window = openWindow();
    host.set(window, {{"to", "friend@example.com"},
                      {"subject", "Holiday pictures"},
                      {"body", "<p>Hello,</p><p>here are the pictures from our holiday.</p><p>Ann</p>"}});
    // Files of 3 MiB and 5 MiB.
    chooseFiles(window, {file("beach.jpg", QByteArray(3 << 20, 'b')), file("mountains.mov", QByteArray(5 << 20, 'm'))});
    ASSERT_TRUE(chooserOpensFor(window));
    // Events are processed so the chooser has painted before grab() copies it.
    QApplication::processEvents();
    EXPECT_TRUE(frmFiles::Current()->grab().save(folder + "/oe_chooser.png"));
    frmFiles::Current()->cmdOk->click();
    // The simulated Outlook Express saves the window's picture itself and reports through "saved".
    EXPECT_TRUE(host.command({{"cmd", "grab"}, {"window", window}, {"file", folder + "/oe_message.png"}})
                    .value("saved")
                    .toBool());

    const QJsonObject sent = host.send(window);
    ASSERT_EQ(sent.value("event").toString(), "sent");
    const qint32 reading = host.command({{"cmd", "open-sent"}, {"file", sent.value("file")}}).value("window").toInt();
    // The reading window shows the sent body, which begins with the two-file block.
    EXPECT_TRUE(host.state(reading).value("body").toString().startsWith(linkBlockStart(2)));
    EXPECT_TRUE(host.command({{"cmd", "grab"}, {"window", reading}, {"file", folder + "/oe_sent.png"}})
                    .value("saved")
                    .toBool());
    // Each picture must load as an image, not only exist.
    for (const char *name : {"oe_chooser.png", "oe_message.png", "oe_sent.png"})
        EXPECT_FALSE(QImage(folder + "/" + name).isNull()) << name;
}
