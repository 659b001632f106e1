/*
 * Runs the agent without a window of its own. Form_Load must be called first: it claims the
 * command channel, or passes its command to the instance that holds the channel and returns false.
 * Otherwise it sets up the tray icon and menu, the autostart entry and registry values, links
 * transfer signals to the tray and windows, opens the first window and starts the transfer. While
 * a run is active, a 250 ms timer steps the tray icon through numbered frames, and phase changes
 * return the icon to idle or failed.
 */
#include "frmMain.h"

#include "AgentWindows.h"
#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "CommandChannel.h"
#include "EmailQueue.h"
#include "FilesCommand.h"
#include "MessageBoxService.h"
#include "ProgramLocation.h"
#include "QtTcpSocket.h"
#include "RegistryFile.h"
#include "ServerCommunicator.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "basWindowsStartUp.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

namespace {

const QString kDefaultIconName = QStringLiteral("iconDefault");
const QString kFailedIconName = QStringLiteral("imgIconFailed");

QString frameName(int n)
{
    return QStringLiteral("imgIcon%1").arg(n);
}

} // namespace

// A null socket is replaced with one this object owns; the transfer's update check captures the
// windows object by reference, so that object must outlive this one.
frmMain::frmMain(AppSettings &settings, ApplicationLog &log, EmailQueue &queue, ServerCommunicator &communicator,
                 MessageBoxService &messageBoxes, AgentWindows &windows, TcpSocket *socket, QObject *parent)
    : QObject(parent)
    , objSettings(settings)
    , m_log(log)
    , m_queue(queue)
    , objCommunicator(communicator)
    , m_messageBoxes(messageBoxes)
    , m_windows(windows)
    , winsockServerCommunicator(socket ? socket : new QtTcpSocket(this))
    , m_channel(new CommandChannel(QString::fromLatin1(kTitle), this))
    , m_tray(new NotifyIcon(this))
    , m_transfer(new TransferControl(settings, log, queue, communicator, [&windows] { return windows.CheckForUpdates(); },
                                     this))
    , m_progress(new TransferProgress(*m_transfer, *m_tray, settings, windows, this))
    , TimerIconAnimater(new QTimer(this))
{
    TimerIconAnimater->setInterval(250);
    connect(TimerIconAnimater, &QTimer::timeout, this, &frmMain::animateIcon);
}

// The menu is created without a parent in InitializeSystray, so it is deleted here.
frmMain::~frmMain()
{
    closeConnection();
    delete m_menu;
}

// Debug mode deletes old log files first, ignoring AppError; if another instance holds the
// channel, nothing after the claim is set up.
bool frmMain::Form_Load(const QStringList &arguments)
{
    objSettings.RefreshSettings();
    if (objSettings.getDebugMode()) {
        try {
            m_log.DeleteOldLogfiles();
        } catch (const AppError &) {
        }
    }

    objCommunicator.SetSocket(winsockServerCommunicator);
    // The start is hidden only when the single argument is "-o"; any other non-empty list, even
    // one containing "-o", goes to FilesCommand.
    const bool hidden = arguments == QStringList{QStringLiteral("-o")};
    // Anything else on the command line is files to send ("Open with").
    const QString filesCommand =
        hidden || arguments.isEmpty() ? QString() : FilesCommand::fromArguments(arguments, QDir::currentPath());

    if (!m_channel->claim()) {
        // A start with "-o" comes from a front end that only wants the agent
        // running (often a second knock while this one was still starting):
        // it must not open the outbox in the user's face.
        if (hidden) {
            m_log.AddMessage(QStringLiteral("Kestrun is running already"));
            return false;
        }
        // With no files, the running instance is asked to show its outbox; a failed poke is only
        // logged, and this start still returns false.
        const QString command = filesCommand.isEmpty() ? QStringLiteral("showoutbox") : filesCommand;
        m_log.AddMessage(filesCommand.isEmpty()
                             ? QStringLiteral("Kestrun is running already: asking it to show its outbox")
                             : QStringLiteral("Kestrun is running already: handing it the files"));
        if (!CommandChannel::poke(QString::fromLatin1(kTitle), QString::fromLatin1(kTopic),
                                  QString::fromLatin1(kItem), command))
            m_log.AddMessage(QStringLiteral("The running Kestrun did not answer"));
        return false;
    }
    // Connected only after a successful claim, so only the instance that owns the channel handles
    // pokes.
    connect(m_channel, &CommandChannel::poked, this, &frmMain::textReceiverDDE_Change);

    InitializeSystray();
    RegisterStartWithWindows();
    RepairOutlookAddin();
    m_windows.CheckForHeaderImageUpdates();

    connect(m_transfer, &TransferControl::phaseChanged, this, &frmMain::transfer_PhaseChanged);
    connect(m_transfer, &TransferControl::runStarting, this, &frmMain::transfer_RunStarting);
    connect(m_transfer, &TransferControl::reconnecting, this, &frmMain::RemoveBalloon);
    connect(m_transfer, &TransferControl::dataLimitReached, this, [this] { m_windows.showDataLimit(); });

    // Files open a compose window instead of the outbox; a hidden start opens neither.
    if (!filesCommand.isEmpty())
        m_windows.createComposeWithFiles(FilesCommand::paths(filesCommand));
    else if (!hidden)
        m_windows.showOutbox();

    // A missing user name or password opens the settings with an explanation, but the transfer
    // still starts below.
    if (objSettings.getUsername().isEmpty() || objSettings.getPassword().isEmpty()) {
        m_windows.showSettings();
        m_messageBoxes.show(QStringLiteral("Before you can start to use the Porvalo client, you need to configure "
                                           "your Porvalo e-mail address and password."),
                            MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Information,
                            QStringLiteral("Porvalo Client"));
    }

    m_transfer->Start(m_windows.CheckForUpdates());
    return true;
}

