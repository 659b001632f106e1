// What the add-in does to a message and the queue when the user sends it.
#include "DownloadLinkText.h"
#include "OutlookHostFixture.h"

#include <QLocale>
#include <QTextDocumentFragment>

namespace {

class OlvandinSendTest : public OutlookHostFixture
{
protected:
    // The one queued e-mail's ID (the queue file's name).
    QString queuedId() const
    {
        // Returns an empty string when there are no queue files or more than one.
        const QStringList files = queueFiles();
        return files.size() == 1 ? QFileInfo(files.first()).completeBaseName() : QString();
    }
    // The expected link is the download URL followed by the e-mail id.
    QString linkOf(const QString &id) const { return settings.getFileDownloadUrl() + id; }
    EmailPtr queuedEmail()
    {
        // Reads the queue back through a new EmailQueue; returns nullptr unless it holds exactly
        // one e-mail.
        EmailQueue queue(settings, env.log());
        const QList<EmailPtr> emails = queue.getEmails();
        return emails.size() == 1 ? emails.first() : nullptr;
    }
    // 1048576 + 524288 = 1572864 bytes, which the caption shows as "1.5 MB".
    QStringList twoFiles() { return {makeFile(QStringLiteral("a.bin"), 1048576), makeFile(QStringLiteral("b.bin"), 524288)}; }
};

// Body, HTMLBody and BodyFormat, compared together so one failure shows all three.
struct BodyState
{
    QString body, html;
    int format;
    bool operator==(const BodyState &other) const
    {
        return body == other.body && html == other.html && format == other.format;
    }
};

BodyState stateOf(HostMailItem &item)
{
    return {item.Body(), item.HTMLBody(), item.BodyFormat()};
}

void PrintTo(const BodyState &state, std::ostream *out)
{
    *out << "format " << state.format << ", body \"" << state.body.toStdString() << "\", html \""
         << state.html.toStdString() << '"';
}

// The same style attribute is used on the link block's div and on a body the add-in creates.
const QString kStyle = QStringLiteral("style=\"font-family: arial, helvetica, verdana; font-size: 10pt;\"");
// Sixty dashes close the link block in both the HTML and the plain form.
const QString kDashes(60, QLatin1Char('-'));

// The div holds the sentence, "<br />" and CRLF, then the link as both href and text, two breaks,
// the dashes and two more breaks.
QString htmlBlock(const QString &sentence, const QString &link)
{
    return QStringLiteral("<div ") + kStyle + QStringLiteral(">") + sentence + QStringLiteral("<br />\r\n<a href=\"")
           + link + QStringLiteral("\">") + link + QStringLiteral("</a><br /><br />") + kDashes
           + QStringLiteral("<br /><br /></div>");
}

QString plainBlock(const QString &sentence, const QString &link)
{
    // The plain block is the sentence, CRLF, the link, two CRLFs, the dashes and two CRLFs, and
    // the user's text follows straight after.
    return sentence + QStringLiteral("\r\n") + link + QStringLiteral("\r\n\r\n") + kDashes + QStringLiteral("\r\n\r\n");
}

// The opening a message gets when its HTML has no body tag; the cases close it with
// "</body></html>".
const QString kPage = QStringLiteral("<html><body ") + kStyle + QStringLiteral(">");
const QString kTwo = QStringLiteral("There are 2 attachments linked to this e-mail:");
// This wording is used when the message already has attachments of its own.
const QString kTwoExtra = QStringLiteral("There are 2 extra attachments linked to this e-mail:");

// The four cases of the link insertion, byte for byte, across the versions.
struct BodyCase
{
    const char *name;
    const char *version;
    // Writes the message before the files are chosen.
    std::function<void(HostMailItem &)> write;
    // The message after Send, from the link.
    std::function<BodyState(const QString &link)> expected;
};

void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

// 1 << 20 = 1048576 characters, to check that a megabyte of plain text keeps every character.
const QString kMegabyteOfText = QString(1 << 20, QLatin1Char('m'));

class BodyCaseTest : public OlvandinSendTest, public ::testing::WithParamInterface<BodyCase>
{
};

} // namespace

