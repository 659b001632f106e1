/*
 * Tests EmailQueue, which keeps each queued e-mail as one text file named after its ID in the mail
 * queue directory. Each value is written as a tag line, a value line and a closing-tag line, all
 * ending in CR LF. MailFixture supplies the environment, settings, queue, process starter and
 * helpers such as newEmail, makeFile and queueDir. The tests cover the exact bytes written, the
 * file mode, reading fields back, refusing values that would break the line structure or point
 * outside the queue, handling damaged or foreign files, the recorded file state that decides
 * whether an upload ID survives, rewrites, ordering by queue time, removal and starting the
 * transfer agent.
 */
#include "LocalEndpoint.h"
#include "MailFixture.h"
#include "ProgramLocation.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QThread>

#include <functional>

#include <sys/stat.h>

namespace {

// Two fixed IDs in the form the queue file names use.
const QString kId1 = QStringLiteral("0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516");
const QString kId2 = QStringLiteral("1A2B3C4D-0000-4E6F-9A0B-C1D2E3F40517");

} // namespace

class EmailQueueTest : public MailFixture
{
protected:
    // Fills every field the writer handles: two attachments, the first with a server ID and the
    // second without, and three recipients. The attachment files hold 7 and 5 bytes, figures that
    // the size and file-state checks rely on.
    EmailPtr fullEmail(const QString &id)
    {
        auto email = newEmail(id);
        email->set_Subject(QStringLiteral("Quarterly figures – Q3"));
        email->set_CreatedOnServer(true);
        email->set_EmailSource(Email::OutlookExpress);
        email->set_Password(QStringLiteral("open sesame"));
        email->set_Body(QStringLiteral("Hello,\r\nthe files are attached."));
        auto first = std::make_shared<EmailAttachment>();
        first->set_FilePath(makeFile("q3.xls", "figures"));
        first->set_ID(QStringLiteral("ATT-1"));
        auto second = std::make_shared<EmailAttachment>();
        second->set_FilePath(makeFile("notes.txt", "notes"));
        email->AddAttachment(first);
        email->AddAttachment(second);
        for (const char *to : {"ann@mail.test", "bob@mail.test", "cy@mail.test"})
            email->AddRecipient(QString::fromLatin1(to));
        return email;
    }

    // Builds the queue file path for an ID: queueDir() followed by the ID and .txt.
    QString queueFile(const QString &id) const { return queueDir() + id + ".txt"; }
    qint64 modifiedMs(const QString &relative) const
    {
        return QFileInfo(env.path(relative)).lastModified().toMSecsSinceEpoch();
    }
    // Collects the IDs of the e-mails read, skipping the null entries getEmails can return.
    QStringList readIds()
    {
        QStringList ids;
        for (const EmailPtr &email : queue.getEmails()) {
            if (email)
                ids << email->get_ID();
        }
        return ids;
    }
};

