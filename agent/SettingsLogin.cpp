/*
 * Runs the account settings window's save. It checks both fields, writes the new account to
 * settings.cfg, then proves it by logging in over its own socket and communicator. The
 * communicator's signals drive the rest. A connection stores the returned account GUID and
 * disconnects. An error restores and re-saves the previous account and shows why. The closing
 * disconnect then asks the window to close only when no error is pending. m_loginUnderWay ties
 * that disconnect to a login started here.
 */
#include "SettingsLogin.h"

#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "MessageBoxService.h"
#include "QtTcpSocket.h"
#include "ServerCommunicator.h"

#include <utility>

SettingsLogin::SettingsLogin(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes,
                             MainWindow main, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_log(log)
    , m_messageBoxes(messageBoxes)
    , m_main(std::move(main))
    , Winsock1(new QtTcpSocket(this))
    , objCommunicator(new ServerCommunicator(settings, log, messageBoxes, this))
{
    // Wired before any login starts, so ConnectToServer in loginSave already has a socket and its
    // events reach the three handlers below.
    objCommunicator->SetSocket(Winsock1);
    connect(objCommunicator, &ServerCommunicator::ConnectedToServer, this,
            &SettingsLogin::objCommunicator_ConnectedToServer);
    connect(objCommunicator, &ServerCommunicator::DisconnectedFromServer, this,
            &SettingsLogin::objCommunicator_DisconnectedFromServer);
    connect(objCommunicator, &ServerCommunicator::ErrorOccured, this, &SettingsLogin::objCommunicator_ErrorOccured);
}

SettingsLogin::~SettingsLogin()
{
    closeConnection();
}

void SettingsLogin::closeConnection()
{
    // Cleared before closing, so a disconnect raised by the close, or arriving later, returns
    // early in objCommunicator_DisconnectedFromServer and requests no close.
    m_loginUnderWay = false;
    if (!Winsock1->isClosed())
        Winsock1->close();
}

void SettingsLogin::setSaveEnabled(bool enabled)
{
    // Emits only on a real change, so repeated enable calls signal the window once.
    if (m_saveEnabled == enabled)
        return;
    m_saveEnabled = enabled;
    emit saveEnabledChanged(enabled);
}

void SettingsLogin::critical(const QString &text)
{
    m_messageBoxes.show(text, MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Critical,
                        QString::fromLatin1(kTitle));
}

bool SettingsLogin::saveSettings()
{
    try {
        m_settings.SaveSettings();
        return true;
    } catch (const AppError &error) {
        m_log.AddMessage(QStringLiteral("SettingsLogin: settings.cfg not saved: ") + error.description());
        critical(error.description());
        return false;
    }
}

void SettingsLogin::cmdSave_Click(const QString &userName, const QString &password)
{
    setSaveEnabled(false);
    // The callback is optional; with none set the check is skipped and the save goes ahead.
    if (m_main.emailBeingSent && m_main.emailBeingSent()) {
        m_messageBoxes.show(QStringLiteral("You can't change your settings while an e-mail is being sent."),
                            MessageBoxService::Buttons::Ok, MessageBoxService::Icon::None);
        emit closeRequested();
        return;
    }
    loginSave(userName, password);
}

void SettingsLogin::txtPassword_Enter(const QString &userName, const QString &password)
{
    if (!m_saveEnabled)
        return;
    setSaveEnabled(false);
    loginSave(userName, password);
}

void SettingsLogin::loginSave(const QString &userName, const QString &password)
{
    // With both fields empty both messages appear in turn; Save is then re-enabled so the user can
    // correct them.
    if (userName.isEmpty())
        critical(QStringLiteral("You must supply a emailaddress."));
    if (password.isEmpty())
        critical(QStringLiteral("You must supply a password."));
    if (userName.isEmpty() || password.isEmpty()) {
        setSaveEnabled(true);
        return;
    }

    // The previous account is kept so that a failed write or a rejected login can put it back.
    m_previousUserName = m_settings.getUsername();
    m_previousPassword = m_settings.getPassword();
    m_settings.setPassword(password);
    m_settings.setUsername(userName);
    if (!saveSettings()) {
        m_settings.setUsername(m_previousUserName);
        m_settings.setPassword(m_previousPassword);
        setSaveEnabled(true);
        return;
    }
    // Set before connecting, so the disconnect ending this login is recognised as ours.
    m_loginUnderWay = true;
    objCommunicator->ConnectToServer();
}

void SettingsLogin::objCommunicator_ConnectedToServer(const QString &strAccountGUID)
{
    // Success: the server's GUID is stored with the new account, the main window is told, and any
    // earlier error is cleared so the disconnect below closes the window.
    setSaveEnabled(true);
    m_settings.setAccountGUID(strAccountGUID);
    saveSettings();
    if (m_main.accountStored)
        m_main.accountStored();
    m_pendingError.clear();
    objCommunicator->Disconnect();
}

void SettingsLogin::objCommunicator_DisconnectedFromServer()
{
    // std::exchange reads and clears the flag at once, so only the first disconnect after our
    // login acts.
    if (!std::exchange(m_loginUnderWay, false))
        return;
    // After an error m_pendingError is set, so the window stays open. For example: wrong password,
    // error message set, Disconnect, and this returns without closing.
    if (m_pendingError.isEmpty())
        emit closeRequested();
}

void SettingsLogin::objCommunicator_ErrorOccured(const QString &strError)
{
    setSaveEnabled(true);
    m_settings.setUsername(m_previousUserName);
    m_settings.setPassword(m_previousPassword);
    saveSettings();
    // A rejected login gets a clearer message and no tray failure icon; any other error is shown
    // as sent and reported to the main window.
    if (strError.contains(QLatin1String("Login information not correct"))) {
        m_pendingError = QStringLiteral("Login information is not correct. Please check the emailaddress and password.");
    } else {
        m_pendingError = strError;
        if (m_main.loginFailed)
            m_main.loginFailed();
    }
    critical(m_pendingError);
    objCommunicator->Disconnect();
    setSaveEnabled(true);
}
