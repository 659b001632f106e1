/*
 * Drives TransferProgress by hand to check the figures under the bar, the speed meter, run
 * counting, file rows, cancelling, login errors and the frmProgress window. The tests emit the
 * communicator's signals themselves, in the order a real transfer would, and fire the status and
 * speed timers through their timeout signals, so no real time passes. The speed meter reads `now`,
 * which tests move forward. Initialize must be called with the communicator and the queue before
 * any signal arrives. What the user would see is read back from the tray icon's record, the
 * RecordingWindows list and the window's widgets.
 */
#include "AgentFixture.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "KestrunWindows.h"
#include "RecordingProcessStarter.h"
#include "RecordingWindows.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedSocket.h"
#include "ServerCommunicator.h"
#include "TestEnvironment.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "WindowCommon.h"
#include "frmMain.h"
#include "frmProgress.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

using Row = TransferProgress::FileRow;

// Readable rows in failure messages.
static void PrintTo(const Row &row, std::ostream *out)
{
    *out << '{' << row.name.toStdString() << ", " << row.size.toStdString() << ", " << row.progress.toStdString()
         << '}';
}

namespace {

// A run driven by hand: the communicator's signals are emitted by the test,
// the timers are ticked by the test, and the speed meter reads a clock the
// test sets.
class TransferProgressTest : public AgentFixture
{
public:
    // The scripted socket is marked connected, so the communicator treats it as live. The US
    // English locale fixes formats such as "3,602 kB" and "1.0 kB/sec", and the destructor puts
    // back the system locale.
    TransferProgressTest()
        : progress(form.progress())
    {
        communicator.SetSocket(&socket);
        socket.connected = true;
        progress.setClock([this] { return now; });
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~TransferProgressTest() override { QLocale::setDefault(QLocale::system()); }

    // Queues an e-mail whose files have the given sizes (sparse files, so a
    // size of gigabytes costs nothing) and whose queue file was created at
    // `created`.
    EmailPtr queueEmail(const QString &id, const QList<qint64> &sizes, const QDateTime &created)
    {
        auto email = std::make_shared<Email>(settings);
        email->set_ID(id);
        email->set_EmailSource(Email::ComposeWindow);
        int n = 0;
        for (qint64 size : sizes) {
            const QString path = env.path(QStringLiteral("files/%1-%2.bin").arg(id).arg(++n));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            // resize makes a sparse file of the wanted size. Each file is named "<id>-<n>.bin",
            // which the file rows show.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size)) << path.toStdString();
            auto attachment = std::make_shared<EmailAttachment>();
            attachment->set_FilePath(path);
            email->AddAttachment(attachment);
        }
        queue.AddEmail(*email);
        QFile queued(email->queueFilePath());
        // The queue file exists only after AddEmail, so its time is set afterwards. These times
        // decide which e-mails a run counts, as EmailQueuedDuringTheRunIsCountedOnce shows.
        EXPECT_TRUE(queued.open(QIODevice::ReadWrite) && queued.setFileTime(created, QFileDevice::FileModificationTime));
        return email;
    }

    // The agent connects and logs in over the scripted socket, and the
    // transfer control starts sending the queue's first e-mail.
    void startSending()
    {
        // CheckMailQueue starts the connection. The three replies are fed in the order of
        // greeting, hello and login, after which the control must be sending.
        form.transfer().CheckMailQueue();
        socket.reply("220 ready");
        socket.reply("200 hi");
        socket.reply("210 Welcome ACCOUNT");
        ASSERT_TRUE(form.transfer().isSendingEmail());
    }

    // invokeMethod emits the timer's timeout signal at once, so the connected slot runs without
    // waiting for the interval or the timer being active.
    void tickStatus() { QMetaObject::invokeMethod(progress.TimerStatusUpdater, "timeout"); }
    void tickSpeed() { QMetaObject::invokeMethod(progress.TimerTransferSpeedMeter, "timeout"); }
    const NotifyIcon::Record &tray() { return form.trayIcon().record(); }

    // A fixed UTC instant gives the clock and the queue-file times a common origin.
    const QDateTime t0 = QDateTime(QDate(2026, 12, 8), QTime(5, 31, 38), Qt::UTC);
    QDateTime now = t0;
    TransferProgress &progress;
};

// The figures under the bar for a run of one e-mail of `total` bytes. The
// communicator reports `firstCount`, then `secondCount` bytes, one speed
// meter tick apart, so the speed is half their difference (the sample taken
// at the first tick is 0).
struct StatusCase {
    const char *name;
    qint64 total;
    qint64 firstCount;
    qint64 secondCount;
    // `timeRemaining` is the whole label text, including the transferred amounts, and `caption` is
    // the window title. The tray tooltip is built from both.
    const char *timeRemaining;
    const char *speed;
    qint64 barValue;
    const char *caption;
};

class TransferProgressStatusTest : public TransferProgressTest, public ::testing::WithParamInterface<StatusCase>
{
};

} // namespace

TEST_P(TransferProgressStatusTest, TimeLeftSpeedAndBar)
{
    const StatusCase &c = GetParam();
    // The case has one file, so its size is the run's total, and the bar's maximum equals it.
    queueEmail("A-1", {c.total}, t0);
    progress.Initialize(communicator, queue);
    emit communicator.EmailReady("A-1");
    ASSERT_EQ(progress.barMaximum(), c.total);

    // This first tick samples before any bytes are reported. That is why the later speed is half
    // the difference of the two counts.
    tickSpeed();
    emit communicator.BytesTransferred(c.firstCount);
    tickSpeed();
    tickStatus();
    emit communicator.BytesTransferred(c.secondCount);
    tickSpeed();
    tickStatus();

    // For "an_hour", the speed is (2048 − 0) / 2 = 1024 bytes a second, or 1.0 kB/sec. The
    // remaining 3600 × 1024 bytes take 3600 s, shown as "1:00:00", and the total is 3602 kB.
    EXPECT_EQ(progress.labelTimeRemaining(), c.timeRemaining);
    EXPECT_EQ(progress.labelTransferSpeed(), c.speed);
    EXPECT_EQ(progress.barValue(), c.barValue);
    // The percentage rounds: 2048 of 62464 bytes is 3.3%, giving " 3% done". In the last case,
    // 4096 of 1000 is 409.6%, giving " 410% done", while the bar stays at 600.
    EXPECT_EQ(progress.caption(), c.caption);
    // section takes the text before the first blank, such as "1:00:00", which is all the tooltip
    // repeats of the label.
    const QString timeLeft = progress.labelTimeRemaining().section(' ', 0, 0);
    EXPECT_EQ(tray().tooltip, "Timeleft: " + timeLeft + ", " + c.caption);
}

// Each case is named by its `name` field, so a failure reports the case by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferProgressStatusTest,
    ::testing::Values(
        StatusCase{"an_hour", 3600 * 1024 + 2048, 0, 2048, "1:00:00 (2 kB of 3,602 kB transferred)", "1.0 kB/sec",
                   2048, " 0% done"},
        StatusCase{"fifty_nine_seconds", 59 * 1024 + 2048, 0, 2048, "0:00:59 (2 kB of 61 kB transferred)",
                   "1.0 kB/sec", 2048, " 3% done"},
        StatusCase{"sixty_one_seconds", 61 * 1024 + 2048, 0, 2048, "0:01:01 (2 kB of 63 kB transferred)",
                   "1.0 kB/sec", 2048, " 3% done"},
        StatusCase{"hours_are_not_padded", 43259 * 1024 + 2048, 0, 2048, "12:00:59 (2 kB of 43,261 kB transferred)",
                   "1.0 kB/sec", 2048, " 0% done"},
        // 119 bytes at 2 bytes a second: 59.5 seconds round up.
        StatusCase{"half_a_second_rounds_up", 123, 0, 4, "0:01:00 (0 kB of 0 kB transferred)", "0.0 kB/sec", 4,
                   " 3% done"},
        StatusCase{"no_speed", 10240, 4096, 4096, "0:00:00 (4 kB of 10 kB transferred)", "0.0 kB/sec", 4096,
                   " 40% done"},
        // The communicator counts from 0 again on a new connection.
        StatusCase{"negative_speed", 10240, 8192, 0, "0:00:00 (0 kB of 10 kB transferred)", "0.0 kB/sec", 0,
                   " 0% done"},
        StatusCase{"count_above_the_total_leaves_the_bar", 1000, 600, 4096, "0:00:00 (4 kB of 1 kB transferred)",
                   "1.7 kB/sec", 600, " 410% done"}),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST_F(TransferProgressTest, SpeedAveragesTheLastSecondWithTheSampleOfAboutTwoSecondsBefore)
{
    struct Tick {
        int millisecondsAfterStart;
        qint64 count;
        qint64 speed;
    };
    const Tick ticks[] = {
        {0, 0, 0},           // the first tick always samples: 0
        {1000, 1000, 500},   // (1000 + 0) / 2; one second boundary crossed, no sample
        {2000, 3000, 1000},  // (2000 + 0) / 2; two boundaries: sampled 1000
        {3000, 3999, 1000},  // (999 + 1000) / 2 = 999.5, to the even 1000
        {3900, 5000, 1000},  // (1001 + 1000) / 2 = 1000.5, to the even 1000
        {4050, 6003, 1002},  // (1003 + 1000) / 2 = 1001.5, to the even 1002; two boundaries: sampled
        {5000, 6003, 501},   // (0 + 1002) / 2 = 501
    };
    progress.Initialize(communicator, queue);
    for (const Tick &tick : ticks) {
        // Each tick moves the clock, reports the running count and then fires the meter. The order
        // matters, because the meter reads both the count and the clock.
        now = t0.addMSecs(tick.millisecondsAfterStart);
        emit communicator.BytesTransferred(tick.count);
        tickSpeed();
        EXPECT_EQ(progress.transferSpeed(), tick.speed) << "at " << tick.millisecondsAfterStart << " ms";
    }
}

TEST_F(TransferProgressTest, EmailQueuedDuringTheRunIsCountedOnce)
{
    // The three e-mails are created one second apart, so C-3 at t0 + 2 s is the newest one counted
    // when the run starts.
    const EmailPtr a = queueEmail("A-1", {1000}, t0);
    queueEmail("B-2", {2000}, t0.addSecs(1));
    queueEmail("C-3", {3000}, t0.addSecs(2));
    progress.Initialize(communicator, queue);
    // Before the first EmailReady, the top label holds one blank and the progress is idle.
    EXPECT_EQ(progress.labelTop(), " ");
    EXPECT_TRUE(progress.isIdle());
    startSending();

    emit communicator.EmailReady("A-1");
    EXPECT_EQ(progress.labelTop(), "Sending email 1 of 3");
    // The total is 1000 + 2000 + 3000 bytes, from all three queued e-mails.
    EXPECT_EQ(progress.barMaximum(), 6000) << "the whole run from the first e-mail on";
    tickStatus();
    EXPECT_EQ(progress.labelTop(), "Sending email 1 of 3");

    // D-4 is newer than C-3, so the next status tick adds it: 4 e-mails and 6000 + 4000 = 10000
    // bytes.
    queueEmail("D-4", {4000}, t0.addSecs(10));
    tickStatus();
    EXPECT_EQ(progress.labelTop(), "Sending email 1 of 4");
    EXPECT_EQ(progress.barMaximum(), 10000);
    tickStatus();
    EXPECT_EQ(progress.totalEmails(), 4);
    EXPECT_EQ(progress.barMaximum(), 10000);

    // Created no later than the newest one counted: not counted at all.
    queueEmail("E-5", {500}, t0.addSecs(10));
    tickStatus();
    EXPECT_EQ(progress.labelTop(), "Sending email 1 of 4");
    EXPECT_EQ(progress.barMaximum(), 10000);

    // 1073741824 bytes divided by 1048576 is 1024, shown as "1,024 MB data remaining". The status
    // timer stops with the e-mail.
    emit communicator.EmailFinished(1073741824.0, 1);
    EXPECT_EQ(tray().balloonTitle, "Email 1 of 4 is sent");
    EXPECT_EQ(tray().balloonText, "1,024 MB data remaining");
    EXPECT_FALSE(progress.TimerStatusUpdater->isActive());
    // The finished e-mail leaves the queue before the next EmailReady, as it would after a real
    // send.
    queue.RemoveEmail(*a);
    emit communicator.EmailReady("B-2");
    EXPECT_EQ(progress.labelTop(), "Sending email 2 of 4");
    EXPECT_EQ(tray().balloonText, "Sending email 2 of 4");
    EXPECT_EQ(progress.barMaximum(), 10000) << "the second e-mail keeps the run's total";
}

TEST_F(TransferProgressTest, FileRowsShowSizesInTheLocaleAndEachFilesShare)
{
    // 524288 bytes is 0.5 × 1048576, shown as "0.50 MB". 2048 bytes is under half a hundredth of a
    // megabyte, shown as "0.00 MB".
    const EmailPtr email = queueEmail("A-1", {524288, 2048}, t0);
    progress.Initialize(communicator, queue);
    emit communicator.EmailReady("A-1");
    EXPECT_EQ(progress.files(),
              (QList<Row>{{"A-1-1.bin", "0.50 MB", "0%"}, {"A-1-2.bin", "0.00 MB", "0%"}}));

    const QList<EmailAttachmentPtr> files = email->get_attachments();
    emit communicator.StartAttachment(files.at(0));
    // 262144 is half of the first file's 524288 bytes.
    emit communicator.BytesTransferred(262144);
    tickStatus();
    EXPECT_EQ(progress.files().at(0).progress, "50%");
    emit communicator.AttachmentFinished(files.at(0));
    EXPECT_EQ(progress.files().at(0).progress, "100%");

    emit communicator.StartAttachment(files.at(1));
    // The count at the second StartAttachment was 262144, so this file has sent 1024 of its 2048
    // bytes, which is 50%.
    emit communicator.BytesTransferred(262144 + 1024);
    tickStatus();
    EXPECT_EQ(progress.files().at(1).progress, "50%") << "counted from the file's own first bytes";
    emit communicator.AttachmentFinished(files.at(1));
    emit communicator.EmailFinished(0.0, 1);
    EXPECT_EQ(progress.files(),
              (QList<Row>{{"A-1-1.bin", "0.50 MB", "100%"}, {"A-1-2.bin", "0.00 MB", "100%"}}));

    // The new locale shows up once EmailReady rebuilds the rows, so the size reads with a decimal
    // comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    emit communicator.EmailReady("A-1");
    EXPECT_EQ(progress.files().at(0).size, "0,50 MB");
}

TEST_F(TransferProgressTest, CancellingTheSecondOfThreeIgnoresItsLateFinish)
{
    queueEmail("A-1", {100}, t0);
    queueEmail("B-2", {100}, t0.addSecs(1));
    queueEmail("C-3", {100}, t0.addSecs(2));
    progress.Initialize(communicator, queue);
    // Cancel stays disabled until the control is actually sending.
    EXPECT_FALSE(progress.cancelEnabled()) << "nothing is being sent yet";
    startSending();
    emit communicator.EmailReady("A-1");
    emit communicator.EmailFinished(0.0, 1); // the control moves on to B-2
    emit communicator.EmailReady("B-2");
    EXPECT_TRUE(progress.cancelEnabled());

    // B-2 is the second e-mail of the run, hence "E-mail 2". Only its queue file goes, and the
    // socket is dropped.
    progress.CancelTransferOfEmails();
    EXPECT_EQ(tray().balloonTitle, "E-mail is cancelled");
    EXPECT_EQ(tray().balloonText, "E-mail 2 is cancelled.");
    EXPECT_FALSE(QFileInfo::exists(queueFile("B-2")));
    EXPECT_TRUE(QFileInfo::exists(queueFile("C-3")));
    EXPECT_FALSE(socket.connected);
    EXPECT_FALSE(progress.cancelEnabled());
    EXPECT_FALSE(progress.TimerStatusUpdater->isActive());
    EXPECT_FALSE(progress.TimerTransferSpeedMeter->isActive());
    EXPECT_TRUE(progress.isIdle());
    EXPECT_EQ(progress.caption(), " Porvalo");
    // C-3 still waits in the queue, so the progress window is not hidden.
    EXPECT_FALSE(windows.shown.contains("progress hidden")) << "C-3 still waits";

    // This EmailFinished arrives after the cancel. It neither shows "is sent" nor counts toward
    // `emailsSent`.
    emit communicator.EmailFinished(0.0, 1);
    EXPECT_EQ(tray().balloonText, "E-mail 2 is cancelled.") << "no 'is sent' for the cancelled e-mail";
    EXPECT_EQ(progress.emailsSent(), 0);
    EXPECT_TRUE(QFileInfo::exists(queueFile("C-3")));

    // The next run's only e-mail, cancelled too: nothing is left to show.
    progress.Initialize(communicator, queue);
    // A fresh Initialize starts a new run, so C-3 is now e-mail 1 of 1.
    startSending();
    emit communicator.EmailReady("C-3");
    EXPECT_TRUE(progress.TimerTransferSpeedMeter->isActive()) << "the meter runs again with the next e-mail";
    // With nothing left in the queue, cancelling also hides the progress window.
    progress.CancelTransferOfEmails();
    EXPECT_EQ(tray().balloonText, "E-mail 1 is cancelled.");
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
    EXPECT_TRUE(windows.shown.contains("progress hidden"));
}

TEST_F(TransferProgressTest, LoginFailureOpensTheSettingsWindowOnce)
{
    queueEmail("A-1", {100}, t0);
    progress.Initialize(communicator, queue);
    // CheckMailQueue is called without any socket replies, so the run never gets past connecting
    // when the errors arrive.
    form.transfer().CheckMailQueue();
    const QString error = "Login information not correct. We are disconnected from server.";
    emit communicator.ErrorOccured(error);
    emit communicator.ErrorOccured(error);
    // The same login error twice opens the settings window only once.
    EXPECT_EQ(windows.shown.count("settings"), 1);
    EXPECT_EQ(tray().balloonTitle, "There is a problem");
    EXPECT_EQ(tray().balloonText, error);
    // After the error, the control is set to reconnect.
    EXPECT_TRUE(form.transfer().isReconnectArmed());
    emit communicator.ErrorOccured("login information not correct.");
    EXPECT_EQ(windows.shown.count("settings"), 1) << "the text is compared case-sensitively";
}

// The window itself.

TEST_F(TransferProgressTest, WindowRendersARunAndCancelsFromItsButton)
{
    // The total is above what a 32-bit int holds. The bar must therefore scale to kBarSteps
    // instead of taking bytes.
    const qint64 gigabyte = 1024LL * 1024 * 1024;
    const qint64 total = 3 * gigabyte + 524288;
    const EmailPtr email = queueEmail("A-1", {3 * gigabyte, 524288}, t0);
    progress.Initialize(communicator, queue);
    startSending();
    frmProgress window(progress, settings);
    window.show();
    emit communicator.EmailReady("A-1");
    emit communicator.StartAttachment(email->get_attachments().at(0));
    tickSpeed();
    emit communicator.BytesTransferred(total / 2);
    now = now.addSecs(1);
    // The first tick sampled 0 at t0. One second later, the count is total / 2, so the speed is
    // (total / 2 + 0) / 2 = 805437440 bytes a second. Divided by 1024, that is 786560, shown as
    // "786,560.0 kB/sec".
    tickSpeed();
    tickStatus();
    // Opening the details shows the file list that the row checks read.
    window.cmdDetails->click();

    EXPECT_EQ(window.windowTitle(), " 50% done");
    EXPECT_EQ(window.labelTop->text(), "Sending email 1 of 1");
    EXPECT_EQ(window.labelTimeRemaining->text(), progress.labelTimeRemaining());
    EXPECT_EQ(window.labelTransferSpeed->text(), "786,560.0 kB/sec");
    EXPECT_EQ(window.ProgressBarTotal->value(), frmProgress::kBarSteps / 2) << "sizes beyond 32 bits";
    ASSERT_EQ(window.ListFiles->topLevelItemCount(), 2);
    // The first file is 3 × 1024 MB, shown as "3,072.00 MB".
    EXPECT_EQ(window.ListFiles->topLevelItem(0)->text(1), "3,072.00 MB");
    EXPECT_EQ(window.ListFiles->topLevelItem(0)->text(2), "50%");
    EXPECT_EQ(window.ListFiles->topLevelItem(1)->text(2), "0%");
    EXPECT_TRUE(window.cmdCancel->isEnabled());
    // PORVALO_SCREENSHOT_DIR keeps the picture for a person to look at.
    const QString folder = qEnvironmentVariable("PORVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/progress.png")));
    }

    // The cancel button removes the run's only e-mail and resets every figure the window shows.
    window.cmdCancel->click();
    EXPECT_EQ(queue.getNumberOfEmails(), 0);
    EXPECT_EQ(window.windowTitle(), " Porvalo");
    EXPECT_EQ(window.labelTimeRemaining->text(), "-");
    EXPECT_EQ(window.ProgressBarTotal->value(), 0);
    EXPECT_EQ(window.ListFiles->topLevelItemCount(), 0);
    EXPECT_FALSE(window.cmdCancel->isEnabled());
}