TEST_P(BodyCaseTest, LinkGoesIntoTheMessageAsItIsWritten)
{
    startHost(QString::fromLatin1(GetParam().version));
    auto window = compose(QStringLiteral("bob@example.test"), QStringLiteral("Files"));
    auto item = mailOf(window);
    GetParam().write(*item);
    // Two files, 1.5 MB, so each case expects the "2 attachments" sentence.
    chooseFiles(window, twoFiles());
    ASSERT_TRUE(app->send(window)) << addinLog().toStdString();
    const QString id = queuedId();
    ASSERT_FALSE(id.isEmpty()) << queueFiles().join(QLatin1Char(' ')).toStdString();
    // The whole state is checked after Send: text, HTML and format.
    EXPECT_EQ(stateOf(*item), GetParam().expected(linkOf(id)));
    EXPECT_TRUE(item->Sent());
    EXPECT_EQ(store->sentItems().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyCaseTest,
    ::testing::Values(
        BodyCase{"plain", "16.0", [](HostMailItem &m) { m.setBody(QStringLiteral("Hello\r\nBob")); },
                 [](const QString &link) {
                     // For plain text the block goes in front, HTMLBody stays empty and the format
                     // stays plain.
                     return BodyState{plainBlock(kTwo, link) + QStringLiteral("Hello\r\nBob"), QString(), Outlook::olFormatPlain};
                 }},
        BodyCase{"plain_megabyte", "11.0", [](HostMailItem &m) { m.setBody(kMegabyteOfText); },
                 [](const QString &link) {
                     return BodyState{plainBlock(kTwo, link) + kMegabyteOfText, QString(), Outlook::olFormatPlain};
                 }},
        BodyCase{"extra", "16.0",
                 [](HostMailItem &m) {
                     m.setBody(QStringLiteral("Two of my own too."));
                     // Two attachments of the user's own switch the sentence to the "extra"
                     // wording.
                     m.addAttachment(QStringLiteral("/tmp/own1.txt"));
                     m.addAttachment(QStringLiteral("/tmp/own2.txt"));
                 },
                 [](const QString &link) {
                     return BodyState{plainBlock(kTwoExtra, link) + QStringLiteral("Two of my own too."), QString(),
                                      Outlook::olFormatPlain};
                 }},
        BodyCase{"html_body_tag_in_capitals", "16.0",
                 [](HostMailItem &m) { m.setHTMLBody(QStringLiteral("<HTML><BODY lang=EN-GB style=\"a>b\">Hi</BODY></HTML>")); },
                 [](const QString &link) {
                     // The ">" inside the quoted value does not end the tag.
                     const QString html = QStringLiteral("<HTML><BODY lang=EN-GB style=\"a>b\">") + htmlBlock(kTwo, link)
                                          + QStringLiteral("Hi</BODY></HTML>");
                     // For HTML, Body is expected to equal the plain text Qt derives from the new
                     // HTML.
                     return BodyState{QTextDocumentFragment::fromHtml(html).toPlainText(), html, Outlook::olFormatHTML};
                 }},
        BodyCase{"html_without_body_tag", "16.0", [](HostMailItem &m) { m.setHTMLBody(QStringLiteral("<p>Hi</p>")); },
                 [](const QString &link) {
                     // Without a body tag, the HTML is wrapped in kPage and closed after the
                     // user's text.
                     const QString html = kPage + htmlBlock(kTwo, link) + QStringLiteral("<p>Hi</p></body></html>");
                     return BodyState{QTextDocumentFragment::fromHtml(html).toPlainText(), html, Outlook::olFormatHTML};
                 }},
        BodyCase{"empty", "16.0", [](HostMailItem &) {},
                 [](const QString &link) {
                     // An empty message ends up HTML, with the block as its whole content.
                     const QString html = kPage + htmlBlock(kTwo, link) + QStringLiteral("</body></html>");
                     return BodyState{QTextDocumentFragment::fromHtml(html).toPlainText(), html, Outlook::olFormatHTML};
                 }},
        // Outlook 11 makes an empty plain message HTML only because the add-in sets BodyFormat 2.
        BodyCase{"empty_plain_v11", "11.0", [](HostMailItem &m) { m.setBody(QString()); },
                 [](const QString &link) {
                     const QString html = kPage + htmlBlock(kTwo, link) + QStringLiteral("</body></html>");
                     return BodyState{QTextDocumentFragment::fromHtml(html).toPlainText(), html, Outlook::olFormatHTML};
                 }},
        BodyCase{"empty_plain_v9", "9.0", [](HostMailItem &m) { m.setBody(QString()); },
                 [](const QString &link) {
                     // Version 9 is expected to end the same way as version 11.
                     const QString html = kPage + htmlBlock(kTwo, link) + QStringLiteral("</body></html>");
                     return BodyState{QTextDocumentFragment::fromHtml(html).toPlainText(), html, Outlook::olFormatHTML};
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OlvandinSendTest, QueuedEmailCarriesSourceSubjectRecipientsAndFiles)
{
    startHost();
    // Two To entries, one with a quoted name and one with a CJK name, and the subject has
    // non-ASCII letters.
    auto window = compose(QStringLiteral("\"Jürgen Müller\" <juergen@example.test>; 李雷 <li@example.test>"),
                          QStringLiteral("Größe"));
    auto item = mailOf(window);
    // Cc addresses are queued after the To addresses.
    item->setCc(QStringLiteral("ann@example.test"));
    // Text from outside never breaks a line of the queue file.
    item->setSubject(QStringLiteral("Größe\r\nund Form"));
    const QStringList files = twoFiles();
    chooseFiles(window, files);
    ASSERT_TRUE(app->send(window)) << addinLog().toStdString();
    const EmailPtr email = queuedEmail();
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->get_EmailSource(), QStringLiteral("1"));
    // CR and LF each became one space: "Größe\r\nund Form" is queued as "Größe  und Form".
    EXPECT_EQ(email->get_Subject(), QStringLiteral("Größe  und Form"));
    // Only addresses are queued, in the order To then Cc.
    EXPECT_EQ(email->get_Recipients(), (QStringList{QStringLiteral("juergen@example.test"), QStringLiteral("li@example.test"),
                                                    QStringLiteral("ann@example.test")}));
    QStringList paths;
    for (const auto &attachment : email->get_attachments())
        paths.append(attachment->get_FilePath());
    // Attachments keep the order in which the files were chosen.
    EXPECT_EQ(paths, files);
}

TEST_F(OlvandinSendTest, WithoutFilesTheMessageLeavesUnchangedAndNothingIsQueued)
{
    startHost();
    auto window = compose(QStringLiteral("bob@example.test"), QStringLiteral("Plain"));
    mailOf(window)->setBody(QStringLiteral("Just text"));
    ASSERT_TRUE(app->send(window));
    EXPECT_EQ(mailOf(window)->Body(), QStringLiteral("Just text"));
    // With no files chosen, no queue file is written.
    EXPECT_TRUE(queueFiles().isEmpty());
}

TEST_F(OlvandinSendTest, CaptionCountsFilesAndMegabytesWithAPointInACommaLocale)
{
    // The default locale is saved and then set to German, which writes 1,5 and groups thousands
    // with dots; the caption must still read 1.5 and 1234.5.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    startHost();
    auto first = compose(QStringLiteral("a@example.test"), QStringLiteral("1"));
    auto second = compose(QStringLiteral("b@example.test"), QStringLiteral("2"));
    chooseFiles(first, twoFiles());
    EXPECT_EQ(porvaloButton(first)->Caption(), QStringLiteral(" Porvalo: 2 files, 1.5 MB"));
    // A file larger than a thousand megabytes: no grouping, a point.
    const QString large = env.path(QStringLiteral("files/large.bin"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 1234 × 1048576 + 524288 bytes is 1234.5 MB.
        ASSERT_TRUE(file.resize(qint64(1234) * 1048576 + 524288));
    }
    chooseFiles(second, {large});
    EXPECT_EQ(porvaloButton(second)->Caption(), QStringLiteral(" Porvalo: 1 files, 1234.5 MB"));
    // Each window kept its own files.
    app->activate(first);
    // After activating the first window again, it shows its own 1.5 MB and not the second window's
    // total.
    EXPECT_EQ(porvaloButton(first)->Caption(), QStringLiteral(" Porvalo: 2 files, 1.5 MB"));
    QLocale::setDefault(saved);
}

// When the e-mail cannot be queued, the message must not leave with a link to nothing.
class DeadLinkTest : public OlvandinSendTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(DeadLinkTest, SendIsCancelledAndTheMessageRestoredWhenQueueingFails)
{
    startHost(QStringLiteral("11.0"));
    auto window = compose(QStringLiteral("bob@example.test"), QStringLiteral("Files"));
    auto item = mailOf(window);
    // "plain" and "html" write a body; any other kind leaves the body empty.
    const QString kind = QString::fromLatin1(GetParam());
    if (kind == QLatin1String("plain"))
        item->setBody(QStringLiteral("Hello"));
    else if (kind == QLatin1String("html"))
        item->setHTMLBody(QStringLiteral("<html><body><p>Hello</p></body></html>"));
    else
        item->setBody(QString());
    // Taken before the files are chosen, so the comparison after the failed send shows the body
    // was put back.
    const BodyState before = stateOf(*item);
    chooseFiles(window, twoFiles());

    // An unusable queue: its directory is a file.
    const QString queue = settings.getMailQueueDirectory();
    // The queue directory is removed and a file is written at its path without the last character,
    // so the queue cannot be used.
    ASSERT_TRUE(QDir(queue).removeRecursively());
    TestEnvironment::writeFile(queue.chopped(1), "in the way");
    // Send returns false, the window stays open, nothing reaches Sent Items, and the message waits
    // in Drafts.
    EXPECT_FALSE(app->send(window));
    EXPECT_FALSE(item->Sent());
    EXPECT_FALSE(window->closed());
    EXPECT_TRUE(store->sentItems().isEmpty());
    EXPECT_EQ(stateOf(*item), before) << "the body is put back as it was";
    // The user is told by a message box, which the add-in log records.
    EXPECT_TRUE(addinLog().contains(QStringLiteral("MessageBox: Your message was not sent"))) << addinLog().toStdString();
    EXPECT_EQ(store->drafts().size(), 1) << "the held-back message waits in Drafts";

    // Once the queue works again the message leaves with one link block.
    ASSERT_TRUE(QFile::remove(queue.chopped(1)));
    // The queue directory is made again before the second Send.
    ASSERT_TRUE(QDir().mkpath(queue));
    ASSERT_TRUE(app->send(window)) << addinLog().toStdString();
    const QString all = item->HTMLBody() + item->Body();
    // A plain body carries the link once; HTML and empty messages carry it in both the HTML and
    // its derived plain text, so 2; a block left over from the failed attempt would raise the
    // count.
    EXPECT_EQ(all.count(QStringLiteral("linked to this e-mail:")), kind == QLatin1String("plain") ? 1 : 2)
        << "the HTML and its plain text each carry it once";
    EXPECT_EQ(queueFiles().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadLinkTest, ::testing::Values("plain", "html", "empty"));

TEST_F(OlvandinSendTest, FileDeletedBeforeSendHoldsTheMessageBack)
{
    startHost();
    auto window = compose(QStringLiteral("bob@example.test"), QStringLiteral("Files"));
    auto item = mailOf(window);
    item->setBody(QStringLiteral("Hello"));
    const QStringList files = twoFiles();
    chooseFiles(window, files);
    // The last chosen file is deleted after choosing, so Send is refused, the body stays as it
    // was, and nothing is queued.
    ASSERT_TRUE(QFile::remove(files.last()));
    EXPECT_FALSE(app->send(window));
    EXPECT_FALSE(item->Sent());
    EXPECT_EQ(item->Body(), QStringLiteral("Hello"));
    EXPECT_TRUE(queueFiles().isEmpty());
    EXPECT_TRUE(addinLog().contains(QStringLiteral("no longer exists"))) << addinLog().toStdString();
}

TEST_F(OlvandinSendTest, WithoutTheSafeMailLibraryTheMessageIsHeldBackAndTheStepLogged)
{
    // The safe-mail library is unregistered before the host starts, so Send fails at step 03 of
    // objMailItem_Send, which the log shows.
    ASSERT_EQ(regsvr({QStringLiteral("-u"), safeMailPath}), 0);
    startHost();
    auto window = compose(QStringLiteral("bob@example.test"), QStringLiteral("Files"));
    auto item = mailOf(window);
    item->setBody(QStringLiteral("Hello"));
    chooseFiles(window, twoFiles());
    EXPECT_FALSE(app->send(window));
    EXPECT_EQ(item->Body(), QStringLiteral("Hello"));
    EXPECT_TRUE(queueFiles().isEmpty());
    EXPECT_TRUE(addinLog().contains(QStringLiteral("objMailItem_Send:03:ActiveX component can't create object SafeMailLib.SafeMailItem")))
        << addinLog().toStdString();
}

TEST_F(OlvandinSendTest, MessageOpenedAgainFromDraftsGetsOneLinkToItsNewFiles)
{
    startHost();
    auto first = compose(QStringLiteral("bob@example.test"), QStringLiteral("Later"));
    auto item = mailOf(first);
    item->setBody(QStringLiteral("Hello"));
    // The first window takes slot 0; closing it saves the message to Drafts.
    chooseFiles(first, {makeFile(QStringLiteral("old.bin"), 10)});
    ASSERT_TRUE(app->close(first));
    ASSERT_EQ(store->drafts().size(), 1);

    auto again = app->display(store->drafts().first());
    // The reopened draft takes the next slot, "1", and old.bin is not carried over, so the caption
    // shows 0 files.
    EXPECT_EQ(item->Mileage(), QStringLiteral("1"));
    EXPECT_EQ(porvaloButton(again)->Caption(), QStringLiteral(" Porvalo: 0 files, 0.0 MB"));
    chooseFiles(again, twoFiles());
    ASSERT_TRUE(app->send(again)) << addinLog().toStdString();
    // After new files are chosen, the sent body holds one link, and the queued e-mail has exactly
    // the two new files.
    EXPECT_EQ(item->Body().count(QStringLiteral("linked to this e-mail:")), 1) << item->Body().toStdString();
    ASSERT_EQ(queueFiles().size(), 1);
    EXPECT_EQ(queuedEmail()->NumberOfAttachments(), 2);
}