void frmMain::transfer_RunStarting()
{
    TimerIconAnimater->start();
    m_progress->Initialize(objCommunicator, m_queue);
    if (objSettings.getDisplayProgressPopup() && !m_windows.progressVisible())
        m_windows.showProgress();
}

void frmMain::transfer_PhaseChanged()
{
    switch (m_transfer->phase()) {
    case TransferControl::Phase::Idle:
        // Idle resets the icon only when it is animating or showing the failure, leaving an idle
        // icon alone; the tooltip is reset either way.
        if (TimerIconAnimater->isActive() || m_tray->record().iconName == kFailedIconName)
            ShowIdleIcon();
        UpdateSystrayDescription(QStringLiteral("Porvalo"));
        break;
    case TransferControl::Phase::WaitingToReconnect:
        // The failure shows until the next attempt animates the icon again.
        ShowIdleIcon();
        // ShowIdleIcon stops the animation first, then the failed icon replaces the idle one.
        DisplayFailedIcon();
        break;
    case TransferControl::Phase::RefusedForDataLimit:
    case TransferControl::Phase::UpdateOffered:
        ShowIdleIcon();
        break;
    case TransferControl::Phase::Connecting:
    case TransferControl::Phase::LoggedIn:
    case TransferControl::Phase::SendingEmail:
        break;
    }
}

bool frmMain::iconAnimating() const
{
    return TimerIconAnimater->isActive();
}

void frmMain::textReceiverDDE_Change(const QString &topic, const QString &item, const QString &text)
{
    // Pokes for any other topic or item are logged and dropped.
    if (topic != QLatin1String(kTopic) || item != QLatin1String(kItem)) {
        m_log.AddMessage(QStringLiteral("Kestrun: poke for unknown topic %1 item %2 ignored").arg(topic, item));
        return;
    }
    // Files commands are checked first; an empty text matches nothing and is ignored without a
    // message.
    if (FilesCommand::isFilesCommand(text)) {
        const QStringList paths = FilesCommand::paths(text);
        m_log.AddMessage(QStringLiteral("Kestrun: command received: %1 files to send").arg(paths.size()));
        m_windows.createComposeWithFiles(paths);
        return;
    }
    m_log.AddMessage(QStringLiteral("Kestrun: command received: ") + text);
    if (text == QLatin1String("showoutbox"))
        m_windows.showOutbox();
    else if (text == QLatin1String("showcreateemail"))
        m_windows.showCompose();
    else if (!text.isEmpty())
        m_messageBoxes.show(QStringLiteral("Unknown DDE command"), MessageBoxService::Buttons::Ok,
                            MessageBoxService::Icon::Critical);
}

