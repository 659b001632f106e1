/*
 * Checks ApplicationLog and LogPlace against real files in a TestEnvironment's temporary folder.
 * The tests cover the dated file name and line format, appending when a second log opens the same
 * file, and the error for a missing folder. They also cover the 250-row display window, removal of
 * old files, and where logs go when the program folder cannot be written. Lines that cannot be
 * written are counted as lost rather than thrown.
 */
#include "AppError.h"
#include "ApplicationLog.h"
#include "LogPlace.h"
#include "TestEnvironment.h"
#include "frmLog.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Creates temp/logs/ under the test's root, with any missing parents, and returns it with a
// trailing slash, since the tests join file names to it by plain concatenation.
QString logDir(TestEnvironment &env)
{
    QDir().mkpath(env.path("program/temp/logs"));
    return env.path("program/temp/logs/");
}

} // namespace

TEST(ApplicationLog, WritesDatedFileWithTimeStampedCrLfLines)
{
    TestEnvironment env;
    const QString dir = logDir(env);
    {
        // The date is passed in so the file name is fixed: the given name, an underscore, the date
        // as yyyy-MM-dd and .log.
        ApplicationLog log(QStringLiteral("porvalo.net Kestrun"), dir, QDate(2027, 3, 5));
        EXPECT_EQ(log.logFilePath(), dir + "porvalo.net Kestrun_2027-03-05.log");
        log.AddMessage(QStringLiteral("first"));
        // Debug messages land in the same file as ordinary ones; the pattern below accepts this
        // text as one of the three lines.
        log.AddDebugMessage(QStringLiteral("Start AppSettings.RefreshSettings()"));
    }
    {
        // The first log has gone out of scope; opening the same name and date again must append,
        // not truncate, or the pattern below would not see three lines.
        ApplicationLog again(QStringLiteral("porvalo.net Kestrun"), dir, QDate(2027, 3, 5));
        again.AddMessage(QStringLiteral("appended"));
    }
    const QByteArray content = TestEnvironment::readFile(dir + "porvalo.net Kestrun_2027-03-05.log");
    // Anchored at both ends with {3}, so the file must hold exactly three lines, each a
    // month/day/year date, a 12-hour time with AM or PM, " - " and the text, ended by CR LF; a
    // bare LF fails the match.
    const QRegularExpression lines(QStringLiteral(
        "^(\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2}:\\d{2} (AM|PM) - (first|Start AppSettings.RefreshSettings\\(\\)|appended)\r\n){3}$"));
    EXPECT_TRUE(lines.match(QString::fromUtf8(content)).hasMatch()) << content.constData();
}

TEST(ApplicationLog, MissingDirectoryIsAnError)
{
    TestEnvironment env;
    // Nothing under nowhere/ exists, so the constructor must throw AppError rather than create the
    // folder.
    EXPECT_THROW(ApplicationLog(QStringLiteral("Tessick"), env.path("nowhere/temp/logs/")), AppError);
}

