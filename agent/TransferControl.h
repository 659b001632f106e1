#pragma once

#include "Email.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class AppSettings;
class ApplicationLog;
class EmailQueue;
class QSocketNotifier;
class QTimer;
class ServerCommunicator;

// The one owner of the agent's transfer state: the main loop that takes the
// queued e-mails one at a time, hands each to the communicator, writes the
// server's progress back into the queue file so that a broken upload resumes,
// and removes each e-mail once the server has it.
//
// It knows the phase of the transfer and is the only one to change it. The
// windows ask it (`phase()`, `isSendingEmail()`) and are told through its
// signals; a cancel is a request to it (`CancelCurrentEmail`). Communicator
// events that do not fit the phase (a late finish of a cancelled e-mail, a
// second disconnect) are ignored here, so no "ignore the next event" flags
// are needed anywhere else. No widget code.
class TransferControl : public QObject
{
    Q_OBJECT
public:
    enum class Phase {
        Idle,                // polling the queue
        Connecting,          // connecting and logging in
        LoggedIn,            // between e-mails on an open connection
        SendingEmail,        // an e-mail is being uploaded; the only phase in which it can be cancelled
        WaitingToReconnect,  // after an error; the reconnect timer is the only way forward
        RefusedForDataLimit, // the server refused the queue's e-mail for the account's data limit
        UpdateOffered,       // a newer version is offered; nothing is sent for a while
    };
    Q_ENUM(Phase)

    static constexpr int kPollMs = 7000;
    static constexpr int kReconnectMs = 20000;
    // After a data-limit refusal the same queue is not tried again before this.
    static constexpr int kDataLimitPauseMs = 15 * 60 * 1000;
    // After an update offer the queue is looked at again after this.
    static constexpr int kUpdatePauseMs = 60 * 60 * 1000;
    // A change in the queue directory is looked at this long after it is
    // reported, so that a burst of files is one look rather than thousands.
    static constexpr int kQueueSettleMs = 100;

    // `updateOffered`: asked before each connection; true when a newer
    // version is offered (the offer itself is the caller's business).
    TransferControl(AppSettings &settings, ApplicationLog &log, EmailQueue &queue, ServerCommunicator &communicator,
                    std::function<bool()> updateOffered, QObject *parent = nullptr);

    // Start-up: polls at once, or holds back when an update was just offered.
    void Start(bool updateOfferedAtStart);
    // Looks at the queue and starts a run when a readable e-mail waits.
    void CheckMailQueue();
    // An earlier attempt failed or was refused: try again now (the user has
    // just corrected the account, say) instead of waiting for the timer.
    void RetryNow();
    // Cancels the e-mail being sent (or the one the server just refused for
    // the data limit): its queue file goes and it is never uploaded. False,
    // and nothing changes, when there is no such e-mail.
    bool CancelCurrentEmail();

    Phase phase() const { return m_phase; }
    bool isSendingEmail() const { return m_phase == Phase::SendingEmail; }
    // The e-mail being sent, or null.
    EmailPtr currentEmail() const { return isSendingEmail() ? objCurrentEmail : EmailPtr(); }
    bool isPolling() const;
    bool isReconnectArmed() const;

    // Interval overrides for tests: PORVALO_POLL_MS and PORVALO_RECONNECT_MS.
    static int intervalFromEnvironment(const char *variable, int defaultMs);

signals:
    void phaseChanged(TransferControl::Phase phase);
    // A run begins: the connection is about to be made.
    void runStarting();
    // The connection failed; the reconnect timer is armed.
    void transferFailed();
    // The reconnect timer fired and a new attempt follows.
    void reconnecting();
    // The server refused an e-mail for the data limit; once per e-mail.
    void dataLimitReached(const QString &emailId);
    void emailCancelled(const QString &emailId);

private:
    void setPhase(Phase phase);
    void SendNextEmail();
    // The queue's next e-mail to send: one that has not failed yet, else the
    // one that failed longest ago, so that one e-mail the server or the
    // connection keeps failing cannot hold up the others.
    EmailPtr nextEmail(const QList<EmailPtr> &emails);
    void noteTrouble();
    void saveProgress();
    void removeFromQueue(const Email &email);
    QString queueSignature();
    bool refusedQueueUnchanged();
    void startPolling();
    void queueDirectoryChanged();
    // Whether a change of the queue is looked at in this phase at once.
    static bool looksAtQueueChanges(Phase phase);

    void objCommunicator_ConnectedToServer(const QString &strAccountGUID);
    void objCommunicator_EmailReady(const QString &strGUID);
    void objCommunicator_StartAttachment(const EmailAttachmentPtr &objAttachment);
    void objCommunicator_EmailFinished(double lngBytesRemainingToSend);
    void objCommunicator_AttachmentFinished();
    void objCommunicator_EmailIsTooLarge();
    void objCommunicator_ErrorOccured(const QString &strError);
    void objCommunicator_DisconnectedFromServer();

    AppSettings &objSettings;
    ApplicationLog &m_log;
    EmailQueue &m_queue;
    ServerCommunicator &objCommunicator;
    std::function<bool()> m_updateOffered;

    QTimer *TimerMailChecker;
    QTimer *TimerReconnector;
    QTimer *TimerUpdatePause;
    // Between a reported change of the queue directory and the look at it.
    QTimer *m_queueChanged;
    QSocketNotifier *m_queueWatch = nullptr;
    // The queue changed while a run was under way: looked at once it ends,
    // for an e-mail queued after the run's last look.
    bool m_queueChangedMeanwhile = false;

    Phase m_phase = Phase::Idle;
    EmailPtr objCurrentEmail;
    qint32 lngAttachmentCounter = 0;

    // The data-limit refusal: what the queue looked like, since when, and the
    // e-mail the notice was shown for.
    QString m_refusedSignature;
    QElapsedTimer m_refusedSince;
    QString m_noticeShownFor;

    // IDs of e-mails whose last attempt failed, the longest ago first.
    QStringList m_troubled;
};
