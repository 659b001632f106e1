#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AppSettings;
class ApplicationLog;
class MessageBoxService;
class ServerCommunicator;
class TcpSocket;

// What the account settings window does, without the window: checks the
// entered account, stores it and proves it by logging in to the transfer
// server with a communicator and a connection of its own (the agent's own
// connection may be busy). A failed login puts the previous account back in
// settings.cfg; a successful one stores the account GUID and asks the window
// to close once the server has let go of us.
class SettingsLogin : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Settings";

    // How the login reaches the agent's main window.
    struct MainWindow
    {
        std::function<bool()> emailBeingSent;   // the progress window's Cancel is enabled
        std::function<void()> accountStored;    // refresh the header picture for the new account
        std::function<void()> loginFailed;      // show the failure icon in the tray
    };

    SettingsLogin(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes, MainWindow main,
                  QObject *parent = nullptr);
    ~SettingsLogin() override;

    // The Save button.
    void cmdSave_Click(const QString &userName, const QString &password);
    // Enter in the password box: the same save, except while one is under way.
    void txtPassword_Enter(const QString &userName, const QString &password);
    // Closing the window: the connection goes with it.
    void closeConnection();

    bool saveEnabled() const { return m_saveEnabled; }
    void setSaveEnabled(bool enabled);
    QString pendingError() const { return m_pendingError; }
    ServerCommunicator &communicator() { return *objCommunicator; }

signals:
    void saveEnabledChanged(bool enabled);
    void closeRequested();

private:
    void loginSave(const QString &userName, const QString &password);
    void critical(const QString &text);
    bool saveSettings();

    void objCommunicator_ConnectedToServer(const QString &strAccountGUID);
    void objCommunicator_DisconnectedFromServer();
    void objCommunicator_ErrorOccured(const QString &strError);

    AppSettings &m_settings;
    ApplicationLog &m_log;
    MessageBoxService &m_messageBoxes;
    MainWindow m_main;
    TcpSocket *Winsock1;
    ServerCommunicator *objCommunicator;
    QString m_previousUserName;
    QString m_previousPassword;
    QString m_pendingError;
    bool m_saveEnabled = true;
    // A login of ours is under way or ending; a late event of a login the
    // window gave up on (closed meanwhile) must not close it when reopened.
    bool m_loginUnderWay = false;
};
