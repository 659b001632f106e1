// The real Tessick program, with the real hook library beside it, against the
// simulated Outlook Express.
#include "DrivenOutlookExpress.h"
#include "EventLoop.h"
#include "TestEnvironment.h"
#include "basWindowsStartUp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Fixture that gives each test its own program folder holding the Tessick binary, its button
// picture and the hook library, and kills every Tessick it started when the test ends.
class TessickProgramTest : public ::testing::Test
{
protected:
    TessickProgramTest()
    {
        // Tessick is expected to write its logs to temp/logs under this folder, which is where
        // log() reads them back from.
        program = env.path("program");
        QDir().mkpath(program + "/temp/logs");
        QDir().mkpath(program + "/recources");
        const QFileInfo tessick(QStringLiteral(PORVALO_TESSICK_BINARY));
        // The binary, recources/button01.bmp and liboehook.so are copied side by side, and the
        // last test expects the button bitmap at program + "/recources/button01.bmp".
        QFile::copy(tessick.filePath(), program + "/Tessick");
        QFile::copy(tessick.absolutePath() + "/recources/button01.bmp", program + "/recources/button01.bmp");
        QFile::copy(QStringLiteral(PORVALO_OEHOOK_LIBRARY), program + "/liboehook.so");
        // QProcess hands its environment to every child it starts, so each Tessick in the test
        // sees PORVALO_UNATTENDED; the destructor clears it so later tests in the same process do
        // not.
        qputenv("PORVALO_UNATTENDED", "1");
    }

    ~TessickProgramTest() override
    {
        // A process the test already waited for is NotRunning and is skipped; any other is killed
        // and given up to 5 s to end, so no Tessick outlives the test folder.
        for (auto &process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        qunsetenv("PORVALO_UNATTENDED");
    }

    // The fixture owns each started process through `started`, and unique_ptr keeps its address
    // fixed as the vector grows, so the returned reference stays valid across later starts.
    QProcess &startTessick()
    {
        started.push_back(std::make_unique<QProcess>());
        QProcess &tessick = *started.back();
        // ForwardedChannels sends Tessick's stdout and stderr straight to the test's own output.
        tessick.setProcessChannelMode(QProcess::ForwardedChannels);
        tessick.start(program + "/Tessick", {});
        // A failed start is only recorded; the reference is still returned, and the test then
        // fails on its log wait.
        EXPECT_TRUE(tessick.waitForStarted(10000));
        return tessick;
    }

    // Joins every file in temp/logs into one string, so a text is counted across all log files
    // together.
    QString log() const
    {
        QString all;
        for (const QFileInfo &file : QDir(program + "/temp/logs").entryInfoList(QDir::Files))
            all += QString::fromUtf8(TestEnvironment::readFile(file.filePath()));
        return all;
    }

    bool logSays(const QString &text, int times = 1)
    {
        // Polls until the text occurs at least `times` times; comparing against a count taken
        // earlier lets a test wait for a fresh line even when the same text is already in the log.
        return runUntil([&] { return log().count(text) >= times; });
    }

    // The e-mail the chooser was opened for after a click in `window`.
    QString chooserEmailAfterClick(qint32 window)
    {
        // %1 is the window id; the count taken before the click means the wait needs one more such
        // line than existed before.
        const QString opened = QStringLiteral("chooser opened for message window %1, e-mail ").arg(window);
        const int before = log().count(opened);
        EXPECT_TRUE(host.click(window));
        // If no new line appears in time, the result is empty, which the callers' checks catch.
        if (!logSays(opened, before + 1))
            return QString();
        // Captures the 36 characters after the prefix, made only of capital hex digits and dashes.
        const QRegularExpression id(QRegularExpression::escape(opened) + "([0-9A-F-]{36})");
        QString last;
        // globalMatch walks the log in order, so `last` ends as the most recent line for this
        // window, the one written for this click.
        for (auto it = id.globalMatch(log()); it.hasNext();)
            last = it.next().captured(1);
        return last;
    }

    TestEnvironment env;
    QString program;
    DrivenOutlookExpress host;
    std::vector<std::unique_ptr<QProcess>> started;
};

} // namespace