TEST_F(EmailQueueTest, WritesTheFormatAndReadsEveryFieldBack)
{
    EmailPtr email = fullEmail(kId1);
    ASSERT_TRUE(queue.AddEmail(*email));

    // The file state, 7 and the modification time in milliseconds, is written only for the
    // attachment that has a server ID. 7 is the byte count of "figures".
    const QByteArray expected = "<PvmEmailId>\r\n" + kId1.toUtf8() + "\r\n</PvmEmailId>\r\n"
                                "<Subject>\r\nQuarterly figures \xe2\x80\x93 Q3\r\n</Subject>\r\n"
                                "<CreatedOnServer>\r\nTrue\r\n</CreatedOnServer>\r\n"
                                "<Source>\r\n2\r\n</Source>\r\n"
                                "<Password>\r\nopen sesame\r\n</Password>\r\n"
                                "<Body>\r\nHello,\r\nthe files are attached.\r\n</Body>\r\n"
                                "<AttachmentId>\r\nATT-1\r\n</AttachmentId>\r\n"
                                "<AttachmentPath>\r\n" + env.path("files/q3.xls").toUtf8() + "\r\n</AttachmentPath>\r\n"
                                "<AttachmentFileState>\r\n7 " + QByteArray::number(modifiedMs("files/q3.xls")) + "\r\n</AttachmentFileState>\r\n"
                                "<AttachmentId>\r\n\r\n</AttachmentId>\r\n"
                                "<AttachmentPath>\r\n" + env.path("files/notes.txt").toUtf8() + "\r\n</AttachmentPath>\r\n"
                                "<Recipient>\r\nann@mail.test\r\n</Recipient>\r\n"
                                "<Recipient>\r\nbob@mail.test\r\n</Recipient>\r\n"
                                "<Recipient>\r\ncy@mail.test\r\n</Recipient>\r\n";
    EXPECT_EQ(TestEnvironment::readFile(queueFile(kId1)), expected);
    // stat reads the permission bits directly: only owner read and write are allowed.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(queueFile(kId1)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the download password is in the file";

    const QList<EmailPtr> read = queue.getEmails();
    ASSERT_EQ(read.size(), 1);
    const Email &back = *read.first();
    EXPECT_EQ(back.get_ID(), kId1);
    EXPECT_EQ(back.get_Subject(), email->get_Subject());
    EXPECT_TRUE(back.get_CreatedOnServer());
    // The source comes back as the text of the number that was written, 2.
    EXPECT_EQ(back.get_EmailSource(), "2");
    EXPECT_EQ(back.get_Password(), "open sesame");
    // The body gains a trailing CR LF when it is read back.
    EXPECT_EQ(back.get_Body(), email->get_Body() + "\r\n");
    EXPECT_EQ(back.get_Recipients(), email->get_Recipients());
    ASSERT_EQ(back.NumberOfAttachments(), 2);
    EXPECT_EQ(back.get_attachments().at(0)->get_ID(), "ATT-1");
    EXPECT_EQ(back.get_attachments().at(0)->get_FilePath(), env.path("files/q3.xls"));
    EXPECT_EQ(back.get_attachments().at(0)->get_Filename(), "q3.xls");
    EXPECT_TRUE(back.get_attachments().at(1)->get_ID().isEmpty());
    // Size sums the attachment files: 7 + 5 = 12 bytes.
    EXPECT_EQ(queue.Size(), 12);
}

TEST_F(EmailQueueTest, EmptyPartsAreLeftOutAndMissingFilesDropped)
{
    auto bare = newEmail(kId1);
    queue.AddEmail(*bare);
    const QByteArray content = TestEnvironment::readFile(queueFile(kId1));
    // Attachment and recipient elements are left out when there are none, but a Body element is
    // written even when empty.
    EXPECT_FALSE(content.contains("<AttachmentId>"));
    EXPECT_FALSE(content.contains("<Recipient>"));
    EXPECT_TRUE(content.contains("<Body>\r\n\r\n</Body>\r\n"));
    EXPECT_EQ(queue.getEmails().first()->get_Body(), "\r\n") << "an empty body comes back as CR LF";

    EmailPtr email = fullEmail(kId2);
    queue.AddEmail(*email);
    // Deleting the first attachment's file after queuing makes the next read drop that attachment
    // and keep the other one.
    QFile::remove(env.path("files/q3.xls"));
    for (const EmailPtr &read : queue.getEmails()) {
        if (read->get_ID() == kId2) {
            ASSERT_EQ(read->NumberOfAttachments(), 1);
            EXPECT_EQ(read->get_attachments().first()->get_Filename(), "notes.txt");
        }
    }
}

