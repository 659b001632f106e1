#include "TransferProgress.h"

#include "AgentWindows.h"
#include "AppError.h"
#include "EmailQueue.h"
#include "ServerCommunicator.h"
#include "frmMain.h"

#include <QLocale>
#include <QTimer>

TransferProgress::TransferProgress(frmMain &main, AgentWindows &windows, QObject *parent)
    : QObject(parent)
    , TimerBalloonRemover(new QTimer(this))
    , m_main(main)
    , m_windows(windows)
{
    TimerBalloonRemover->setInterval(2000);
    connect(TimerBalloonRemover, &QTimer::timeout, this, [this] {
        m_main.RemoveBalloon();
        TimerBalloonRemover->stop();
    });
}

void TransferProgress::Initialize(ServerCommunicator &objCommunicator, EmailQueue &objMailQueue)
{
    if (Communicator != &objCommunicator) {
        if (Communicator)
            disconnect(Communicator, nullptr, this, nullptr);
        Communicator = &objCommunicator;
        connect(Communicator, &ServerCommunicator::EmailReady, this, &TransferProgress::Communicator_EmailReady);
        connect(Communicator, &ServerCommunicator::StartAttachment, this, &TransferProgress::Communicator_StartAttachment);
        connect(Communicator, &ServerCommunicator::AttachmentFinished, this,
                &TransferProgress::Communicator_AttachmentFinished);
        connect(Communicator, &ServerCommunicator::EmailFinished, this, &TransferProgress::Communicator_EmailFinished);
        connect(Communicator, &ServerCommunicator::ErrorOccured, this, &TransferProgress::Communicator_ErrorOccured);
        connect(Communicator, &ServerCommunicator::DisconnectedFromServer, this,
                &TransferProgress::Communicator_DisconnectedFromServer);
    }
    m_objMailQueue = &objMailQueue;
    ResetProgress();
    try {
        m_dtNewestEmail = objMailQueue.MostRecentEmail()->CreationDateTime();
    } catch (const AppError &) {
        m_dtNewestEmail = QDateTime();
    }
}

void TransferProgress::ResetProgress()
{
    try {
        m_lngTotalEmails = m_objMailQueue ? m_objMailQueue->getNumberOfEmails() : 0;
    } catch (const AppError &) {
        m_lngTotalEmails = 0;
    }
    m_lngEmailsSent = 0;
}

QString TransferProgress::emailCounterText() const
{
    return QStringLiteral("Sending email %1 of %2").arg(m_lngEmailsSent + 1).arg(m_lngTotalEmails);
}

void TransferProgress::Communicator_EmailReady()
{
    m_main.ShowBalloon(emailCounterText(), QStringLiteral("Sending email"), NotifyIcon::Information);
    TimerBalloonRemover->start();
    m_cancelEnabled = true;
}

void TransferProgress::Communicator_StartAttachment()
{
    if (m_bolCancelled)
        m_bolCancelled = false;
}

void TransferProgress::Communicator_AttachmentFinished()
{
    if (m_bolCancelled)
        m_bolCancelled = false;
}

void TransferProgress::Communicator_EmailFinished(double lngBytesRemainingToSend)
{
    if (m_bolCancelled) {
        m_bolCancelled = false;
        return;
    }
    const QString remaining = QLocale::system().toString(lngBytesRemainingToSend / 1048576.0, 'f', 0);
    m_main.ShowBalloon(remaining + QStringLiteral(" MB data remaining"),
                       QStringLiteral("Email %1 of %2 is sent").arg(m_lngEmailsSent + 1).arg(m_lngTotalEmails),
                       NotifyIcon::Information);
    TimerBalloonRemover->start();
    ++m_lngEmailsSent;
    m_cancelEnabled = false;
    try {
        if (m_objMailQueue && m_objMailQueue->getNumberOfEmails() == 0)
            m_windows.hideProgress();
    } catch (const AppError &) {
    }
}

void TransferProgress::Communicator_ErrorOccured(const QString &strError)
{
    m_main.ShowBalloon(strError, QStringLiteral("There is a problem"), NotifyIcon::Error);
    if (strError.contains(QLatin1String("Login information not correct.")) && !m_windows.settingsVisible())
        m_windows.showSettings();
    if (Communicator)
        Communicator->CancelTransfer();
    m_main.DisplayFailedIcon();
    m_main.TimerReconnector->start();
    TimerBalloonRemover->start();
}

void TransferProgress::Communicator_DisconnectedFromServer()
{
    TimerBalloonRemover->start();
    ResetProgress();
}

void TransferProgress::CancelTransferOfEmails()
{
    // Counted before the cancel: closing the connection resets the run's counters.
    const qint32 cancelled = m_lngEmailsSent + 1;
    m_main.bolTransferIsCancelled = true;
    m_bolCancelled = true;
    m_cancelEnabled = false;
    if (Communicator)
        Communicator->CancelTransfer();
    try {
        if (m_main.objCurrentEmail && m_objMailQueue)
            m_objMailQueue->RemoveEmail(*m_main.objCurrentEmail);
    } catch (const AppError &) {
    }
    ResetProgress();
    m_main.RemoveBalloon();
    m_main.ShowBalloon(QStringLiteral("E-mail %1 is cancelled.").arg(cancelled), QStringLiteral("E-mail is cancelled"),
                       NotifyIcon::Information);
    TimerBalloonRemover->start();
    try {
        if (m_objMailQueue && m_objMailQueue->getNumberOfEmails() == 0)
            m_windows.hideProgress();
    } catch (const AppError &) {
    }
}
