/*
 * Keeps the state the progress window renders during a send run, and drives it from the server
 * communicator's signals, the transfer control's cancel and phase signals, and three timers.
 * Initialize binds a communicator and a queue and resets the counters. EmailReady opens each
 * e-mail and sets the byte total when the bar is idle; StartAttachment and BytesTransferred feed
 * the byte counters; EmailFinished, a cancel or a disconnect closes the e-mail. The one-second
 * speed meter and the 750 ms status timer turn those counters into labels, the caption, the bar
 * value and the tray tooltip. Every visible change ends in changed(), which the window listens to.
 */
#include "TransferProgress.h"

#include "AgentWindows.h"
#include "AppError.h"
#include "AppSettings.h"
#include "EmailQueue.h"
#include "NotifyIcon.h"
#include "ServerCommunicator.h"
#include "TransferControl.h"

#include <QLocale>
#include <QTimer>

#include <cmath>

namespace {

const QString kIdleCaption = QStringLiteral(" Porvalo");
const QString kNoValue = QStringLiteral("-");

// Whole units of `bytes` (no decimals, halves away from zero), grouped the
// way the user's locale groups digits.
QString wholeUnits(double bytes, double unit)
{
    // llround rounds halves away from zero, so 1536 bytes at unit 1024 is 1.5 and shows as 2; the
    // integer is then formatted with the locale's digit grouping.
    return QLocale().toString(static_cast<qint64>(std::llround(bytes / unit)));
}

// Halves go to the even neighbour, so that a steady stream of odd byte counts
// does not drift the average upwards.
qint64 halfToEven(qint64 twice)
{
    // Takes twice a value and returns that value rounded half to even: 3 gives 1.5 → 2, 5 gives
    // 2.5 → 2, and 3001 gives 1500. Division truncates toward zero, so for a negative input the
    // remainder is -1, and -3 gives -2.
    const qint64 half = twice / 2;
    const qint64 remainder = twice % 2;
    if (remainder == 0 || half % 2 == 0)
        return half;
    return half + remainder;
}

} // namespace

TransferProgress::TransferProgress(TransferControl &control, NotifyIcon &tray, AppSettings &settings,
                                   AgentWindows &windows, QObject *parent)
    : QObject(parent)
    , TimerTransferSpeedMeter(new QTimer(this))
    , TimerStatusUpdater(new QTimer(this))
    , TimerBalloonRemover(new QTimer(this))
    , m_control(control)
    , m_tray(tray)
    , m_settings(settings)
    , m_windows(windows)
    , m_clock(&QDateTime::currentDateTimeUtc)
    , m_caption(kIdleCaption)
    , m_labelTop(kNoValue)
    , m_labelTimeRemaining(kNoValue)
    , m_labelTransferSpeed(kNoValue)
{
    TimerTransferSpeedMeter->setInterval(kSpeedMeterMs);
    TimerStatusUpdater->setInterval(kStatusUpdaterMs);
    TimerBalloonRemover->setInterval(kBalloonRemoverMs);
    connect(TimerTransferSpeedMeter, &QTimer::timeout, this, &TransferProgress::TimerTransferSpeedMeter_Timer);
    connect(TimerStatusUpdater, &QTimer::timeout, this, &TransferProgress::TimerStatusUpdater_Timer);
    // A balloon lasts one remover interval: each start restarts the two seconds, and the first
    // timeout removes the balloon and stops the timer.
    connect(TimerBalloonRemover, &QTimer::timeout, this, [this] {
        m_tray.removeBalloon();
        TimerBalloonRemover->stop();
    });
    connect(&m_control, &TransferControl::emailCancelled, this, &TransferProgress::Control_EmailCancelled);
    // The cancel button follows the phase, whoever changes it.
    connect(&m_control, &TransferControl::phaseChanged, this, &TransferProgress::changed);
    // The meter runs for the life of the agent, so that a speed is at hand
    // (and decays) whenever a run starts.
    TimerTransferSpeedMeter->start();
}

