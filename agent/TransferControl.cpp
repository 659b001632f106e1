#include "TransferControl.h"

#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "ServerCommunicator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

int TransferControl::intervalFromEnvironment(const char *variable, int defaultMs)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value > 0 ? value : defaultMs;
}

TransferControl::TransferControl(AppSettings &settings, ApplicationLog &log, EmailQueue &queue,
                                 ServerCommunicator &communicator, std::function<bool()> updateOffered,
                                 QObject *parent)
    : QObject(parent)
    , objSettings(settings)
    , m_log(log)
    , m_queue(queue)
    , objCommunicator(communicator)
    , m_updateOffered(std::move(updateOffered))
    , TimerMailChecker(new QTimer(this))
    , TimerReconnector(new QTimer(this))
    , TimerUpdatePause(new QTimer(this))
    , m_queueChanged(new QTimer(this))
{
    TimerMailChecker->setInterval(intervalFromEnvironment("PORVALO_POLL_MS", kPollMs));
    TimerReconnector->setInterval(intervalFromEnvironment("PORVALO_RECONNECT_MS", kReconnectMs));
    TimerReconnector->setSingleShot(true);
    TimerUpdatePause->setInterval(kUpdatePauseMs);
    TimerUpdatePause->setSingleShot(true);
    connect(TimerMailChecker, &QTimer::timeout, this, &TransferControl::CheckMailQueue);
    connect(TimerReconnector, &QTimer::timeout, this, [this] {
        emit reconnecting();
        CheckMailQueue();
    });
    connect(TimerUpdatePause, &QTimer::timeout, this, &TransferControl::CheckMailQueue);

    // An e-mail queued while the agent is idle goes at once instead of at the
    // next poll, which stays for file systems that report no changes.
    m_queueChanged->setInterval(kQueueSettleMs);
    m_queueChanged->setSingleShot(true);
    connect(m_queueChanged, &QTimer::timeout, this, [this] {
        if (looksAtQueueChanges(m_phase))
            CheckMailQueue();
    });
    if (m_queue.changeDescriptor() >= 0) {
        m_queueWatch = new QSocketNotifier(m_queue.changeDescriptor(), QSocketNotifier::Read, this);
        connect(m_queueWatch, &QSocketNotifier::activated, this, &TransferControl::queueDirectoryChanged);
    }

    connect(&objCommunicator, &ServerCommunicator::ConnectedToServer, this,
            &TransferControl::objCommunicator_ConnectedToServer);
    connect(&objCommunicator, &ServerCommunicator::EmailReady, this, &TransferControl::objCommunicator_EmailReady);
    connect(&objCommunicator, &ServerCommunicator::StartAttachment, this,
            &TransferControl::objCommunicator_StartAttachment);
    connect(&objCommunicator, &ServerCommunicator::EmailFinished, this,
            &TransferControl::objCommunicator_EmailFinished);
    connect(&objCommunicator, &ServerCommunicator::AttachmentFinished, this,
            &TransferControl::objCommunicator_AttachmentFinished);
    connect(&objCommunicator, &ServerCommunicator::EmailIsTooLarge, this,
            &TransferControl::objCommunicator_EmailIsTooLarge);
    connect(&objCommunicator, &ServerCommunicator::ErrorOccured, this,
            &TransferControl::objCommunicator_ErrorOccured);
    connect(&objCommunicator, &ServerCommunicator::DisconnectedFromServer, this,
            &TransferControl::objCommunicator_DisconnectedFromServer);
}

bool TransferControl::looksAtQueueChanges(Phase phase)
{
    return phase == Phase::Idle || phase == Phase::RefusedForDataLimit;
}

void TransferControl::queueDirectoryChanged()
{
    // Taken in now, or the descriptor stays readable; the queue looks at the
    // changed files when it is next asked.
    m_queue.collectChanges();
    if (!looksAtQueueChanges(m_phase))
        m_queueChangedMeanwhile = true;
    else if (!m_queueChanged->isActive())
        m_queueChanged->start();
}

