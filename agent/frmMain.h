#pragma once

#include "Email.h"
#include "NotifyIcon.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QStringList>

class AgentWindows;
class AppSettings;
class ApplicationLog;
class CommandChannel;
class EmailQueue;
class MessageBoxService;
class QAction;
class QMenu;
class QTimer;
class ServerCommunicator;
class TcpSocket;
class TransferProgress;

// The agent's hidden centre. It holds the connection the communicator uses,
// the command channel, the queue and reconnect timers and the tray icon, and
// runs the main loop: take the queued e-mails one at a time, hand each to the
// communicator, write the server's progress back into the queue file so that
// a broken upload resumes, and remove each e-mail once the server has it.
class frmMain : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Kestrun";
    static constexpr const char *kTopic = "Kestrun|frmMain";
    static constexpr const char *kItem = "textReceiverDDE";

    // `socket`: the connection to hand the communicator; a real one when null.
    frmMain(AppSettings &settings, ApplicationLog &log, EmailQueue &queue, ServerCommunicator &communicator,
            MessageBoxService &messageBoxes, AgentWindows &windows, TcpSocket *socket = nullptr,
            QObject *parent = nullptr);
    ~frmMain() override;

    // Start-up. False when another agent runs: it was told to show its outbox
    // and this process is to end at once.
    bool Form_Load(const QStringList &arguments);

    // Tray icon (tooltip, failure icon, balloons), for the other windows.
    void UpdateSystrayDescription(const QString &strDescription);
    void DisplayFailedIcon();
    void ShowIdleIcon();
    void ShowBalloon(const QString &text, const QString &title, NotifyIcon::BalloonIcon icon);
    void RemoveBalloon();
    void updateHeaderImage();
    // Ends the agent at once; the queue stays for the next start.
    void mnuExit_Click();

    EmailPtr objCurrentEmail;
    AppSettings &objSettings;
    bool bolTransferIsCancelled = false;
    ServerCommunicator &objCommunicator;

    QTimer *TimerReconnector;
    QTimer *TimerMailChecker;
    QTimer *TimerIconAnimater;

    NotifyIcon &trayIcon() { return *m_tray; }
    TransferProgress &progress() { return *m_progress; }
    QMenu *mnuMenu() const { return m_menu; }

    // Interval overrides for tests: PORVALO_POLL_MS and PORVALO_RECONNECT_MS.
    static int intervalFromEnvironment(const char *variable, int defaultMs);

private:
    void CheckMailQueue();
    void SendNextEmail();
    bool swallowedByCancel();

    void objCommunicator_ConnectedToServer(const QString &strAccountGUID);
    void objCommunicator_EmailReady(const QString &strGUID);
    void objCommunicator_StartAttachment(const EmailAttachmentPtr &objAttachment);
    void objCommunicator_EmailFinished(double lngBytesRemainingToSend);
    void objCommunicator_AttachmentFinished();
    void objCommunicator_EmailIsTooLarge();
    void objCommunicator_DisconnectedFromServer();
    void textReceiverDDE_Change(const QString &topic, const QString &item, const QString &text);

    void InitializeSystray();
    void animateIcon();
    void RegisterStartWithWindows();
    void RepairOutlookAddin();
    void saveProgress();
    void closeConnection();

    ApplicationLog &m_log;
    EmailQueue &m_queue;
    MessageBoxService &m_messageBoxes;
    AgentWindows &m_windows;
    TcpSocket *winsockServerCommunicator;
    CommandChannel *m_channel;
    NotifyIcon *m_tray;
    TransferProgress *m_progress;
    QMenu *m_menu = nullptr;
    QList<QIcon> m_frames;
    QIcon m_iconFailed;
    QIcon m_iconDefault;
    qint32 lngAttachmentCounter = 0;
};