void TransferProgress::Initialize(ServerCommunicator &objCommunicator, EmailQueue &objMailQueue)
{
    // Connections are made only when a different communicator is handed in, because reconnecting
    // the same one on every run would add duplicate connections and run each handler once per
    // duplicate.
    if (Communicator != &objCommunicator) {
        if (Communicator)
            disconnect(Communicator, nullptr, this, nullptr);
        Communicator = &objCommunicator;
        connect(Communicator, &ServerCommunicator::EmailReady, this, &TransferProgress::Communicator_EmailReady);
        connect(Communicator, &ServerCommunicator::StartAttachment, this, &TransferProgress::Communicator_StartAttachment);
        connect(Communicator, &ServerCommunicator::BytesTransferred, this,
                &TransferProgress::Communicator_BytesTransferred);
        connect(Communicator, &ServerCommunicator::AttachmentFinished, this,
                &TransferProgress::Communicator_AttachmentFinished);
        connect(Communicator, &ServerCommunicator::EmailFinished, this, &TransferProgress::Communicator_EmailFinished);
        connect(Communicator, &ServerCommunicator::ErrorOccured, this, &TransferProgress::Communicator_ErrorOccured);
        connect(Communicator, &ServerCommunicator::DisconnectedFromServer, this,
                &TransferProgress::Communicator_DisconnectedFromServer);
    }
    m_objMailQueue = &objMailQueue;
    // Must follow the queue assignment, because ResetProgress reads the run's e-mail total from
    // m_objMailQueue.
    ResetProgress();
    try {
        // The newest creation time already in the queue marks which e-mails count as queued during
        // the run; when MostRecentEmail throws, the date stays invalid.
        m_dtNewestEmail = objMailQueue.MostRecentEmail()->CreationDateTime();
    } catch (const AppError &) {
        m_dtNewestEmail = QDateTime();
    }
    m_displayProgressPopup = m_settings.getDisplayProgressPopup();
    emit changed();
}

bool TransferProgress::cancelEnabled() const
{
    return m_control.isSendingEmail();
}

void TransferProgress::setDisplayProgressPopup(bool ticked)
{
    m_displayProgressPopup = ticked;
    m_settings.setDisplayProgressPopup(ticked);
    // A failed save is swallowed, and the tick stays both in memory and in the settings object.
    try {
        m_settings.SaveSettings();
    } catch (const AppError &) {
        // Kept for this session; the next save of the settings writes it.
    }
    emit changed();
}

void TransferProgress::ResetProgress()
{
    try {
        // Without a queue, or when counting throws, the run starts at zero e-mails.
        m_lngTotalEmails = m_objMailQueue ? m_objMailQueue->getNumberOfEmails() : 0;
    } catch (const AppError &) {
        m_lngTotalEmails = 0;
    }
    m_lngEmailsSent = 0;
    m_dblBytesTransferred = 0;
    m_barMinimum = 0;
    // A maximum of 1 puts the bar back to idle, so the next EmailReady takes the queue's size as
    // the new total.
    m_barMaximum = 1;
    m_barValue = 0;
    m_caption = kIdleCaption;
    m_labelTop = QStringLiteral(" ");
    m_labelTimeRemaining = kNoValue;
    m_labelTransferSpeed = kNoValue;
    m_files.clear();
}

QString TransferProgress::emailCounterText() const
{
    // Counts from one: with 0 sent of 3 it reads "Sending email 1 of 3".
    return QStringLiteral("Sending email %1 of %2").arg(m_lngEmailsSent + 1).arg(m_lngTotalEmails);
}

void TransferProgress::UpdateEmailCounter()
{
    m_labelTop = emailCounterText();
}