TEST_F(TransferProgressTest, DetailsToggleMovesTheLowerControlsByTheListsHeight)
{
    // No run has started. The window alone is enough to test its layout.
    frmProgress window(progress, settings);
    window.show();
    EXPECT_FALSE(window.detailsShown()) << "opens collapsed";
    EXPECT_EQ(window.cmdDetails->text(), "Display details");
    const int height = window.height();
    const int okTop = window.cmdOk->mapTo(&window, QPoint()).y();
    const int checkTop = window.checkDisplayProgressPopup->mapTo(&window, QPoint()).y();
    // Every control below the list moves by the list's height of 3650 twips, and the window grows
    // by the same amount.
    const int step = WindowCommon::TwipsToPixels(3650);

    window.cmdDetails->click();
    EXPECT_TRUE(window.ListFiles->isVisible());
    EXPECT_EQ(window.cmdDetails->text(), "Hide details");
    EXPECT_EQ(window.height(), height + step);
    EXPECT_EQ(window.cmdOk->mapTo(&window, QPoint()).y(), okTop + step);
    EXPECT_EQ(window.checkDisplayProgressPopup->mapTo(&window, QPoint()).y(), checkTop + step);
    EXPECT_LE(window.ListFiles->geometry().bottom(), window.checkDisplayProgressPopup->geometry().top())
        << "the list opens above the check box";

    window.cmdDetails->click();
    EXPECT_FALSE(window.ListFiles->isVisible());
    EXPECT_EQ(window.cmdDetails->text(), "Display details");
    EXPECT_EQ(window.height(), height);
    EXPECT_EQ(window.cmdOk->mapTo(&window, QPoint()).y(), okTop);
}

