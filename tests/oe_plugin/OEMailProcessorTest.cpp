// The Outlook Express mail processor against a message held in memory.
#include "AppError.h"
#include "MailFixture.h"
#include "OEMailProcessor.h"
#include "OEMessage.h"
#include "ScriptedMessageBoxes.h"

#include <QDir>

namespace {

// Sixty dashes make the separator line near the end of the link block; the expected bodies below
// are built from it character for character.
const QString kDashes(60, QLatin1Char('-'));
// The inline style on the block's opening div, spelled exactly as the processor writes it, since
// the tests compare whole strings.
const QString kStyle = QStringLiteral("style=\"font-family: arial, helvetica, verdana; font-size: 10pt;\"");

// An OEMessage kept in plain fields, so the processor's reads and writes can be checked without a
// window; with unreachable set, every accessor throws AppError 31002 before touching a field.
class MemoryMessage : public OEMessage
{
public:
    QString recipients, subject, html;
    qint32 style = 2;
    int bodyWrites = 0;
    bool unreachable = false;

    // The comma operator runs reach() first, so a throw happens before the field is read;
    // otherwise the field's value is returned.
    qint32 StyleValue() override { return reach(), style; }
    QString RecipientText() override { return reach(), recipients; }
    QString Subject() override { return reach(), subject; }
    QString HtmlBody() override { return reach(), html; }
    void setHtmlBody(const QString &text) override
    {
        reach();
        // Counts every body write, so a test can tell none (message left alone), one (link
        // inserted) and two (link inserted, then the original put back).
        ++bodyWrites;
        html = text;
    }

private:
    void reach() const
    {
        if (unreachable)
            throw AppError(31002, QStringLiteral("MemoryMessage"), QStringLiteral("gone"));
    }
};

// Each test gets one processor, built over the fixture's settings and log with the scripted boxes
// and given the recording starter.
class OEMailProcessorTest : public MailFixture
{
protected:
    OEMailProcessorTest()
        : processor(settings, env.log(), boxes)
    {
        // With the recording starter, waking the agent after queueing only adds to starter.starts
        // and launches nothing.
        processor.setProcessStarter(&starter);
    }

    // File i holds i * 10 bytes, so addFiles(2) adds f1.bin with 10 bytes and f2.bin with 20.
    void addFiles(int count)
    {
        for (int i = 1; i <= count; ++i)
            processor.AddAttachment(makeFile(QStringLiteral("f%1.bin").arg(i), QByteArray(i * 10, 'x')));
    }

    // Null unless the queue holds exactly one e-mail, so a test that queued twice fails at its
    // ASSERT_TRUE.
    EmailPtr queued()
    {
        const QList<EmailPtr> emails = queue.getEmails();
        return emails.size() == 1 ? emails.first() : nullptr;
    }

    ScriptedMessageBoxes boxes;
    OEMailProcessor processor;
};

} // namespace

// A fresh processor has window id 0 and keeps whatever id it is given, negative ones too; its
// e-mail has source "2" and a 36-character id.
TEST_F(OEMailProcessorTest, NewProcessorIsAnOutlookExpressEmailWithoutWindow)
{
    EXPECT_EQ(processor.getMessageWindowId(), 0);
    processor.setMessageWindowId(-7);
    EXPECT_EQ(processor.getMessageWindowId(), -7);
    EXPECT_EQ(processor.GetEmail()->get_EmailSource(), "2");
    EXPECT_EQ(processor.GetEmail()->get_ID().size(), 36);
    EXPECT_TRUE(processor.Active());
}