TEST_F(EmailQueueTest, TwoEmailsKeepTheirOwnBodies)
{
    auto first = newEmail(kId1);
    first->set_Body(QStringLiteral("first body"));
    auto second = newEmail(kId2);
    second->set_Body(QStringLiteral("second body"));
    queue.AddEmail(*first);
    queue.AddEmail(*second);
    const QList<EmailPtr> read = queue.getEmails();
    ASSERT_EQ(read.size(), 2);
    // Each body stops at its own closing tag and gains a CR LF.
    EXPECT_EQ(read.at(0)->get_Body(), "first body\r\n");
    EXPECT_EQ(read.at(1)->get_Body(), "second body\r\n");
}

// A value with a line break would become lines of the file's own: an
// "<AttachmentPath>" of the attacker's choosing was uploaded on the next resume.
TEST_F(EmailQueueTest, ValuesThatDoNotFitTheirLineAreRefusedWhereTheyEnter)
{
    // If written raw, this value would close the Subject element and open a new attachment element
    // of its own.
    const QString smuggled = QStringLiteral("x\r\n</Subject>\r\n<AttachmentId>\r\n\r\n</AttachmentId>\r\n"
                                            "<AttachmentPath>\r\n/home/u/.netrc\r\n</AttachmentPath>");
    const struct {
        const char *name;
        std::function<void(Email &)> set;
    } cases[] = {
        {"subject with CR LF", [&](Email &e) { e.set_Subject(smuggled); }},
        {"subject with a lone LF", [](Email &e) { e.set_Subject("one\ntwo"); }},
        {"password with a lone CR", [](Email &e) { e.set_Password("pw\r<Recipient>"); }},
        {"recipient with CR LF", [&](Email &e) { e.AddRecipient("a@b.test\r\n" + smuggled); }},
        {"body with a closing tag line", [](Email &e) { e.set_Body("kept\r\n</Body>\r\n<Recipient>\r\nx@y.test"); }},
        {"ID leading out of the queue", [](Email &e) { e.set_ID("../../../outside/pwn"); }},
        {"ID with CR LF", [](Email &e) { e.set_ID("A-1\r\n<AttachmentPath>"); }},
        {"file path with LF", [](Email &e) {
             auto attachment = std::make_shared<EmailAttachment>();
             attachment->set_FilePath("/tmp/a\n<AttachmentPath>\n/home/u/.netrc");
             e.AddAttachment(attachment);
         }},
    };
    // Each setter must throw before changing anything: rewriting the e-mail afterwards gives
    // byte-identical content and still two attachments.
    for (const auto &c : cases) {
        EmailPtr email = fullEmail(kId1);
        queue.AddEmail(*email);
        const QByteArray before = TestEnvironment::readFile(queueFile(kId1));
        EXPECT_THROW(c.set(*email), AppError) << c.name;
        queue.AddEmail(*email);
        EXPECT_EQ(TestEnvironment::readFile(queueFile(kId1)), before) << c.name;
        EXPECT_EQ(queue.getEmails().first()->NumberOfAttachments(), 2) << c.name;
    }

    // What the transfer server says goes in without a setter's check: the
    // writer refuses it, and the file keeps its last good state.
    EmailPtr email = fullEmail(kId2);
    // Attachment IDs are set below without any check, so AddEmail itself must throw and leave the
    // previous file untouched.
    queue.AddEmail(*email);
    const QByteArray before = TestEnvironment::readFile(queueFile(kId2));
    // A value with CR LF, a path-like ID and an ID with a blank are all refused when writing.
    for (const char *id : {"ATT\r\n</AttachmentId>\r\n<AttachmentPath>\r\n/etc/passwd", "../x", "a b"}) {
        email->get_attachments().at(1)->set_ID(QString::fromLatin1(id));
        EXPECT_THROW(queue.AddEmail(*email), AppError) << id;
        EXPECT_EQ(TestEnvironment::readFile(queueFile(kId2)), before) << id;
    }
    email->get_attachments().at(1)->set_ID(QString());
    // An attachment path without a leading folder is refused on writing, as the reader refuses one
    // on reading.
    email->get_attachments().at(1)->set_FilePath(QStringLiteral("relative/notes.txt"));
    EXPECT_THROW(queue.AddEmail(*email), AppError) << "a relative path is not stored";
}