TEST_F(TransferProgressTest, ClosingOnlyHidesAndTheBoxIsSavedAtOnce)
{
    ScriptedMessageBoxes kestrunBoxes;
    KestrunWindows kestrun(settings, env.log(), kestrunBoxes);
    kestrun.setMainForm(&form);
    queueEmail("A-1", {100}, t0);
    progress.Initialize(communicator, queue);
    startSending();
    kestrun.showProgress();
    frmProgress &window = kestrun.progressWindow();
    ASSERT_TRUE(kestrun.progressVisible());
    // Without a maximize button and with equal minimum and maximum sizes, the window cannot be
    // resized.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "no sizing";
    EXPECT_TRUE(window.cmdCancel->isEnabled());

    // close() returns false because the close is refused. The window only hides, and the upload
    // goes on.
    EXPECT_FALSE(window.close()) << "the window stays alive";
    EXPECT_FALSE(kestrun.progressVisible());
    EXPECT_TRUE(progress.cancelEnabled()) << "closing the window does not stop the upload";

    kestrun.showProgress();
    EXPECT_EQ(&kestrun.progressWindow(), &window) << "one window for the agent's life";
    window.cmdOk->click();
    EXPECT_FALSE(kestrun.progressVisible());

    // The box is clicked twice to cover both values. Each time, a fresh AppSettings read from
    // storage must already hold the new value, without pressing OK.
    for (int click = 0; click < 2; ++click) {
        const bool ticked = !window.checkDisplayProgressPopup->isChecked();
        window.checkDisplayProgressPopup->click();
        AppSettings stored(env.log());
        stored.RefreshSettings();
        EXPECT_EQ(stored.getDisplayProgressPopup(), ticked);
        EXPECT_EQ(window.checkDisplayProgressPopup->isChecked(), ticked);
    }
}