TEST_F(OEMailProcessorTest, RecipientTextIsSplitAtCommaColonAndSemicolon)
{
    // Splitting keeps empty pieces: the trailing "; " gives a final "", and ";;,:" has four
    // separators and so five empty pieces. Spaces around a piece go, while a display name with
    // umlauts and angle brackets stays one piece.
    const struct
    {
        QString text;
        QStringList pieces;
    } cases[] = {
        {"a@x.de, b@y.org: c@z.net; ", {"a@x.de", "b@y.org", "c@z.net", ""}},
        {"a@x.de", {"a@x.de"}},
        {"", {""}},
        {";;,:", {"", "", "", "", ""}},
        {"  a@x.de  ;b@y.org", {"a@x.de", "b@y.org"}},
        {"J\u00f6rg M\u00fcller <j@x.de>", {"J\u00f6rg M\u00fcller <j@x.de>"}},
        // Only blanks are trimmed; a tab stays and the validator refuses the piece.
        {"\ta@x.de", {"\ta@x.de"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OEMailProcessor::RecipientPieces(c.text), c.pieces) << c.text.toStdString();
}

TEST_F(OEMailProcessorTest, QueuedEmailKeepsTheValidAddressesInOrder)
{
    QStringList many;
    // Two hundred addresses, to show that a long recipient line is neither cut short nor
    // reordered.
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("user%1@example.com").arg(i);
    const struct
    {
        QString text;
        QStringList recipients;
    } cases[] = {
        {"a@x.de, b@y.org: c@z.net; ", {"a@x.de", "b@y.org", "c@z.net"}},
        {"a@x.de;;; ,b@y.org,", {"a@x.de", "b@y.org"}},
        {"not-an-address; a@x.de; x@; J\u00f6rg <j@x.de>; @y.org", {"a@x.de"}},
        {many.join(", "), many},
        // Nothing valid: the message still gets its link; the e-mail has no recipient.
        {"nobody", {""}},
    };
    for (const auto &c : cases) {
        // The queue is emptied and a new processor built for each case, so queued() sees this
        // case's e-mail alone.
        queue.RemoveAllEmails();
        OEMailProcessor fresh(settings, env.log(), boxes);
        fresh.setProcessStarter(&starter);
        fresh.AddAttachment(makeFile("a.bin", "abc"));
        MemoryMessage message;
        message.recipients = c.text;
        message.html = "<p>Hi</p>";
        ASSERT_EQ(fresh.PrepareSendEmail(message), OEMailProcessor::Outcome::Queued);
        const EmailPtr email = queued();
        ASSERT_TRUE(email) << c.text.toStdString();
        // Only the first 80 characters are printed on failure, which keeps the 200-address case
        // readable.
        EXPECT_EQ(email->get_Recipients(), c.recipients) << c.text.left(80).toStdString();
        EXPECT_EQ(message.recipients, c.text) << "the Outlook Express message keeps its text";
    }
}

TEST_F(OEMailProcessorTest, LinkBlockGoesInFrontOfTheBodyByteForByte)
{
    // 1 << 20 gives 1,048,576 characters between the tags.
    const QString big = "<html><body>" + QString(1 << 20, QLatin1Char('y')) + "</body></html>";
    // Bodies with a body tag, without one, empty, and of a megabyte: in each case the block goes
    // in front of the whole text, not inside a body tag.
    const QString bodies[] = {"<html><body><p>Hello</p></body></html>", "Just text, no body tag", "", big};
    for (const QString &body : bodies) {
        OEMailProcessor fresh(settings, env.log(), boxes);
        fresh.setProcessStarter(&starter);
        fresh.AddAttachment(makeFile("a.bin", "abc"));
        fresh.AddAttachment(makeFile("b.bin", "de"));
        MemoryMessage message;
        message.recipients = "bob@example.com";
        message.html = body;
        ASSERT_EQ(fresh.PrepareSendEmail(message), OEMailProcessor::Outcome::Queued);
        // The link is the download URL with the e-mail's id appended.
        const QString link = settings.getFileDownloadUrl() + fresh.GetEmail()->get_ID();
        const QString expected = "<div " + kStyle + ">There are 2 attachments linked to this e-mail:<br />\r\n"
                                 + "<a href=\"" + link + "\">" + link + "</a><br /><br />\r\n\r\n" + kDashes
                                 + "<br /><br /></div>\r\n" + body;
        // EXPECT_TRUE on == instead of EXPECT_EQ, so a failure prints 40 characters rather than
        // the megabyte body.
        EXPECT_TRUE(message.html == expected) << body.left(40).toStdString();
        EXPECT_EQ(message.bodyWrites, 1);
    }

    // One file: the singular sentence.
    processor.AddAttachment(makeFile("one.bin", "1"));
    MemoryMessage message;
    message.recipients = "bob@example.com";
    // Called directly, so the link is inserted without anything being queued.
    processor.InsertDownloadLinkInMessage(message);
    EXPECT_TRUE(message.html.startsWith("<div " + kStyle + ">There is 1 attachment linked to this e-mail:<br />\r\n"));
}

TEST_F(OEMailProcessorTest, NoRecipientTextOrNoFilesLeavesTheMessageAndTheQueueAlone)
{
    const struct
    {
        QString recipients;
        int files;
    } cases[] = {{"", 2}, {"bob@example.com", 0}, {"", 0}};
    for (const auto &c : cases) {
        OEMailProcessor fresh(settings, env.log(), boxes);
        fresh.setProcessStarter(&starter);
        for (int i = 0; i < c.files; ++i)
            fresh.AddAttachment(makeFile(QStringLiteral("n%1.bin").arg(i), "n"));
        MemoryMessage message;
        message.recipients = c.recipients;
        message.html = "<p>unchanged</p>";
        EXPECT_EQ(fresh.PrepareSendEmail(message), OEMailProcessor::Outcome::Unchanged);
        EXPECT_EQ(message.html, "<p>unchanged</p>");
        EXPECT_EQ(message.bodyWrites, 0);
    }
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
    EXPECT_TRUE(starter.starts.isEmpty());
}

TEST_F(OEMailProcessorTest, QueuesWithSubjectAndWakesTheAgent)
{
    addFiles(2);
    processor.setPassword("pw");
    MemoryMessage message;
    message.recipients = "bob@example.com";
    // A subject with line breaks must stay one value line of the queue file.
    message.subject = "Holiday\r\nphotos\nand more";
    ASSERT_EQ(processor.PrepareSendEmail(message), OEMailProcessor::Outcome::Queued);
    const EmailPtr email = queued();
    ASSERT_TRUE(email);
    // The queued e-mail is the processor's own, found by the same id.
    EXPECT_EQ(email->get_ID(), processor.GetEmail()->get_ID());
    EXPECT_EQ(email->get_Subject(), "Holiday photos and more");
    EXPECT_EQ(email->get_Password(), "pw");
    EXPECT_EQ(email->get_EmailSource(), "2");
    EXPECT_EQ(email->NumberOfAttachments(), 2);
    EXPECT_EQ(starter.starts.size(), 1) << "the processor wakes the agent once the file is written";
}

TEST_F(OEMailProcessorTest, FailedQueueingPutsTheBodyBackAndRaises)
{
    addFiles(1);
    // With the queue folder gone, writing the queue file fails after the link was already put in.
    ASSERT_TRUE(QDir(queueDir()).removeRecursively());
    MemoryMessage message;
    message.recipients = "bob@example.com, carol@example.com";
    message.html = "<p>original</p>";
    EXPECT_THROW(processor.PrepareSendEmail(message), AppError);
    EXPECT_EQ(message.html, "<p>original</p>") << "no dead link may leave";
    // Two writes: the link block went in, then the original body was put back.
    EXPECT_EQ(message.bodyWrites, 2);

    // Tried again once the queue is back: one link block, the recipients once.
    ASSERT_TRUE(QDir().mkpath(queueDir()));
    ASSERT_EQ(processor.PrepareSendEmail(message), OEMailProcessor::Outcome::Queued);
    // A single block shows the restored body carried none from the failed try. The recipients also
    // appear once, so the first attempt added nothing.
    EXPECT_EQ(message.html.count("<div "), 1);
    ASSERT_TRUE(queued());
    EXPECT_EQ(queued()->get_Recipients(), QStringList({"bob@example.com", "carol@example.com"}));
}

TEST_F(OEMailProcessorTest, UnreachableMessageRaisesAndQueuesNothing)
{
    addFiles(1);
    MemoryMessage message;
    message.recipients = "bob@example.com";
    message.unreachable = true;
    // The throw comes before any queueing, so the queue stays empty.
    EXPECT_THROW(processor.PrepareSendEmail(message), AppError);
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
}