TEST_F(EmailQueueTest, ReaderTakesOnlyFilesOfTheDesignedForm)
{
    // One good file serves as the reference, and each case below writes a variant of it beside the
    // original.
    queue.AddEmail(*fullEmail(kId1));
    const QByteArray good = TestEnvironment::readFile(queueFile(kId1));
    TestEnvironment::writeFile(env.path("outside/pwn.txt"), "outside the queue");
    QByteArray bigSubject = good;
    // The subject text is replaced by 100 KiB of 'S'; the result becomes the content of a case
    // under another ID.
    bigSubject.replace("Quarterly figures", QByteArray(100 * 1024, 'S'));

    struct Case {
        const char *name;
        QString file;
        QByteArray content;
    };
    const QString otherId = QStringLiteral("2B2B2B2B-0000-4E6F-9A0B-C1D2E3F40517");
    // Each case breaks one rule: the name differs from the ID inside, the ID leads out of the
    // queue, the content is empty or random, a path is relative, a subject holds a lone LF, an
    // attachment ID has blanks, or a subject is 100 KiB long.
    const Case cases[] = {
        {"copy under another ID's name", otherId + ".txt", good},
        {"copy under a free name", "copy of mail.txt", good},
        {"ID leading out of the queue", "pwn.txt",
         "<PvmEmailId>\r\n../../../outside/pwn\r\n</PvmEmailId>\r\n"},
        {"empty file", "3C3C3C3C-0000-4E6F-9A0B-C1D2E3F40517.txt", ""},
        {"random bytes", "random.txt", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
        {"relative path", "4D4D4D4D-0000-4E6F-9A0B-C1D2E3F40517.txt",
         "<PvmEmailId>\r\n4D4D4D4D-0000-4E6F-9A0B-C1D2E3F40517\r\n</PvmEmailId>\r\n"
         "<AttachmentId>\r\n\r\n</AttachmentId>\r\n<AttachmentPath>\r\n.netrc\r\n</AttachmentPath>\r\n"},
        {"subject with a lone LF", "5E5E5E5E-0000-4E6F-9A0B-C1D2E3F40517.txt",
         "<PvmEmailId>\r\n5E5E5E5E-0000-4E6F-9A0B-C1D2E3F40517\r\n</PvmEmailId>\r\n<Subject>\r\na\nb\r\n</Subject>\r\n"},
        {"attachment ID of another form", "6F6F6F6F-0000-4E6F-9A0B-C1D2E3F40517.txt",
         "<PvmEmailId>\r\n6F6F6F6F-0000-4E6F-9A0B-C1D2E3F40517\r\n</PvmEmailId>\r\n"
         "<AttachmentId>\r\nid with blanks\r\n</AttachmentId>\r\n"},
        {"100 KiB subject", "7A7A7A7A-0000-4E6F-9A0B-C1D2E3F40517.txt",
         bigSubject.replace(kId1.toUtf8(), "7A7A7A7A-0000-4E6F-9A0B-C1D2E3F40517")},
    };
    for (const Case &c : cases)
        TestEnvironment::writeFile(queueDir() + c.file, c.content);
    // 17 MiB of 'x', a symbolic link to the good file under a valid-looking name, and a FIFO add
    // three more files that must not be taken.
    TestEnvironment::writeFile(queueDir() + "huge.txt", QByteArray(17 * 1024 * 1024, 'x'));
    ASSERT_TRUE(QFile::link(queueFile(kId1), queueDir() + "8B8B8B8B-0000-4E6F-9A0B-C1D2E3F40517.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(queueDir() + "fifo.txt").constData(), 0600), 0);

    EXPECT_EQ(readIds(), QStringList{kId1}) << "only the real e-mail; a FIFO does not hang the reader";
    // The nine table cases plus huge.txt, the link and the FIFO make 12 damaged files.
    EXPECT_EQ(queue.damagedFiles().size(), int(std::size(cases)) + 3);
    for (const Case &c : cases)
        EXPECT_TRUE(queue.damagedFiles().contains(c.file)) << c.name;

    // Removing by ID never builds a path outside the queue.
    EXPECT_THROW(queue.RemoveEmailWithID(QStringLiteral("../../../outside/pwn")), AppError);
    EXPECT_TRUE(QFileInfo::exists(env.path("outside/pwn.txt")));
}

TEST_F(EmailQueueTest, BodyReachesAFixedPointAfterItsFirstRead)
{
    // Bodies with no, one or two trailing CR LF pairs, and one with a lone CR and a lone LF
    // inside.
    for (const QString &body : {QString(), QStringLiteral("abc"), QStringLiteral("abc\r\n"),
                                QStringLiteral("a\r\n\r\n"), QStringLiteral("\r\n\r\nx\ry\nz")}) {
        EmailPtr email = newEmail(kId1);
        email->set_Body(body);
        queue.AddEmail(*email);
        const QString first = queue.getEmails().first()->get_Body();
        // The first read may add a single CR LF. After that, reading and rewriting must change
        // neither the body nor the file bytes.
        EXPECT_TRUE(first == body || first == body + "\r\n") << body.toStdString();
        QByteArray file;
        for (int round = 0; round < 3; ++round) {
            EmailPtr read = queue.getEmails().first();
            EXPECT_EQ(read->get_Body(), first) << "round " << round;
            queue.AddEmail(*read);
            // Round 0 only records the file; from round 1 on, each rewrite must match the previous
            // file exactly.
            if (round > 0) {
                EXPECT_EQ(TestEnvironment::readFile(queueFile(kId1)), file) << "the file stays the same";
            }
            file = TestEnvironment::readFile(queueFile(kId1));
        }
    }
}

// Resuming a file that changed between two connections would send a mixed
// file: its size and time are kept beside its server ID, and a file that no
// longer matches them is sent afresh (no ID: NEWA).
TEST_F(EmailQueueTest, FileChangedSinceItsUploadBeganLosesItsServerId)
{
    const struct {
        const char *name;
        std::function<void(const QString &)> change;
        bool keepsId;
    } cases[] = {
        {"unchanged", [](const QString &) {}, true},
        {"grown", [](const QString &path) { TestEnvironment::writeFile(path, "figures and more"); }, false},
        {"same size, new time",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // The time is set two hours back while the size stays at 7, so only the time differs.
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
         },
         false},
    };
    for (const auto &c : cases) {
        EmailPtr email = fullEmail(kId1);
        queue.AddEmail(*email);
        c.change(env.path("files/q3.xls"));
        EmailPtr read = queue.getEmails().first();
        ASSERT_TRUE(read) << c.name;
        // An attachment whose file changed loses its ID on reading; an unchanged one keeps it.
        EXPECT_EQ(read->get_attachments().at(0)->get_ID(), c.keepsId ? "ATT-1" : "") << c.name;
        // The recorded state travels with the ID through later rewrites.
        read->get_attachments().at(1)->set_ID(QStringLiteral("ATT-2"));
        queue.AddEmail(*read);
        // After the rewrite, the first attachment keeps whatever ID it was read with, and the new
        // ID on the second attachment survives.
        EXPECT_EQ(queue.getEmails().first()->get_attachments().at(0)->get_ID(), c.keepsId ? "ATT-1" : "") << c.name;
        EXPECT_EQ(queue.getEmails().first()->get_attachments().at(1)->get_ID(), "ATT-2") << c.name;
    }
    // A file without the element (another program wrote it) keeps its ID.
    queue.AddEmail(*fullEmail(kId1));
    QByteArray content = TestEnvironment::readFile(queueFile(kId1));
    const qsizetype start = content.indexOf("<AttachmentFileState>");
    ASSERT_GE(start, 0);
    // 24 is the length of "</AttachmentFileState>" plus CR LF, so the whole element is cut out,
    // from its opening tag to the end of its closing line.
    content.remove(start, content.indexOf("</AttachmentFileState>\r\n") + 24 - start);
    TestEnvironment::writeFile(queueFile(kId1), content);
    EXPECT_EQ(queue.getEmails().first()->get_attachments().at(0)->get_ID(), "ATT-1");
}

TEST_F(EmailQueueTest, DamagedAndStrayFilesDoNotStopTheQueue)
{
    queue.AddEmail(*newEmail(kId1));
    // A file without the .txt ending still lies in the queue directory.
    TestEnvironment::writeFile(queueDir() + "notes.doc", "just some text\r\nnothing else");
    const struct {
        const char *name;
        QByteArray content;
    } damaged[] = {
        {"ends-after-tag.txt", "<PvmEmailId>\r\nX\r\n</PvmEmailId>\r\n<Subject>"},
        {"ends-after-value.txt", "<Subject>\r\nvalue"},
        {"unclosed-body.txt", "<Body>\r\nno end"},
        {"bad-boolean.txt", "<CreatedOnServer>\r\nmaybe\r\n</CreatedOnServer>\r\n"},
        {"bad-source.txt", "<Source>\r\nfour\r\n</Source>\r\n"},
        {"path-first.txt", "<AttachmentPath>\r\n/tmp/x\r\n</AttachmentPath>\r\n"},
    };
    for (const auto &file : damaged)
        TestEnvironment::writeFile(queueDir() + file.name, file.content);

    // One good file, notes.doc and six damaged files make 8.
    EXPECT_EQ(queue.getNumberOfEmails(), 8) << "every file counts, whatever its name";
    const QList<EmailPtr> read = queue.getEmails();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first()->get_ID(), kId1);
    // The six damaged files plus notes.doc make 7.
    EXPECT_EQ(queue.damagedFiles().size(), 7) << "a stray file has no e-mail ID and is not taken";
    for (const auto &file : damaged)
        EXPECT_TRUE(QFileInfo::exists(queueDir() + file.name)) << "left where it is: " << file.name;
    // The log names the damaged file that was skipped.
    EXPECT_TRUE(TestEnvironment::readFile(env.log().logFilePath()).contains("bad-source.txt"));
}

TEST_F(EmailQueueTest, OnlyDamagedFilesGiveNoEmailToTake)
{
    TestEnvironment::writeFile(queueDir() + "broken.txt", "<Body>\r\nno end");
    EXPECT_EQ(queue.getNumberOfEmails(), 1);
    const QList<EmailPtr> read = queue.getEmails();
    ASSERT_EQ(read.size(), 1);
    // With only damaged files, getEmails returns one null entry rather than an empty list, and
    // MostRecentEmail throws.
    EXPECT_EQ(read.first(), nullptr);
    EXPECT_THROW(queue.MostRecentEmail(), AppError);
}

TEST_F(EmailQueueTest, RewriteReplacesTheFileAndKeepsItsQueueTime)
{
    EmailPtr email = fullEmail(kId1);
    queue.AddEmail(*email);
    // CreationDateTime follows the queue file's modification time, which is set an hour back here.
    const QDateTime queued = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(queueFile(kId1));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(queued, QFileDevice::FileModificationTime));
    }
    email->get_attachments().at(1)->set_ID(QStringLiteral("ATT-2"));
    email->set_Body(QStringLiteral("short"));
    queue.AddEmail(*email);

    const QByteArray content = TestEnvironment::readFile(queueFile(kId1));
    EXPECT_EQ(content.count("<PvmEmailId>"), 1) << "replaced, not appended";
    EXPECT_TRUE(content.contains("<AttachmentId>\r\nATT-2\r\n"));
    EXPECT_EQ(email->CreationDateTime().toSecsSinceEpoch(), queued.toSecsSinceEpoch());
    // A rewrite must leave no hidden .queue-* file behind in the application directory.
    EXPECT_TRUE(QDir(settings.getApplicationDirectory()).entryList({".queue-*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "no staging file left behind";
}

TEST_F(EmailQueueTest, MostRecentIsTheLastQueuedAndTiesKeepTheFirstListed)
{
    queue.AddEmail(*newEmail(kId1));
    queue.AddEmail(*newEmail(kId2));
    const QDateTime base = QDateTime::currentDateTime().addSecs(-100);
    // Sets a queue file's modification time, which decides which e-mail counts as most recent.
    auto touch = [&](const QString &id, const QDateTime &time) {
        QFile file(queueFile(id));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    touch(kId1, base.addSecs(10));
    touch(kId2, base);
    // kId1 is 10 seconds newer, so it is the most recent.
    EXPECT_EQ(queue.MostRecentEmail()->get_ID(), kId1);
    touch(kId1, base);
    EXPECT_EQ(queue.MostRecentEmail()->get_ID(), kId1) << "listed first";
}

TEST_F(EmailQueueTest, RemovalsAndAMissingDirectory)
{
    queue.AddEmail(*newEmail(kId1));
    queue.AddEmail(*newEmail(kId2));
    TestEnvironment::writeFile(queueDir() + "stray.bin", "x");
    queue.RemoveEmailWithID(kId1);
    // Removing an ID that is not queued neither throws nor touches other files.
    queue.RemoveEmailWithID(QStringLiteral("not-there"));
    // kId2 and stray.bin remain.
    EXPECT_EQ(queue.getNumberOfEmails(), 2);
    queue.RemoveAllEmails();
    // RemoveAllEmails clears the stray file as well.
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
    EXPECT_EQ(queue.Size(), 0);

    QDir(queueDir()).removeRecursively();
    // With the queue directory gone, both counting and adding throw.
    EXPECT_THROW(queue.getNumberOfEmails(), AppError);
    EXPECT_THROW(queue.AddEmail(*newEmail(kId1)), AppError);
}

TEST_F(EmailQueueTest, WritingWakesNobodyAndARunningAgentIsNotStartedAgain)
{
    // Removes any stale socket file from an earlier run, so that only the server below can answer.
    QLocalServer::removeServer(LocalEndpoint::pathFor("Kestrun"));
    queue.AddEmail(*newEmail(kId1));
    EXPECT_TRUE(starter.starts.isEmpty()) << "writing the file is all AddEmail does";

    QLocalServer agent;
    ASSERT_TRUE(agent.listen(LocalEndpoint::pathFor("Kestrun")));
    // An agent listening on the endpoint means nothing is started.
    queue.StartEmailTransfers();
    EXPECT_TRUE(starter.starts.isEmpty());
    agent.close();
    queue.StartEmailTransfers();
    ASSERT_EQ(starter.starts.size(), 1) << "no agent answers, so one is started";
    // The agent is started from the program's directory with the single argument -o.
    EXPECT_EQ(starter.starts.first().program, ProgramLocation::directory() + "/Kestrun");
    EXPECT_EQ(starter.starts.first().arguments, QStringList{"-o"});
}

TEST(EmailQueueBeforeSettings, FollowsTheSettingsOnceTheyAreRefreshed)
{
    TestEnvironment env;
    AppSettings settings(env.log());
    EmailQueue queue(settings, env.log());
    // Never the current directory read as a queue.
    EXPECT_THROW(queue.getNumberOfEmails(), AppError);
    settings.RefreshSettings();
    // After the refresh, the queue takes its path from the settings.
    EXPECT_EQ(queue.queuePath(), settings.getMailQueueDirectory());
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
}
