/*
 * Checks how Email and EmailAttachment behave on the fixture's settings. It covers the starting
 * state of a new e-mail, how recipients are counted, how an attachment's file name comes from its
 * path, and how the total size is cached and measured again. It also checks that the creation time
 * needs a written queue file. Sizes come from real files that the fixture writes under its files
 * folder.
 */
#include "MailFixture.h"

#include <QFile>

#include <unistd.h>

using EmailTest = MailFixture;

TEST_F(EmailTest, NewEmailHasEmptyListsWithOneSlot)
{
    Email email(settings);
    EXPECT_EQ(email.NumberOfRecipients(), 0);
    EXPECT_EQ(email.NumberOfAttachments(), 0);
    // A new e-mail's lists each hold one slot, a null string and a null pointer, while both
    // counters report zero.
    EXPECT_EQ(email.get_Recipients(), QStringList{QString()});
    ASSERT_EQ(email.get_attachments().size(), 1);
    EXPECT_EQ(email.get_attachments().first(), nullptr);
    EXPECT_EQ(email.Size(), 0);
    EXPECT_EQ(email.get_EmailSource(), "0");

    email.AddRecipient(QString());
    EXPECT_EQ(email.NumberOfRecipients(), 0) << "an empty first address leaves the list empty";
    email.AddRecipient(QStringLiteral("a@b.cd"));
    email.AddRecipient(QString());
    EXPECT_EQ(email.NumberOfRecipients(), 2) << "an empty address after a real one counts";
    EXPECT_EQ(email.get_Recipients(), (QStringList{"a@b.cd", ""}));

    email.set_ID(QStringLiteral("X"));
    // The queue file path is the queue directory, then the ID, then ".txt".
    EXPECT_EQ(email.queueFilePath(), queueDir() + "X.txt");
}

TEST_F(EmailTest, FileNameIsTheTextAfterTheLastSlash)
{
    EmailAttachment attachment;
    attachment.set_FilePath(QStringLiteral("/data/report.pdf"));
    EXPECT_EQ(attachment.get_Filename(), "report.pdf");
    attachment.set_FilePath(QStringLiteral("report.pdf"));
    EXPECT_EQ(attachment.get_Filename(), "report.pdf");
}

TEST_F(EmailTest, SizeIsCachedUntilAskedToMeasureAgain)
{
    // 1000 + 24 bytes give the expected total of 1024.
    const QString a = makeFile("a.bin", QByteArray(1000, 'a'));
    const QString b = makeFile("b.bin", QByteArray(24, 'b'));
    Email email(settings);
    for (const QString &path : {a, b}) {
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(path);
        email.AddAttachment(attachment);
    }
    EXPECT_EQ(email.Size(), 1024);
    // b.bin grows to 100 bytes on disk, but the e-mail's size was already measured.
    TestEnvironment::writeFile(b, QByteArray(100, 'b'));
    EXPECT_EQ(email.Size(), 1024) << "served from the cache";
    // With the flag set, the next Size() measures the files again: 1000 + 100 = 1100, and the
    // attachment's own size becomes 100.
    email.setGetFileSizeFromDisk(true);
    EXPECT_EQ(email.Size(), 1100);
    EXPECT_EQ(email.get_attachments().at(1)->get_Size(), 100);

    QFile::remove(a);
    // The flag is set again before this measurement; with a.bin gone, only b.bin's 100 bytes
    // remain.
    email.setGetFileSizeFromDisk(true);
    EXPECT_EQ(email.Size(), 100) << "a deleted file counts 0";
    EXPECT_FALSE(email.get_attachments().at(0)->Exists());
}

TEST_F(EmailTest, SizesBeyondTwoGibibytesAreExact)
{
    // Sparse: takes no disk space.
    const QString path = env.path("files/big.bin");
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 3 GiB is 3221225472 bytes, above the largest signed 32-bit value of 2147483647, so the size
    // must be carried in 64 bits throughout.
    const qint64 threeGiB = 3LL * 1024 * 1024 * 1024;
    ASSERT_TRUE(big.resize(threeGiB));
    big.close();

    auto attachment = std::make_shared<EmailAttachment>();
    attachment->set_FilePath(path);
    EXPECT_EQ(attachment->get_Size(), threeGiB);
    EXPECT_FALSE(attachment->FileSizeHasChanged());
    Email email(settings);
    email.AddAttachment(attachment);
    EXPECT_EQ(email.Size(), threeGiB);

    // One byte more on disk than the recorded size makes FileSizeHasChanged true until set_Size
    // records the new value.
    ASSERT_TRUE(QFile::resize(path, threeGiB + 1));
    EXPECT_TRUE(attachment->FileSizeHasChanged());
    attachment->set_Size(threeGiB + 1);
    EXPECT_FALSE(attachment->FileSizeHasChanged());
}

TEST_F(EmailTest, CreationTimeNeedsTheQueueFile)
{
    auto email = newEmail("A1");
    // The e-mail only has an ID and was never added to the queue, so it has no file to take a time
    // from.
    EXPECT_THROW(email->CreationDateTime(), AppError);
}
