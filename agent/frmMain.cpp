#include "frmMain.h"

#include "AgentWindows.h"
#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "CommandChannel.h"
#include "EmailQueue.h"
#include "MessageBoxService.h"
#include "ProgramLocation.h"
#include "QtTcpSocket.h"
#include "RegistryFile.h"
#include "ServerCommunicator.h"
#include "TransferProgress.h"
#include "basWindowsStartUp.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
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

int frmMain::intervalFromEnvironment(const char *variable, int defaultMs)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value > 0 ? value : defaultMs;
}

frmMain::frmMain(AppSettings &settings, ApplicationLog &log, EmailQueue &queue, ServerCommunicator &communicator,
                 MessageBoxService &messageBoxes, AgentWindows &windows, TcpSocket *socket, QObject *parent)
    : QObject(parent)
    , objSettings(settings)
    , objCommunicator(communicator)
    , TimerReconnector(new QTimer(this))
    , TimerMailChecker(new QTimer(this))
    , TimerIconAnimater(new QTimer(this))
    , m_log(log)
    , m_queue(queue)
    , m_messageBoxes(messageBoxes)
    , m_windows(windows)
    , winsockServerCommunicator(socket ? socket : new QtTcpSocket(this))
    , m_channel(new CommandChannel(QString::fromLatin1(kTitle), this))
    , m_tray(new NotifyIcon(this))
    , m_progress(new TransferProgress(*this, windows, this))
{
    TimerReconnector->setInterval(intervalFromEnvironment("PORVALO_RECONNECT_MS", 20000));
    TimerMailChecker->setInterval(intervalFromEnvironment("PORVALO_POLL_MS", 7000));
    TimerIconAnimater->setInterval(250);
    connect(TimerReconnector, &QTimer::timeout, this, [this] {
        RemoveBalloon();
        TimerReconnector->stop();
        CheckMailQueue();
    });
    connect(TimerMailChecker, &QTimer::timeout, this, &frmMain::CheckMailQueue);
    connect(TimerIconAnimater, &QTimer::timeout, this, &frmMain::animateIcon);
}

frmMain::~frmMain()
{
    closeConnection();
    delete m_menu;
}

bool frmMain::Form_Load(const QStringList &arguments)
{
    objSettings.RefreshSettings();
    if (objSettings.getDebugMode()) {
        try {
            m_log.DeleteOldLogfiles();
        } catch (const AppError &) {
        }
    }

    connect(&objCommunicator, &ServerCommunicator::ConnectedToServer, this, &frmMain::objCommunicator_ConnectedToServer);
    connect(&objCommunicator, &ServerCommunicator::EmailReady, this, &frmMain::objCommunicator_EmailReady);
    connect(&objCommunicator, &ServerCommunicator::StartAttachment, this, &frmMain::objCommunicator_StartAttachment);
    connect(&objCommunicator, &ServerCommunicator::EmailFinished, this, &frmMain::objCommunicator_EmailFinished);
    connect(&objCommunicator, &ServerCommunicator::AttachmentFinished, this,
            &frmMain::objCommunicator_AttachmentFinished);
    connect(&objCommunicator, &ServerCommunicator::EmailIsTooLarge, this, &frmMain::objCommunicator_EmailIsTooLarge);
    connect(&objCommunicator, &ServerCommunicator::DisconnectedFromServer, this,
            &frmMain::objCommunicator_DisconnectedFromServer);
    objCommunicator.SetSocket(winsockServerCommunicator);
    bolTransferIsCancelled = false;

    if (!m_channel->claim()) {
        m_log.AddMessage(QStringLiteral("Kestrun is running already: asking it to show its outbox"));
        if (!CommandChannel::poke(QString::fromLatin1(kTitle), QString::fromLatin1(kTopic),
                                  QString::fromLatin1(kItem), QStringLiteral("showoutbox")))
            m_log.AddMessage(QStringLiteral("The running Kestrun did not answer"));
        return false;
    }
    connect(m_channel, &CommandChannel::poked, this, &frmMain::textReceiverDDE_Change);

    InitializeSystray();
    RegisterStartWithWindows();
    RepairOutlookAddin();
    m_windows.CheckForHeaderImageUpdates();

    if (arguments != QStringList{QStringLiteral("-o")})
        m_windows.showOutbox();

    if (objSettings.getUsername().isEmpty() || objSettings.getPassword().isEmpty()) {
        m_windows.showSettings();
        m_messageBoxes.show(QStringLiteral("Before you can start to use the Porvalo client, you need to configure "
                                           "your Porvalo e-mail address and password."),
                            MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Information,
                            QStringLiteral("Porvalo Client"));
    }

    if (!m_windows.CheckForUpdates())
        CheckMailQueue();
    else
        TimerMailChecker->start();
    return true;
}

bool frmMain::swallowedByCancel()
{
    if (!bolTransferIsCancelled)
        return false;
    bolTransferIsCancelled = false;
    return true;
}

