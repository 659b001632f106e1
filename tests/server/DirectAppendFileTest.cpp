#include "DirectAppendFile.h"
#include "TestData.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Whatever the pieces and wherever the file starts, the file ends up holding
// exactly what was appended, and after every flush it is complete on disk.
TEST(DirectAppendFile, HoldsExactlyWhatWasAppendedAcrossBlocksAndResumes)
{
    TestEnvironment env;
    const qint64 block = DirectAppendFile::kStagingSize;
    const struct {
        const char *name;
        qint64 existing;               // bytes already in the file (a resumed upload)
        QList<qint64> pieces;
    } cases[] = {
        {"small pieces", 0, {1, 1459, 1460, 4096, 100000}},
        {"across staging blocks", 0, {block - 3, 7, block, 2 * block + 5, 1}},
        {"resumed at an odd offset", 5000, {1460, block, block + 1460, 17}},
        {"resumed at a block border", 4096, {block * 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.path(QStringLiteral("part-%1").arg(QLatin1String(c.name)));
        QByteArray expected = testFileBytes(c.existing, 1);
        TestEnvironment::writeFile(path, expected);

        DirectAppendFile file;
        ASSERT_TRUE(file.open(path)) << file.errorString().toStdString();
        quint32 seed = 2;
        for (qint64 size : c.pieces) {
            const QByteArray piece = testFileBytes(size, seed++);
            ASSERT_TRUE(file.append(piece.constData(), piece.size()));
            expected += piece;
            // What is on disk is always a prefix of what was appended.
            const QByteArray onDisk = TestEnvironment::readFile(path);
            ASSERT_TRUE(expected.startsWith(onDisk));
        }
        ASSERT_TRUE(file.flush());
        EXPECT_EQ(QFileInfo(path).size(), expected.size());
        ASSERT_TRUE(file.close());
        EXPECT_TRUE(TestEnvironment::readFile(path) == expected);
    }
}

// Blocks are written behind the caller's back; a write that fails there must
// still reach the caller, by a later append or at the latest by close, which
// the receiver takes as the end of the file.
TEST(DirectAppendFile, AWriteThatFailsBehindTheCallerIsReported)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const QByteArray piece = testFileBytes(DirectAppendFile::kStagingSize + 5, 3);
    DirectAppendFile file;
    ASSERT_TRUE(file.open(QStringLiteral("/dev/full"))) << file.errorString().toStdString();
    bool allTaken = true;
    for (int i = 0; i < 3; ++i)
        allTaken = file.append(piece.constData(), piece.size()) && allTaken;
    const bool closed = file.close();
    EXPECT_FALSE(closed) << "close reports the failed write, whether an append did or not";
    EXPECT_FALSE(allTaken) << "the appends after the failed block are refused";
    EXPECT_FALSE(file.errorString().isEmpty());
}
