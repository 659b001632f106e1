/*
 * Checks the download-link text byte for byte, then the ComposeMailProcessor that builds an e-mail
 * and queues it. DownloadLinkText is compared against whole expected strings, with CRLF line ends
 * and a 60-dash separator line. The processor tests use the fixture's queue and recording starter.
 * They check that the e-mail gets a fresh ID, that its body carries the sender line and download
 * link, and that a queue file is written and the agent started only when attachments are present.
 */
#include "ComposeMailProcessor.h"
#include "DownloadLinkText.h"
#include "MailFixture.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString kLink = QStringLiteral("http://get.porvalo.net/?e=0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516");
// The separator line used in every plain and HTML form.
const QString kDashes(60, QLatin1Char('-'));

} // namespace

TEST(DownloadLinkText, FormsByteForByte)
{
    // One attachment takes the singular noun and three the plural; the body follows the blank line
    // after the dashes.
    EXPECT_EQ(DownloadLinkText::senderLine("ann@mail.test", 1, kLink, "Hi"),
              "ann@mail.test has sent you 1 attachment:\r\n" + kLink + "\r\n\r\n" + kDashes + "\r\n\r\nHi");
    // An empty body still leaves the trailing CRLF pair.
    EXPECT_EQ(DownloadLinkText::senderLine("ann@mail.test", 3, kLink, ""),
              "ann@mail.test has sent you 3 attachments:\r\n" + kLink + "\r\n\r\n" + kDashes + "\r\n\r\n");

    EXPECT_EQ(DownloadLinkText::plainBlock(1, false, kLink),
              "There is 1 attachment linked to this e-mail:\r\n" + kLink + "\r\n\r\n" + kDashes + "\r\n\r\n");
    // The second argument true adds "extra", and a count above one switches "There is" to "There
    // are".
    EXPECT_EQ(DownloadLinkText::sentence(3, true), "There are 3 extra attachments linked to this e-mail:\r\n");

    const QString style = "style=\"font-family: arial, helvetica, verdana; font-size: 10pt;\"";
    // The last argument false ends the block right at the closing div.
    EXPECT_EQ(DownloadLinkText::htmlBlock(3, true, kLink, false),
              "<div " + style + ">There are 3 extra attachments linked to this e-mail:<br />\r\n<a href=\"" + kLink
                  + "\">" + kLink + "</a><br /><br />" + kDashes + "<br /><br /></div>");
    // The last argument true adds a CRLF pair before the dashes and a CRLF after the closing div.
    EXPECT_EQ(DownloadLinkText::htmlBlock(1, false, kLink, true),
              "<div " + style + ">There is 1 attachment linked to this e-mail:<br />\r\n<a href=\"" + kLink + "\">"
                  + kLink + "</a><br /><br />\r\n\r\n" + kDashes + "<br /><br /></div>\r\n");
    EXPECT_EQ(DownloadLinkText::htmlPageOpening() + DownloadLinkText::htmlPageClosing(),
              "<html><body " + style + "></body></html>");
}

using ComposeMailProcessorTest = MailFixture;

TEST_F(ComposeMailProcessorTest, BuildsTheEmailWithTheSenderLine)
{
    settings.setUsername(QStringLiteral("ann@mail.test"));
    ComposeMailProcessor processor(settings, queue);
    const EmailPtr email = processor.GetEmail();
    // The ID must be uppercase hex in 8-4-4-4-12 groups.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(email->get_ID()).hasMatch()) << email->get_ID().toStdString();
    EXPECT_EQ(email->get_EmailSource(), "4");
    EXPECT_TRUE(processor.Active());
    // The link is the settings' download URL with the e-mail's ID appended.
    EXPECT_EQ(processor.DownloadLink(), settings.getFileDownloadUrl() + email->get_ID());

    processor.AddAttachment(makeFile("a.bin", "a"));
    processor.AddAttachment(makeFile("b.bin", "b"));
    processor.setPassword(QStringLiteral("pw"));
    processor.AddRecipient(QStringLiteral("bob@mail.test"));
    processor.setSubject(QStringLiteral("Files"));
    processor.setBody(QStringLiteral("See you."));
    // After two attachments and the body are set, the e-mail's body is the sender line with a
    // count of 2, the link and the body text.
    EXPECT_EQ(email->get_Body(), DownloadLinkText::senderLine("ann@mail.test", 2, processor.DownloadLink(), "See you."));

    // Writes the queue file named after the ID and starts the agent through the recording starter.
    processor.PrepareSendEmail();
    EXPECT_TRUE(QFileInfo::exists(queueDir() + email->get_ID() + ".txt"));
    EXPECT_EQ(starter.starts.size(), 1) << "the processor wakes the agent once the file is written";
}

TEST_F(ComposeMailProcessorTest, NoAttachmentMeansNothingIsQueued)
{
    ComposeMailProcessor processor(settings, queue);
    processor.AddAttachment(makeFile("a.bin", "a"));
    // Once every attachment is removed, there is nothing to link, so PrepareSendEmail neither
    // writes a file nor starts the agent.
    processor.RemoveAllAttachments();
    processor.setSubject(QStringLiteral("No files"));
    processor.PrepareSendEmail();
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
    EXPECT_TRUE(starter.starts.isEmpty());
}

TEST_F(ComposeMailProcessorTest, EveryProcessorHasItsOwnId)
{
    QSet<QString> ids;
    // Each processor is built and discarded in turn; 50 distinct entries show that no ID repeated.
    for (int i = 0; i < 50; ++i)
        ids.insert(ComposeMailProcessor(settings, queue).GetEmail()->get_ID());
    EXPECT_EQ(ids.size(), 50);
}
