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
class TransferControl;
class TransferProgress;

// The agent's hidden centre. It holds the connection the communicator uses,
// the command channel, the tray icon and the transfer control, which owns the
// main loop and its state; this form wires what the control reports to the
// tray and the windows.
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

    NotifyIcon &trayIcon() { return *m_tray; }
    TransferControl &transfer() { return *m_transfer; }
    TransferProgress &progress() { return *m_progress; }
    QMenu *mnuMenu() const { return m_menu; }
    bool iconAnimating() const;
    // For tests: one step of the icon animation.
    void animateIcon();

private:
    void textReceiverDDE_Change(const QString &topic, const QString &item, const QString &text);
    void transfer_PhaseChanged();
    void transfer_RunStarting();

    void InitializeSystray();
    void RegisterStartWithWindows();
    void RepairOutlookAddin();
    void saveProgress();
    void closeConnection();

    AppSettings &objSettings;
    ApplicationLog &m_log;
    EmailQueue &m_queue;
    ServerCommunicator &objCommunicator;
    MessageBoxService &m_messageBoxes;
    AgentWindows &m_windows;
    TcpSocket *winsockServerCommunicator;
    CommandChannel *m_channel;
    NotifyIcon *m_tray;
    TransferControl *m_transfer;
    TransferProgress *m_progress;
    QTimer *TimerIconAnimater;
    QMenu *m_menu = nullptr;
    QList<QIcon> m_frames;
    QIcon m_iconFailed;
    QIcon m_iconDefault;
};