bool TransferControl::isPolling() const
{
    return TimerMailChecker->isActive();
}

bool TransferControl::isReconnectArmed() const
{
    return TimerReconnector->isActive();
}

void TransferControl::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    if (m_queueChangedMeanwhile && looksAtQueueChanges(phase)) {
        m_queueChangedMeanwhile = false;
        m_queueChanged->start();
    }
    emit phaseChanged(phase);
}

void TransferControl::startPolling()
{
    TimerReconnector->stop();
    TimerMailChecker->start();
}

void TransferControl::Start(bool updateOfferedAtStart)
{
    if (!updateOfferedAtStart) {
        CheckMailQueue();
        // Says in the log whether queued e-mails go at once or at the poll.
        if (m_queue.isWatched() && m_queueWatch)
            m_log.AddMessage(QStringLiteral("Kestrun: the queue directory is watched; a queued e-mail goes at once"));
        else
            m_log.AddMessage(QStringLiteral("Kestrun: the queue directory cannot be watched; it is looked at every %1 s")
                                 .arg(TimerMailChecker->interval() / 1000.0));
        return;
    }
    // The user is looking at the offer: no transfer now, and no new offer
    // with every poll.
    TimerMailChecker->stop();
    setPhase(Phase::UpdateOffered);
    TimerUpdatePause->start();
}

void TransferControl::RetryNow()
{
    if (m_phase == Phase::WaitingToReconnect || m_phase == Phase::RefusedForDataLimit || m_phase == Phase::Idle) {
        m_refusedSignature.clear();
        CheckMailQueue();
    }
}

QString TransferControl::queueSignature()
{
    QString signature;
    for (const EmailPtr &email : m_queue.getEmails()) {
        // An e-mail keeps the total it first found on disk; a changed queue
        // file is read into a new e-mail, which looks again.
        if (email)
            signature += email->get_ID() + QLatin1Char(':') + QString::number(email->Size()) + QLatin1Char(';');
    }
    return signature;
}

bool TransferControl::refusedQueueUnchanged()
{
    if (m_phase != Phase::RefusedForDataLimit || m_refusedSignature.isEmpty())
        return false;
    if (m_refusedSince.isValid() && m_refusedSince.hasExpired(kDataLimitPauseMs))
        return false;
    return queueSignature() == m_refusedSignature;
}

void TransferControl::CheckMailQueue()
{
    // A run under way goes back to polling when it ends. (Logged in with no
    // e-mail means the run said QUIT and waits for the server's close; a new
    // connection may replace that one.)
    if (m_phase == Phase::Connecting || m_phase == Phase::SendingEmail)
        return;
    bool waiting = false;
    try {
        // A damaged file counts in the queue but can never be sent: only a
        // readable e-mail is worth a connection. An empty queue reads as one
        // null slot, so the read alone answers.
        waiting = m_queue.getEmails().first() != nullptr;
    } catch (const AppError &error) {
        m_log.AddMessage(QStringLiteral("Kestrun: cannot read the queue: ") + error.description());
    }
    if (!waiting || objSettings.getUsername().isEmpty() || objSettings.getPassword().isEmpty()) {
        startPolling();
        setPhase(Phase::Idle);
        return;
    }
    try {
        if (refusedQueueUnchanged()) {
            startPolling();
            return;
        }
    } catch (const AppError &) {
    }
    if (m_updateOffered && m_updateOffered()) {
        TimerMailChecker->stop();
        TimerReconnector->stop();
        setPhase(Phase::UpdateOffered);
        TimerUpdatePause->start();
        return;
    }
    TimerMailChecker->stop();
    TimerReconnector->stop();
    TimerUpdatePause->stop();
    setPhase(Phase::Connecting);
    emit runStarting();
    objCommunicator.ConnectToServer();
}

