#include "DirectoryWatch.h"
#include "MailFixture.h"
#include "QueueDirectory.h"

#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kId = QStringLiteral("0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516");

QString idFor(int n)
{
    return QStringLiteral("5E1F0000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

} // namespace

// Every case runs with the queue directory watched and, as on a file system
// without notifications, unwatched.
class QueueCacheTest : public MailFixture, public ::testing::WithParamInterface<bool>
{
protected:
    QueueCacheTest() { queue.setDirectoryWatch(GetParam()); }

    QString queueFile(const QString &id) const { return queueDir() + id + ".txt"; }

    EmailPtr emailWithSubject(const QString &id, const QString &subject)
    {
        auto email = newEmail(id);
        email->set_Subject(subject);
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(makeFile("report.pdf", "pdf"));
        email->AddAttachment(attachment);
        return email;
    }

    QString subjectRead()
    {
        const EmailPtr email = queue.getEmails().first();
        return email ? email->get_Subject() : QStringLiteral("(none)");
    }
};

INSTANTIATE_TEST_SUITE_P(WatchedAndNot, QueueCacheTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Watched" : "Unwatched"; });

// The hardest rewrite to see: in place, the same size, the modification time
// put back to the nanosecond, the same inode; only the change time can
// differ, and on a coarse clock not even that.
TEST_P(QueueCacheTest, ARewriteOfTheSameSizeInTheSameSecondIsReadAgain)
{
    queue.AddEmail(*emailWithSubject(kId, "AAAA"));
    EXPECT_EQ(subjectRead(), "AAAA");

    const QByteArray path = QFile::encodeName(queueFile(kId));
    struct stat before {};
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    QByteArray content = TestEnvironment::readFile(queueFile(kId));
    content.replace("AAAA", "BBBB");
    const int fd = ::open(path.constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, content.constData(), static_cast<size_t>(content.size()), 0), content.size());
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::stat(path.constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);

    EXPECT_EQ(subjectRead(), "BBBB");
    EXPECT_EQ(subjectRead(), "BBBB");
}

TEST_P(QueueCacheTest, RemovedFilesLeaveAndADirectoryInTheirPlaceIsNoEmail)
{
    queue.AddEmail(*emailWithSubject(kId, "one"));
    queue.AddEmail(*emailWithSubject(idFor(2), "two"));
    ASSERT_EQ(queue.getNumberOfEmails(), 2);

    ASSERT_TRUE(QFile::remove(queueFile(kId)));
    ASSERT_EQ(queue.getEmails().size(), 1);
    EXPECT_EQ(queue.getEmails().first()->get_ID(), idFor(2));
    EXPECT_EQ(queue.getNumberOfEmails(), 1);

    ASSERT_TRUE(QDir().mkdir(queueFile(kId)));
    EXPECT_EQ(queue.getNumberOfEmails(), 1) << "a directory is not a queue file";
    EXPECT_EQ(queue.getEmails().size(), 1);
    EXPECT_TRUE(queue.damagedFiles().isEmpty());

    ASSERT_TRUE(QDir().rmdir(queueFile(kId)));
    queue.AddEmail(*emailWithSubject(kId, "one again"));
    EXPECT_EQ(queue.getNumberOfEmails(), 2);
    EXPECT_EQ(subjectRead(), "one again");
}

// Whether watched or not, a queue that did not change is not read again, and
// a change is read once: the cost of asking stays flat as the queue grows.
TEST_P(QueueCacheTest, OnlyWhatChangedIsReadAgain)
{
    if (GetParam() && !DirectoryWatch().watch(queueDir()))
        GTEST_SKIP() << "no directory notifications here";
    constexpr int kEmails = 40;
    for (int n = 0; n < kEmails; ++n)
        queue.AddEmail(*emailWithSubject(idFor(n), QStringLiteral("e-mail %1").arg(n)));
    // Unwatched, a file is taken at its word only once it is older than the
    // file system's clock can blur.
    if (!GetParam())
        QThread::sleep(static_cast<unsigned long>(QueueDirectory::kSettleSeconds + 1));
    queue.getEmails();
    const qint64 afterFirstRead = queue.filesRead();
    EXPECT_EQ(afterFirstRead, kEmails);
    for (int ask = 0; ask < 5; ++ask) {
        EXPECT_EQ(queue.getEmails().size(), kEmails);
        EXPECT_EQ(queue.getNumberOfEmails(), kEmails);
        queue.MostRecentEmail();
    }
    EXPECT_EQ(queue.filesRead(), afterFirstRead) << "nothing changed, nothing read";

    // The way the agent saves its progress: its own fresh copy, rewritten.
    EmailPtr changed = queue.readAgain(*queue.getEmails().at(7));
    ASSERT_TRUE(changed);
    EXPECT_EQ(queue.getEmails().at(7)->get_Subject(), "e-mail 7") << "the listed e-mail is not the copy";
    changed->set_Subject(QStringLiteral("changed"));
    queue.AddEmail(*changed);
    queue.RemoveEmailWithID(idFor(3));
    const qint64 beforeLook = queue.filesRead();
    const QList<EmailPtr> now = queue.getEmails();
    ASSERT_EQ(now.size(), kEmails - 1);
    EXPECT_EQ(now.at(6)->get_Subject(), "changed");
    EXPECT_EQ(queue.filesRead(), beforeLook + 1) << "only the rewritten file";
}

// More files at once than the watch keeps names for: the queue is counted
// afresh, every e-mail among them is found, and the log names a bounded
// number of the stray files once instead of every one at every look.
TEST_P(QueueCacheTest, AFloodOfStrayFilesIsCountedAndLoggedOnce)
{
    queue.AddEmail(*emailWithSubject(kId, "before"));
    ASSERT_EQ(queue.getNumberOfEmails(), 1);
    constexpr int kStray = DirectoryWatch::kMaxPendingNames + 100;
    for (int n = 0; n < kStray; ++n)
        TestEnvironment::writeFile(queueDir() + QStringLiteral("stray-%1.tmp").arg(n), "not an e-mail");
    queue.AddEmail(*emailWithSubject(idFor(1), "amid the flood"));

    EXPECT_EQ(queue.getNumberOfEmails(), kStray + 2);
    const QByteArray log = TestEnvironment::readFile(env.log().logFilePath());
    EXPECT_EQ(log.count("damaged queue file /"), QueueDirectory::kDamagedLoggedPerLook) << "in one look";
    EXPECT_TRUE(log.contains(QByteArray::number(kStray - QueueDirectory::kDamagedLoggedPerLook)
                             + " more damaged queue files left in place"));

    const QList<EmailPtr> emails = queue.getEmails();
    ASSERT_EQ(emails.size(), 2);
    EXPECT_EQ(emails.at(0)->get_ID(), kId);
    EXPECT_EQ(emails.at(1)->get_ID(), idFor(1));
    EXPECT_EQ(queue.damagedFiles().size(), kStray);
    if (GetParam()) {
        EXPECT_EQ(TestEnvironment::readFile(env.log().logFilePath()).size(), log.size())
            << "unchanged damaged files are not logged again";
    }
}