TEST_F(TessickProgramTest, AutostartEntryIsWrittenOnlyWhenMissing)
{
    // First case: with no entry, Tessick writes its own path. Second case: an entry that points
    // elsewhere is kept as it is.
    const struct
    {
        QString existing;
        QString expected;
    } cases[] = {{"", program + "/Tessick"}, {"/opt/elsewhere/Tessick", "/opt/elsewhere/Tessick"}};
    for (const auto &c : cases) {
        // Each case starts with the run entry removed and then writes the case's entry, if it has
        // one.
        QFile::remove(basWindowsStartUp::RunEntryPath("Tessick"));
        if (!c.existing.isEmpty())
            basWindowsStartUp::WriteRunEntry("Tessick", c.existing);
        // Counting earlier "waiting" lines lets the second case wait for its own start rather than
        // the first case's line.
        const int starts = log().count("waiting for Outlook Express");
        QProcess &tessick = startTessick();
        // The test checks the run entry once this line appears.
        ASSERT_TRUE(logSays("waiting for Outlook Express", starts + 1));
        EXPECT_EQ(basWindowsStartUp::ReadRunEntry("Tessick"), c.expected);
        // The instance is stopped before the next case; otherwise a second start would end at
        // once, as the next test shows.
        tessick.kill();
        tessick.waitForFinished(5000);
    }
}

TEST_F(TessickProgramTest, SecondStartEndsSilentlyBeforeTheAutostartEntryAndTheHook)
{
    startTessick();
    ASSERT_TRUE(logSays("waiting for Outlook Express"));
    // Removes the entry the first instance wrote, so the last check can show that the second
    // instance did not write it again.
    ASSERT_TRUE(QFile::remove(basWindowsStartUp::RunEntryPath("Tessick")));
    QProcess &second = startTessick();
    // The second instance ends by itself with a normal exit and code 0, and it never reaches the
    // "waiting" line; that line still occurs only once.
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(log().contains("Tessick is running already"));
    EXPECT_EQ(log().count("waiting for Outlook Express"), 1);
    EXPECT_FALSE(QFileInfo::exists(basWindowsStartUp::RunEntryPath("Tessick")));
}

TEST_F(TessickProgramTest, HookLibraryMissingOrUnloadableIsReportedAndTessickEnds)
{
    const struct
    {
        const char *what;
        QByteArray content; // empty: no file at all
    } cases[] = {{"missing", {}}, {"not a library", "This is not a shared object.\n"}};
    for (const auto &c : cases) {
        QFile::remove(program + "/liboehook.so");
        if (!c.content.isEmpty())
            TestEnvironment::writeFile(program + "/liboehook.so", c.content);
        // Counting the message before the start lets each case expect exactly one new report.
        const int shown = log().count("Can't load OEHook libary");
        QProcess &tessick = startTessick();
        ASSERT_TRUE(tessick.waitForFinished(15000)) << c.what;
        // Exit code 1 is expected for both the missing library and the unloadable one.
        EXPECT_EQ(tessick.exitCode(), 1) << c.what;
        EXPECT_EQ(log().count("Can't load OEHook libary"), shown + 1) << c.what;
    }
}

TEST_F(TessickProgramTest, ServesEveryStartOfOutlookExpressWithItsButtonAndChooser)
{
    QProcess &tessick = startTessick();
    ASSERT_TRUE(logSays("waiting for Outlook Express"));
    // One Tessick serves three separate starts of the host.
    for (int run = 1; run <= 3; ++run) {
        ASSERT_TRUE(host.start()) << host.errorOutput().toStdString();
        QJsonObject button;
        // waitForButton fills `button` with the button's reported properties.
        ASSERT_TRUE(host.waitForButton("Porvalo attachments", &button)) << "run " << run;
        EXPECT_TRUE(button.value("picture").toBool()) << "recources/button01.bmp shown";
        EXPECT_EQ(button.value("bitmap").toString(), program + "/recources/button01.bmp");
        // Each host start adds one OE-LOADED line, so run n waits for n of them; OE-NOT-LOADED
        // below is counted the same way.
        ASSERT_TRUE(logSays("Label1 = OE-LOADED", run));

        // Two message windows, so the test can check that each one gets its own e-mail id.
        const qint32 first = host.newMessage(), second = host.newMessage();
        const QString firstEmail = chooserEmailAfterClick(first);
        const QString secondEmail = chooserEmailAfterClick(second);
        EXPECT_FALSE(firstEmail.isEmpty());
        EXPECT_NE(firstEmail, secondEmail);
        // A second click in the first window must report the same id, so the id stays tied to its
        // window and is not issued again per click.
        EXPECT_EQ(chooserEmailAfterClick(first), firstEmail);

        // Quit, killed, quit: each counts as Outlook Express ending.
        if (run == 2)
            host.kill();
        else
            ASSERT_TRUE(host.quit());
        ASSERT_TRUE(logSays("Label1 = OE-NOT-LOADED", run));
    }
    // Tessick must still be running after all three host runs, whether the host quit or was
    // killed.
    EXPECT_EQ(tessick.state(), QProcess::Running);
}