EmailPtr TransferControl::nextEmail(const QList<EmailPtr> &emails)
{
    QStringList queued;
    for (const EmailPtr &email : emails) {
        if (!email)
            continue;
        if (!m_troubled.contains(email->get_ID()))
            return email;
        queued << email->get_ID();
    }
    // Every e-mail failed before: the one that failed longest ago goes, and
    // goes to the back.
    m_troubled.erase(std::remove_if(m_troubled.begin(), m_troubled.end(),
                                    [&](const QString &id) { return !queued.contains(id); }),
                     m_troubled.end());
    if (m_troubled.isEmpty())
        return EmailPtr();
    const QString id = m_troubled.takeFirst();
    m_troubled.append(id);
    for (const EmailPtr &email : emails) {
        if (email && email->get_ID() == id)
            return email;
    }
    return EmailPtr();
}

void TransferControl::noteTrouble()
{
    if (m_phase != Phase::SendingEmail || !objCurrentEmail)
        return;
    const QString id = objCurrentEmail->get_ID();
    m_troubled.removeAll(id);
    m_troubled.append(id);
}

void TransferControl::SendNextEmail()
{
    // The e-mail chosen from the list is read once more before it goes: its
    // files are looked at as they are now (a file changed since its upload
    // began is sent afresh), and the agent changes its own copy, never the
    // one the queue lists. One that went meanwhile makes way for the next.
    EmailPtr next;
    for (int attempt = 0; attempt < 3 && !next; ++attempt) {
        try {
            const EmailPtr listed = nextEmail(m_queue.getEmails());
            if (!listed)
                break;
            next = m_queue.readAgain(*listed);
        } catch (const AppError &error) {
            m_log.AddMessage(QStringLiteral("Kestrun: cannot read the queue: ") + error.description());
        }
    }
    if (next) {
        objCurrentEmail = next;
        lngAttachmentCounter = 0;
        if (objCurrentEmail->NumberOfAttachments() > 0) {
            setPhase(Phase::SendingEmail);
            objCommunicator.SendEmail(objCurrentEmail);
            return;
        }
        // Its files are gone: nothing left to send.
        m_log.AddMessage(QStringLiteral("Kestrun: e-mail %1 has no files left and is removed").arg(next->get_ID()));
        removeFromQueue(*objCurrentEmail);
    }
    objCurrentEmail.reset();
    setPhase(Phase::LoggedIn);
    objCommunicator.Disconnect();
    // The server's close ends the run; polling resumes meanwhile in case it never comes.
    TimerMailChecker->start();
}

void TransferControl::removeFromQueue(const Email &email)
{
    try {
        m_queue.RemoveEmail(email);
    } catch (const AppError &error) {
        m_log.AddMessage(QStringLiteral("Kestrun: ") + error.description());
    }
}

void TransferControl::saveProgress()
{
    try {
        m_queue.AddEmail(*objCurrentEmail);
    } catch (const AppError &error) {
        // The upload goes on; only a resume after a break would start over.
        m_log.AddMessage(QStringLiteral("Kestrun: cannot save the progress of %1: %2")
                             .arg(objCurrentEmail->get_ID(), error.description()));
    }
}

bool TransferControl::CancelCurrentEmail()
{
    EmailPtr cancelled;
    if (m_phase == Phase::SendingEmail)
        cancelled = objCurrentEmail;
    else if (m_phase == Phase::RefusedForDataLimit && !m_noticeShownFor.isEmpty())
        cancelled = objCurrentEmail && objCurrentEmail->get_ID() == m_noticeShownFor ? objCurrentEmail : EmailPtr();
    if (!cancelled)
        return false;

    // Idle before the communicator is told: the disconnect it raises, and any
    // late event of the cancelled e-mail, find nothing to act on.
    objCurrentEmail.reset();
    m_refusedSignature.clear();
    setPhase(Phase::Idle);
    removeFromQueue(*cancelled);
    // Told before the connection closes, while the windows still know which
    // e-mail of the run it was.
    emit emailCancelled(cancelled->get_ID());
    objCommunicator.CancelTransfer();
    startPolling();
    return true;
}

