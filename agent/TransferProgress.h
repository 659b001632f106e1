#pragma once

#include "Email.h"

#include <QDateTime>
#include <QObject>

class AgentWindows;
class EmailQueue;
class QTimer;
class ServerCommunicator;
class frmMain;

// What the progress window knows and does during a run, without the window:
// the run's e-mail count, the balloons on the tray icon, cancelling the
// e-mail being sent, and what happens when the connection fails.
class TransferProgress : public QObject
{
    Q_OBJECT
public:
    TransferProgress(frmMain &main, AgentWindows &windows, QObject *parent = nullptr);

    void Initialize(ServerCommunicator &objCommunicator, EmailQueue &objMailQueue);
    void CancelTransferOfEmails();

    qint32 totalEmails() const { return m_lngTotalEmails; }
    qint32 emailsSent() const { return m_lngEmailsSent; }
    bool cancelEnabled() const { return m_cancelEnabled; }
    void setCancelEnabled(bool enabled) { m_cancelEnabled = enabled; }

    QTimer *TimerBalloonRemover;

private:
    void ResetProgress();
    void Communicator_EmailReady();
    void Communicator_StartAttachment();
    void Communicator_AttachmentFinished();
    void Communicator_EmailFinished(double lngBytesRemainingToSend);
    void Communicator_ErrorOccured(const QString &strError);
    void Communicator_DisconnectedFromServer();
    QString emailCounterText() const;

    frmMain &m_main;
    AgentWindows &m_windows;
    ServerCommunicator *Communicator = nullptr;
    EmailQueue *m_objMailQueue = nullptr;
    qint32 m_lngTotalEmails = 0;
    qint32 m_lngEmailsSent = 0;
    bool m_bolCancelled = false;
    bool m_cancelEnabled = false;
    QDateTime m_dtNewestEmail;
};