TEST(ApplicationLog, DisplayKeepsTheLast250LinesUnderAMarker)
{
    TestEnvironment env;
    ApplicationLog log(QStringLiteral("Tessick"), logDir(env));
    frmLog window;
    // The window is attached before the messages so it receives every line.
    log.LogDisplayList(&window);
    for (int i = 1; i <= 251; ++i)
        log.AddMessage(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(window.List1->count(), 250);
    EXPECT_EQ(window.List1->item(0)->text(), "....");
    EXPECT_TRUE(window.List1->item(1)->text().endsWith(" - line 3"));
    EXPECT_TRUE(window.List1->item(249)->text().endsWith(" - line 251"));
    // The test never shows or titles the window itself, so both must come from the log.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "DEBUG LOG");
}

TEST(ApplicationLog, DeletesFilesOlderThanFourteenDaysButNotItsOwn)
{
    TestEnvironment env;
    const QString dir = logDir(env);
    ApplicationLog log(QStringLiteral("Tessick"), dir);
    log.AddMessage(QStringLiteral("in use"));
    TestEnvironment::writeFile(dir + "Tessick_old.log", "x");
    TestEnvironment::writeFile(dir + "notes.txt", "any name is a candidate");
    // The cut-off dates below count from the file's creation date where the filesystem records
    // one, otherwise from its modification date.
    const QDate created = QFileInfo(dir + "notes.txt").birthTime().isValid()
                              ? QFileInfo(dir + "notes.txt").birthTime().date()
                              : QFileInfo(dir + "notes.txt").lastModified().date();

    // Exactly 14 days after creation a file is kept; only older files go.
    log.DeleteOldLogfiles(created.addDays(14));
    EXPECT_TRUE(QFileInfo::exists(dir + "Tessick_old.log")) << "14 days old stays";

    // At 15 days both files go, notes.txt included, so any file in the folder counts whatever its
    // name, while the log's own file is kept.
    log.DeleteOldLogfiles(created.addDays(15));
    EXPECT_FALSE(QFileInfo::exists(dir + "Tessick_old.log"));
    EXPECT_FALSE(QFileInfo::exists(dir + "notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(log.logFilePath())) << "the open log stays";
}

// Beside the program while its temp/logs/ can be written (a build, a copy the
// user owns); in the user's state folder when it lives where only root writes.
TEST(LogPlace, BesideTheProgramOrInTheUsersStateFolder)
{
    TestEnvironment env;
    // XDG_STATE_HOME is saved and pointed into the temporary folder so the fallback can be checked
    // without touching the real state folder.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QString state = env.path("state");
    qputenv("XDG_STATE_HOME", state.toUtf8());

    const QString writable = env.path("build/agent");
    QDir().mkpath(writable + "/temp/logs");
    // A program folder whose temp/logs can be written keeps logs and user data beside it.
    EXPECT_EQ(LogPlace::logDirectory(writable), writable + "/temp/logs/");
    EXPECT_EQ(LogPlace::fallbackDataDirectory(writable), writable + "/temp/UserData/");

    const QString installed = env.path("usr/lib/porvalo");
    QDir().mkpath(installed + "/temp/logs");
    // Read and execute without write makes the folder look like a read-only installed location.
    QFile::setPermissions(installed + "/temp/logs", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root ignores permission bits, so the expectation below is checked only when the folder
    // really reads as unwritable.
    const bool asRoot = QFileInfo(installed + "/temp/logs").isWritable(); // root writes anywhere
    if (!asRoot) {
        EXPECT_EQ(LogPlace::logDirectory(installed), state + "/Porvalo/logs/");
    }
    const QString noTemp = env.path("opt/porvalo");
    QDir().mkpath(noTemp);
    // A program folder with no temp/ at all also falls back to the state folder.
    EXPECT_EQ(LogPlace::logDirectory(noTemp), state + "/Porvalo/logs/");
    EXPECT_EQ(LogPlace::fallbackDataDirectory(noTemp), state + "/Porvalo/UserData/");
    // Asking for the log directory creates it.
    EXPECT_TRUE(QFileInfo(state + "/Porvalo/logs").isDir());
    // 0x0077 masks the group and other bits of QFileDevice permissions, so the created folder must
    // grant nothing beyond its owner.
    EXPECT_EQ(QFileInfo(state + "/Porvalo").permissions() & 0x0077, 0) << "for its owner only";

    // A relative XDG_STATE_HOME is not valid and falls back to the home folder.
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(LogPlace::userStateDirectory(), QDir::homePath() + "/.local/state/Porvalo/");
    // qputenv with an empty value leaves the variable set, so a variable that was unset before is
    // removed explicitly.
    qputenv("XDG_STATE_HOME", savedState);
    if (savedState.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    // Write permission is given back so the temporary folder can be removed when the environment
    // goes.
    QFile::setPermissions(installed + "/temp/logs", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(LogPlace, ALogThatCannotBeOpenedLosesItsLinesButDoesNotStopTheProgram)
{
    TestEnvironment env;
    std::unique_ptr<ApplicationLog> log;
    // The std::nothrow form must neither throw for the missing folder nor create it.
    EXPECT_NO_THROW(log = std::make_unique<ApplicationLog>("Kestrun", env.path("no/such/folder"), QDate(2026, 12, 8),
                                                           std::nothrow));
    EXPECT_FALSE(QFileInfo::exists(env.path("no/such/folder")));
    log->AddMessage("a line nobody will read");
    // The unwritten line is counted instead of raising.
    EXPECT_EQ(log->lostLines(), 1);
}

// A full disk: the log is written from socket and timer handlers, where an
// exception would end the agent.
TEST(ApplicationLog, ALineThatCannotBeWrittenIsLostNotThrown)
{
    TestEnvironment env;
    const QString dir = logDir(env);
    // A link named like the log file that points at /dev/full: opening succeeds, but every write
    // fails for lack of space.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir + "Full_2027-03-05.log"));
    ApplicationLog log(QStringLiteral("Full"), dir, QDate(2027, 3, 5));
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(log.AddMessage(QStringLiteral("no room for this line")));
    // Each of the three failed writes is counted once.
    EXPECT_EQ(log.lostLines(), 3);
}