void TransferControl::objCommunicator_ConnectedToServer(const QString &)
{
    if (m_phase != Phase::Connecting)
        return;
    setPhase(Phase::LoggedIn);
    SendNextEmail();
}

void TransferControl::objCommunicator_EmailReady(const QString &)
{
    if (!isSendingEmail() || !objCurrentEmail)
        return;
    if (!objCurrentEmail->get_CreatedOnServer()) {
        objCurrentEmail->set_CreatedOnServer(true);
        saveProgress();
        QCoreApplication::processEvents();
    }
}

void TransferControl::objCommunicator_StartAttachment(const EmailAttachmentPtr &objAttachment)
{
    if (!isSendingEmail() || !objCurrentEmail || !objAttachment)
        return;
    const QList<EmailAttachmentPtr> attachments = objCurrentEmail->get_attachments();
    if (lngAttachmentCounter >= 0 && lngAttachmentCounter < attachments.size() && attachments.at(lngAttachmentCounter))
        attachments.at(lngAttachmentCounter)->set_ID(objAttachment->get_ID());
    saveProgress();
}

void TransferControl::objCommunicator_EmailFinished(double)
{
    if (!isSendingEmail() || !objCurrentEmail)
        return;
    m_troubled.removeAll(objCurrentEmail->get_ID());
    removeFromQueue(*objCurrentEmail);
    objCurrentEmail.reset();
    setPhase(Phase::LoggedIn);
    SendNextEmail();
}

void TransferControl::objCommunicator_AttachmentFinished()
{
    if (isSendingEmail())
        ++lngAttachmentCounter;
}

void TransferControl::objCommunicator_EmailIsTooLarge()
{
    if (!isSendingEmail() || !objCurrentEmail)
        return;
    const QString refused = objCurrentEmail->get_ID();
    TimerMailChecker->stop();
    setPhase(Phase::RefusedForDataLimit);
    m_refusedSince.start();
    try {
        m_refusedSignature = queueSignature();
    } catch (const AppError &) {
        m_refusedSignature.clear();
    }
    m_log.AddMessage(QStringLiteral("Kestrun: the server refused e-mail %1 for the account's data limit").arg(refused));
    if (m_noticeShownFor != refused) {
        m_noticeShownFor = refused;
        emit dataLimitReached(refused);
    }
}

void TransferControl::objCommunicator_ErrorOccured(const QString &strError)
{
    switch (m_phase) {
    case Phase::Connecting:
    case Phase::LoggedIn:
    case Phase::SendingEmail:
        break;
    default:
        return; // no run: nothing to retry
    }
    noteTrouble();
    // Waiting before the connection is closed: the disconnect that closing
    // raises must not start polling beside the reconnect timer.
    objCurrentEmail.reset();
    setPhase(Phase::WaitingToReconnect);
    TimerMailChecker->stop();
    objCommunicator.CancelTransfer();
    TimerReconnector->start();
    m_log.AddMessage(QStringLiteral("Kestrun: the transfer failed (%1); trying again in %2 s")
                         .arg(QString(strError).replace(QLatin1String("\r\n"), QLatin1String(" ")))
                         .arg(TimerReconnector->interval() / 1000.0));
    emit transferFailed();
}

void TransferControl::objCommunicator_DisconnectedFromServer()
{
    switch (m_phase) {
    case Phase::WaitingToReconnect:
    case Phase::UpdateOffered:
        return; // their own timers bring the next attempt
    case Phase::RefusedForDataLimit:
        // Polling goes on: the queue may change. The same queue waits.
        TimerMailChecker->start();
        return;
    default:
        // Closed in the middle of an e-mail (the communicator gave up on a
        // reply it could not use, or the server went): it counts as failed.
        noteTrouble();
        objCurrentEmail.reset();
        startPolling();
        setPhase(Phase::Idle);
        return;
    }
}