QString TransferProgress::timeText(qint64 seconds)
{
    // 3725 seconds is 1 hour with 125 seconds left over, shown as "1:02:05"; minutes and seconds
    // are zero-padded to two digits.
    const qint64 hours = seconds / 3600;
    const qint64 rest = seconds % 3600;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(rest / 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

void TransferProgress::UpdateStatus()
{
    qint64 seconds = 0;
    // Without a positive speed the time left shows 0:00:00. For example, a total of 1,048,576
    // bytes with 524,288 sent at 1024 B/s gives 512 s, which shows as "0:08:32" beside "512 kB of
    // 1,024 kB".
    if (m_lngTransferSpeed > 0) {
        seconds = std::llround(static_cast<double>(m_barMaximum - m_dblBytesTransferred) /
                               static_cast<double>(m_lngTransferSpeed));
        // More bytes than the run's total (a file grew while it was sent):
        // nothing is left to wait for.
        if (seconds < 0)
            seconds = 0;
    }
    const QString timeLeft = timeText(seconds);
    m_labelTimeRemaining = timeLeft + QStringLiteral(" (") + wholeUnits(m_dblBytesTransferred, 1024) +
                           QStringLiteral(" kB of ") + wholeUnits(m_barMaximum, 1024) +
                           QStringLiteral(" kB transferred)");

    // When more bytes have passed than the total, the bar value stays where it was, so it never
    // goes past the maximum.
    if (m_barMaximum >= m_dblBytesTransferred)
        m_barValue = m_dblBytesTransferred;

    // A negative speed comes from a tick after ResetProgress zeroed the byte count while the last
    // tick's count was still high; it is shown as zero.
    if (m_lngTransferSpeed < 0)
        m_labelTransferSpeed = QStringLiteral("0.0 kB/sec");
    else
        m_labelTransferSpeed =
            QLocale().toString(static_cast<double>(m_lngTransferSpeed) / 1024.0, 'f', 1) + QStringLiteral(" kB/sec");

    // An empty run has no percentage; the caption keeps what it showed.
    if (m_barMaximum <= 0)
        return;
    // 524,288 of 1,048,576 bytes gives 50, so the caption reads " 50% done"; the tooltip and the
    // outbox header get the same figure.
    const qint64 percent =
        std::llround(static_cast<double>(m_dblBytesTransferred) / static_cast<double>(m_barMaximum) * 100.0);
    m_caption = QStringLiteral(" %1% done").arg(percent);
    m_tray.setTooltip(QStringLiteral("Timeleft: ") + timeLeft + QStringLiteral(", ") + m_caption);
    emit outboxSendingStatus(QStringLiteral("Sending status %1%").arg(percent));
}

void TransferProgress::setFileProgress(qint32 index, const QString &text)
{
    // Indexes outside the file list are ignored, as happens once the last attachment has finished
    // and the index has moved one past the end.
    if (index >= 0 && index < m_files.size())
        m_files[index].progress = text;
}

void TransferProgress::UpdateFileProgress()
{
    // Nothing is written before an attachment's first bytes or for an attachment of size 0, which
    // also keeps the division off zero.
    if (m_dblAttachmentBytes <= 0 || m_dblAttachmentSize <= 0)
        return;
    const qint64 percent =
        std::llround(static_cast<double>(m_dblAttachmentBytes) / static_cast<double>(m_dblAttachmentSize) * 100.0);
    setFileProgress(m_lngCurrentFile, QStringLiteral("%1%").arg(percent));
}

void TransferProgress::Communicator_EmailReady()
{
    // Only the first e-mail of a run sets the bar total, from the whole queue's Size(); later
    // e-mails of the same run keep it, and TimerStatusUpdater_Timer adds any e-mails queued
    // meanwhile.
    if (isIdle()) {
        m_barMinimum = 0;
        try {
            m_barMaximum = m_objMailQueue ? m_objMailQueue->Size() : 0;
        } catch (const AppError &) {
        }
    }
    UpdateEmailCounter();

    m_files.clear();
    m_lngCurrentFile = 0;
    try {
        // The file list comes from the queue's first e-mail. Null attachments are skipped, and a
        // thrown AppError leaves the list as far as it got.
        const EmailPtr email = m_objMailQueue ? m_objMailQueue->getEmails().first() : EmailPtr();
        if (email) {
            for (const EmailAttachmentPtr &attachment : email->get_attachments()) {
                if (!attachment)
                    continue;
                // Sizes in bytes are shown as megabytes with two decimals: 524,288 bytes becomes
                // "0.50 MB".
                const double megabytes = static_cast<double>(attachment->get_Size()) / 1048576.0;
                m_files.append({attachment->get_Filename(), QLocale().toString(megabytes, 'f', 2) + QStringLiteral(" MB"),
                                QStringLiteral("0%")});
            }
        }
    } catch (const AppError &) {
    }

    m_tray.showBalloon(emailCounterText(), QStringLiteral("Sending email"), NotifyIcon::Information);
    TimerBalloonRemover->start();

    // Clears the previous e-mail's attachment count so it does not show against this e-mail's
    // first file.
    m_dblAttachmentBytes = 0;
    TimerStatusUpdater->start();
    // Restarted here because a cancel stops the speed meter.
    TimerTransferSpeedMeter->start();
    m_detailsEnabled = true;
    emit changed();
}

void TransferProgress::Communicator_StartAttachment(const EmailAttachmentPtr &objAttachment)
{
    m_dblAttachmentBytes = 0;
    // Without an attachment the size is 0, so UpdateFileProgress writes nothing for it.
    m_dblAttachmentSize = objAttachment ? objAttachment->get_Size() : 0;
    m_bolFirstBytesOfAttachment = true;
}

void TransferProgress::Communicator_BytesTransferred(qint64 lngTotalBytes)
{
    // lngTotalBytes is the run's running total, so the difference from the last report is what
    // arrived since then: totals of 1000 and then 1500 add 500 to the attachment.
    const qint64 delta = lngTotalBytes - m_dblBytesTransferred;
    // The first report for an attachment replaces the attachment count instead of adding to it.
    if (m_bolFirstBytesOfAttachment) {
        m_bolFirstBytesOfAttachment = false;
        m_dblAttachmentBytes = delta;
    } else {
        m_dblAttachmentBytes += delta;
    }
    m_dblBytesTransferred = lngTotalBytes;
}

void TransferProgress::Communicator_AttachmentFinished()
{
    // Marks the finished file complete and moves to the next row; the new row's byte count starts
    // at zero.
    setFileProgress(m_lngCurrentFile, QStringLiteral("100%"));
    ++m_lngCurrentFile;
    m_dblAttachmentBytes = 0;
    emit changed();
}

void TransferProgress::Communicator_EmailFinished(double lngBytesRemainingToSend)
{
    // The control handles the finish first and has moved on to the next
    // e-mail (or ended the run); a cancelled e-mail's late finish finds it idle.
    if (m_control.phase() != TransferControl::Phase::SendingEmail
        && m_control.phase() != TransferControl::Phase::LoggedIn)
        return;
    // Counts the current attachment as fully sent, so UpdateFileProgress writes 100% if the index
    // still points at a row.
    m_dblAttachmentBytes = m_dblAttachmentSize;
    UpdateStatus();
    UpdateFileProgress();

    // The balloon numbers the e-mail before the sent count moves on. Remaining bytes show as whole
    // megabytes: 3,145,728 becomes "3 MB data remaining".
    m_tray.showBalloon(wholeUnits(lngBytesRemainingToSend, 1048576) + QStringLiteral(" MB data remaining"),
                       QStringLiteral("Email %1 of %2 is sent").arg(m_lngEmailsSent + 1).arg(m_lngTotalEmails),
                       NotifyIcon::Information);
    TimerBalloonRemover->start();

    ++m_lngEmailsSent;
    m_lngCurrentFile = 0;
    // The status timer stops between e-mails, and the next EmailReady restarts it.
    TimerStatusUpdater->stop();
    emit changed();

    // The progress window hides only once the queue is empty, while the outbox refreshes after
    // every e-mail sent.
    hideWhenQueueIsEmpty();
    emit outboxNeedsUpdate();
}

void TransferProgress::Communicator_ErrorOccured(const QString &strError)
{
    m_tray.showBalloon(strError, QStringLiteral("There is a problem"), NotifyIcon::Error);
    // Only an error containing this exact text opens the settings, and only when they are not
    // already shown.
    if (strError.contains(QLatin1String("Login information not correct.")) && !m_windows.settingsVisible())
        m_windows.showSettings();
    TimerBalloonRemover->start();
}

void TransferProgress::Communicator_DisconnectedFromServer()
{
    // Restarts the remover so that the balloon on screen goes after one interval.
    TimerBalloonRemover->start();
    // The run is over: no status refresh may paint a percentage over the
    // idle caption until the next e-mail starts.
    TimerStatusUpdater->stop();
    ResetProgress();
    emit changed();
}

void TransferProgress::TimerStatusUpdater_Timer()
{
    if (m_objMailQueue) {
        try {
            const int queued = m_objMailQueue->getNumberOfEmails();
            // More e-mails than the run knows about means some were queued during it: a total of 3
            // with one sent and three still queued gives 4 > 3.
            if (queued + m_lngEmailsSent > m_lngTotalEmails) {
                // Queued during the run: each counts once, by its creation
                // time against the newest one already counted.
                for (const EmailPtr &email : m_objMailQueue->getEmails()) {
                    if (email && email->CreationDateTime() > m_dtNewestEmail) {
                        m_barMaximum += email->Size();
                        ++m_lngTotalEmails;
                    }
                }
                UpdateEmailCounter();
                // Moves the mark forward so the same e-mails are not counted again on the next
                // tick.
                m_dtNewestEmail = m_objMailQueue->MostRecentEmail()->CreationDateTime();
            }
        } catch (const AppError &) {
        }
    }
    // Runs on every tick, whether or not new e-mails were found.
    UpdateStatus();
    UpdateFileProgress();
    emit changed();
}

void TransferProgress::TimerTransferSpeedMeter_Timer()
{
    // The speed is the average of the bytes since the last one-second tick and the last sampled
    // speed, rounded half to even: 3001 new bytes with a sample of 0 give 1500. With no new bytes
    // it falls to half the sample, and each later sample halves it again.
    m_lngTransferSpeed = halfToEven((m_dblBytesTransferred - m_dblBytesAtLastTick) + m_lngSampledSpeed);
    m_dblBytesAtLastTick = m_dblBytesTransferred;
    // Whole seconds crossed, as a wall clock counts them, not elapsed time.
    const QDateTime now = m_clock();
    // A sample is taken on the first tick and afterwards when more than one whole second lies
    // between the two timestamps, so with one-second ticks it usually moves every other tick.
    if (!m_dtLastSpeedSample.isValid() || now.toSecsSinceEpoch() - m_dtLastSpeedSample.toSecsSinceEpoch() > 1) {
        m_dtLastSpeedSample = now;
        m_lngSampledSpeed = m_lngTransferSpeed;
    }
}

void TransferProgress::hideWhenQueueIsEmpty()
{
    try {
        // Without a queue, or when counting throws, the window is left as it is.
        if (m_objMailQueue && m_objMailQueue->getNumberOfEmails() == 0)
            m_windows.hideProgress();
    } catch (const AppError &) {
    }
}

void TransferProgress::CancelTransferOfEmails()
{
    m_control.CancelCurrentEmail();
}

void TransferProgress::Control_EmailCancelled()
{
    // Counted before the reset: the run's counters start over below.
    const qint32 cancelled = m_lngEmailsSent + 1;
    m_lngCurrentFile = 0;
    TimerStatusUpdater->stop();
    // Both timers stop here, and the next EmailReady restarts them.
    TimerTransferSpeedMeter->stop();
    ResetProgress();
    // Removes the current balloon first so that the cancel message replaces it.
    m_tray.removeBalloon();
    m_tray.showBalloon(QStringLiteral("E-mail %1 is cancelled.").arg(cancelled), QStringLiteral("E-mail is cancelled"),
                       NotifyIcon::Information);
    TimerBalloonRemover->start();
    emit changed();
    hideWhenQueueIsEmpty();
}
