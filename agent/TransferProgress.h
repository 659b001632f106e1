#pragma once

#include "Email.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class AgentWindows;
class AppSettings;
class EmailQueue;
class NotifyIcon;
class QTimer;
class ServerCommunicator;
class TransferControl;

// What the progress window knows and does during a run, without the window:
// the run's e-mail count, the bytes of the whole run and the time left, the
// speed, the files of the e-mail being sent and the balloons on the tray
// icon. Whether an e-mail is being sent, and cancelling it, belong to the
// transfer control; this asks it and is told. The window only renders this
// state; it listens to changed().
class TransferProgress : public QObject
{
    Q_OBJECT
public:
    // One row of the file list: name, size ("0.50 MB") and progress ("42%").
    struct FileRow {
        QString name;
        QString size;
        QString progress;
        bool operator==(const FileRow &other) const
        {
            return name == other.name && size == other.size && progress == other.progress;
        }
    };

    static constexpr int kSpeedMeterMs = 1000;
    static constexpr int kStatusUpdaterMs = 750;
    static constexpr int kBalloonRemoverMs = 2000;

    TransferProgress(TransferControl &control, NotifyIcon &tray, AppSettings &settings, AgentWindows &windows,
                     QObject *parent = nullptr);

    // Called by the main form before each run, before it connects.
    void Initialize(ServerCommunicator &objCommunicator, EmailQueue &objMailQueue);
    // Asks the transfer control to cancel the e-mail being sent.
    void CancelTransferOfEmails();

    qint32 totalEmails() const { return m_lngTotalEmails; }
    qint32 emailsSent() const { return m_lngEmailsSent; }

    // Enabled exactly while an e-mail is being sent.
    bool cancelEnabled() const;
    bool detailsEnabled() const { return m_detailsEnabled; }

    // The "show this window" box: ticked from the settings at each run, and
    // saved at once when the user changes it.
    bool displayProgressPopup() const { return m_displayProgressPopup; }
    void setDisplayProgressPopup(bool ticked);

    // What the window shows.
    QString caption() const { return m_caption; }
    QString labelTop() const { return m_labelTop; }
    QString labelTimeRemaining() const { return m_labelTimeRemaining; }
    QString labelTransferSpeed() const { return m_labelTransferSpeed; }
    QList<FileRow> files() const { return m_files; }
    // The bar in bytes. A maximum of exactly 1 means idle: the next e-mail
    // to start is the first of a run and sets the real total.
    qint64 barMinimum() const { return m_barMinimum; }
    qint64 barMaximum() const { return m_barMaximum; }
    qint64 barValue() const { return m_barValue; }
    bool isIdle() const { return m_barMaximum == 1; }

    // Bytes per second as the speed meter last computed it.
    qint64 transferSpeed() const { return m_lngTransferSpeed; }
    // Tests set the clock the speed meter samples with.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // "h:mm:ss" for a number of seconds; hours are not padded.
    static QString timeText(qint64 seconds);

    QTimer *TimerTransferSpeedMeter;
    QTimer *TimerStatusUpdater;
    QTimer *TimerBalloonRemover;

signals:
    void changed();
    // For the outbox window, which connects when it exists (nothing else
    // listens): the caption of its "sending status" header button while an
    // e-mail is being sent, to be applied only while it is visible...
    void outboxSendingStatus(const QString &caption);
    // ...and a refresh of its list after each e-mail sent.
    void outboxNeedsUpdate();

private:
    void ResetProgress();
    void UpdateStatus();
    void UpdateFileProgress();
    void UpdateEmailCounter();

    void Communicator_EmailReady();
    void Communicator_StartAttachment(const EmailAttachmentPtr &objAttachment);
    void Communicator_BytesTransferred(qint64 lngTotalBytes);
    void Communicator_AttachmentFinished();
    void Communicator_EmailFinished(double lngBytesRemainingToSend);
    void Communicator_ErrorOccured(const QString &strError);
    void Communicator_DisconnectedFromServer();
    void Control_EmailCancelled();
    void TimerStatusUpdater_Timer();
    void TimerTransferSpeedMeter_Timer();

    QString emailCounterText() const;
    void setFileProgress(qint32 index, const QString &text);
    void hideWhenQueueIsEmpty();

    TransferControl &m_control;
    NotifyIcon &m_tray;
    AppSettings &m_settings;
    AgentWindows &m_windows;
    ServerCommunicator *Communicator = nullptr;
    EmailQueue *m_objMailQueue = nullptr;
    std::function<QDateTime()> m_clock;

    qint64 m_dblBytesAtLastTick = 0;
    qint64 m_dblBytesTransferred = 0;
    qint64 m_lngTransferSpeed = 0;
    qint64 m_lngSampledSpeed = 0;
    qint32 m_lngTotalEmails = 0;
    qint32 m_lngEmailsSent = 0;
    qint32 m_lngCurrentFile = 0;
    qint64 m_dblAttachmentBytes = 0;
    qint64 m_dblAttachmentSize = 0;
    bool m_bolFirstBytesOfAttachment = false;
    QDateTime m_dtNewestEmail;
    QDateTime m_dtLastSpeedSample; // invalid until the first sample

    bool m_detailsEnabled = true;
    bool m_displayProgressPopup = false;
    QString m_caption;
    QString m_labelTop;
    QString m_labelTimeRemaining;
    QString m_labelTransferSpeed;
    QList<FileRow> m_files;
    qint64 m_barMinimum = 0;
    qint64 m_barMaximum = 1;
    qint64 m_barValue = 0;
};