void frmMain::CheckMailQueue()
{
    if (swallowedByCancel())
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
    if (waiting && !objSettings.getUsername().isEmpty() && !objSettings.getPassword().isEmpty()) {
        if (m_windows.CheckForUpdates())
            return;
        TimerMailChecker->stop();
        TimerIconAnimater->start();
        m_progress->Initialize(objCommunicator, m_queue);
        if (objSettings.getDisplayProgressPopup() && !m_windows.progressVisible()) {
            m_progress->setCancelEnabled(true);
            m_windows.showProgress();
        }
        objCommunicator.ConnectToServer();
        return;
    }
    TimerMailChecker->start();
    if (TimerIconAnimater->isActive())
        ShowIdleIcon();
    UpdateSystrayDescription(QStringLiteral("Porvalo"));
}

void frmMain::SendNextEmail()
{
    if (swallowedByCancel())
        return;
    EmailPtr next;
    try {
        next = m_queue.getEmails().first();
    } catch (const AppError &error) {
        m_log.AddMessage(QStringLiteral("Kestrun: cannot read the queue: ") + error.description());
    }
    if (next) {
        objCurrentEmail = next;
        lngAttachmentCounter = 0;
        if (objCurrentEmail->NumberOfAttachments() > 0) {
            objCommunicator.SendEmail(objCurrentEmail);
            return;
        }
        // Its files are gone: nothing left to send.
        m_log.AddMessage(QStringLiteral("Kestrun: e-mail %1 has no files left and is removed").arg(next->get_ID()));
        try {
            m_queue.RemoveEmail(*objCurrentEmail);
        } catch (const AppError &error) {
            m_log.AddMessage(QStringLiteral("Kestrun: ") + error.description());
        }
    }
    objCommunicator.Disconnect();
    TimerMailChecker->start();
    ShowIdleIcon();
}

void frmMain::saveProgress()
{
    try {
        m_queue.AddEmail(*objCurrentEmail);
    } catch (const AppError &error) {
        // The upload goes on; only a resume after a break would start over.
        m_log.AddMessage(QStringLiteral("Kestrun: cannot save the progress of %1: %2")
                             .arg(objCurrentEmail->get_ID(), error.description()));
    }
}

void frmMain::objCommunicator_ConnectedToServer(const QString &)
{
    if (swallowedByCancel())
        return;
    SendNextEmail();
}

void frmMain::objCommunicator_EmailReady(const QString &)
{
    if (swallowedByCancel())
        return;
    if (objCurrentEmail && !objCurrentEmail->get_CreatedOnServer()) {
        objCurrentEmail->set_CreatedOnServer(true);
        saveProgress();
        QCoreApplication::processEvents();
    }
}

void frmMain::objCommunicator_StartAttachment(const EmailAttachmentPtr &objAttachment)
{
    if (swallowedByCancel())
        return;
    if (!objCurrentEmail || !objAttachment)
        return;
    const QList<EmailAttachmentPtr> attachments = objCurrentEmail->get_attachments();
    if (lngAttachmentCounter >= 0 && lngAttachmentCounter < attachments.size() && attachments.at(lngAttachmentCounter))
        attachments.at(lngAttachmentCounter)->set_ID(objAttachment->get_ID());
    saveProgress();
}

void frmMain::objCommunicator_EmailFinished(double)
{
    if (swallowedByCancel())
        return;
    if (objCurrentEmail) {
        try {
            m_queue.RemoveEmail(*objCurrentEmail);
        } catch (const AppError &error) {
            m_log.AddMessage(QStringLiteral("Kestrun: ") + error.description());
        }
    }
    SendNextEmail();
}

void frmMain::objCommunicator_AttachmentFinished()
{
    ++lngAttachmentCounter;
}

void frmMain::objCommunicator_EmailIsTooLarge()
{
    TimerMailChecker->stop();
    m_windows.showDataLimit();
    bolTransferIsCancelled = true;
}

void frmMain::objCommunicator_DisconnectedFromServer()
{
    TimerMailChecker->start();
    ShowIdleIcon();
}

void frmMain::textReceiverDDE_Change(const QString &topic, const QString &item, const QString &text)
{
    if (topic != QLatin1String(kTopic) || item != QLatin1String(kItem)) {
        m_log.AddMessage(QStringLiteral("Kestrun: poke for unknown topic %1 item %2 ignored").arg(topic, item));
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
    if (!NotifyIcon::trayAvailable())
        m_log.AddMessage(QStringLiteral("Kestrun: this desktop has no notification area; working without a tray icon"));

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

    TimerIconAnimater->start();
    ShowIdleIcon();
}

void frmMain::animateIcon()
{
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
    if (!basWindowsStartUp::ReadRunEntry(name).isEmpty())
        return;
    QString program = ProgramLocation::directory() + QLatin1Char('/') + name;
    // The autostart file splits its command at blanks.
    if (program.contains(QLatin1Char(' ')))
        program = QLatin1Char('"') + program + QLatin1Char('"');
    basWindowsStartUp::WriteRunEntry(name, program + QStringLiteral(" -o"));
}

void frmMain::RepairOutlookAddin()
{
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
    try {
        if (!winsockServerCommunicator->isClosed())
            winsockServerCommunicator->close();
    } catch (...) {
    }
    m_tray->remove();
}

void frmMain::mnuExit_Click()
{
    closeConnection();
    QCoreApplication::exit(0);
}