void frmMain::InitializeSystray()
{
    const QString icons = ProgramLocation::directory() + QStringLiteral("/recources/icons/");
    m_frames.clear();
    // Thirteen frames load in order from send1 to send13; a missing file is logged but still
    // appended, so each frame's index stays one below its number in frameName.
    for (int n = 1; n <= 13; ++n) {
        const QString path = icons + QStringLiteral("send%1.ico").arg(n);
        if (!QFileInfo::exists(path))
            m_log.AddMessage(QStringLiteral("Kestrun: icon missing: ") + path);
        m_frames.append(QIcon(path));
    }
    m_iconFailed = QIcon(icons + QStringLiteral("systray_error.ico"));
    m_iconDefault = QIcon(icons + QStringLiteral("idle.ico"));

    UpdateSystrayDescription(QStringLiteral("Porvalo"));
    m_tray->setIcon(frameName(10), m_frames.value(9));
    m_tray->add();
    if (!m_tray->isShown())
        m_log.AddMessage(QStringLiteral("Kestrun: this desktop has no notification area yet; the icon appears when "
                                        "one does"));

    // Parentless, so the destructor deletes it.
    m_menu = new QMenu;
    QAction *mnuStatus = m_menu->addAction(QStringLiteral("Open Porvalo"), this, [this] { m_windows.showOutbox(); });
    m_menu->addAction(QStringLiteral("Create e-mail"), this, [this] { m_windows.createCompose(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Settings"), this, [this] { m_windows.showSettings(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("About"), this, [this] { m_windows.showAbout(); });
    m_menu->addAction(QStringLiteral("Exit"), this, &frmMain::mnuExit_Click);
    m_menu->setDefaultAction(mnuStatus);
    connect(m_tray, &NotifyIcon::rightButtonUp, this, [this](const QPoint &where) {
        m_menu->activateWindow();
        m_menu->popup(where);
    });
    connect(m_tray, &NotifyIcon::leftDoubleClick, this, [this] { m_windows.showOutbox(); });

    // The ShowIdleIcon right after it stops the timer, so the tray settles on the idle icon until
    // transfer_RunStarting starts the animation again.
    TimerIconAnimater->start();
    ShowIdleIcon();
}

void frmMain::animateIcon()
{
    // Frames 1 to 12 step to the next number; frame 13, the idle or failed icon, or any other name
    // restart at frame 1. Example: imgIcon12 becomes imgIcon13, and imgIcon13 becomes imgIcon1
    // with m_frames entry 0.
    const QString current = m_tray->record().iconName;
    int next = 1;
    for (int n = 1; n <= 12; ++n) {
        if (current == frameName(n))
            next = n + 1;
    }
    m_tray->setIcon(frameName(next), m_frames.value(next - 1));
}

void frmMain::ShowIdleIcon()
{
    TimerIconAnimater->stop();
    m_tray->setIcon(kDefaultIconName, m_iconDefault);
    UpdateSystrayDescription(QStringLiteral("Porvalo"));
}

void frmMain::DisplayFailedIcon()
{
    m_tray->setIcon(kFailedIconName, m_iconFailed);
}

void frmMain::UpdateSystrayDescription(const QString &strDescription)
{
    m_tray->setTooltip(strDescription);
}

void frmMain::ShowBalloon(const QString &text, const QString &title, NotifyIcon::BalloonIcon icon)
{
    m_tray->showBalloon(text, title, icon);
}

void frmMain::RemoveBalloon()
{
    m_tray->removeBalloon();
}

void frmMain::updateHeaderImage()
{
    m_windows.CheckForHeaderImageUpdates();
}

void frmMain::RegisterStartWithWindows()
{
    const QString name = QString::fromLatin1(kTitle);
    // An existing entry is left as it is; a new entry launches with -o, which Form_Load treats as
    // a hidden start.
    if (!basWindowsStartUp::ReadRunEntry(name).isEmpty())
        return;
    QString program = ProgramLocation::directory() + QLatin1Char('/') + name;
    // The autostart file splits its command at blanks.
    if (program.contains(QLatin1Char(' ')))
        program = QLatin1Char('"') + program + QLatin1Char('"');
    // A path containing a blank is quoted first so it stays one word.
    basWindowsStartUp::WriteRunEntry(name, program + QStringLiteral(" -o"));
}

void frmMain::RepairOutlookAddin()
{
    // The editor preference value and the removal of both DisabledItems keys happen on every
    // start, while LoadBehavior is set only when the add-in key has a FriendlyName.
    RegistryFile registry;
    const QString addin = QStringLiteral("Software\\Microsoft\\Office\\Outlook\\Addins\\PorvamoOutlookAddin.Connect");
    const QString friendlyName = registry.readString(addin, QStringLiteral("FriendlyName"));
    registry.setDword(QStringLiteral("Software\\Microsoft\\Office\\9.0\\Outlook\\Options\\Mail"),
                      QStringLiteral("EditorPreference"), 131072, false);
    if (!friendlyName.isEmpty())
        registry.setDword(addin, QStringLiteral("LoadBehavior"), 3, false);
    registry.deleteKey(QStringLiteral("Software\\Microsoft\\Office\\10.0\\Outlook\\Resiliency\\DisabledItems"));
    registry.deleteKey(QStringLiteral("Software\\Microsoft\\Office\\11.0\\Outlook\\Resiliency\\DisabledItems"));
}

void frmMain::closeConnection()
{
    // Close errors are swallowed so the tray icon is still removed.
    try {
        if (!winsockServerCommunicator->isClosed())
            winsockServerCommunicator->close();
    } catch (...) {
    }
    m_tray->remove();
}

void frmMain::mnuExit_Click()
{
    // The same teardown as the destructor, then the event loop is told to exit with code 0.
    closeConnection();
    QCoreApplication::exit(0);
}
