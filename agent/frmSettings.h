#pragma once

#include "SettingsLogin.h"

#include <QDialog>

class AppSettings;
class ApplicationLog;
class HeaderBanner;
class MessageBoxService;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class UrlOpener;

// The account settings window: e-mail address and password of the service
// account, checked by a login when saved (SettingsLogin does the work), and
// links to the account's pages on the web site. Modeless; the agent keeps
// one and fills it again each time it is opened.
class frmSettings : public QDialog
{
    Q_OBJECT
public:
    frmSettings(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes, UrlOpener &urls,
                SettingsLogin::MainWindow main, QWidget *parent = nullptr);
    ~frmSettings() override;

    // Fills the boxes from the stored account; run before each showing.
    void Form_Load();
    // Brings the window to the front even when another program has the focus.
    void ForceSetFocus();

    SettingsLogin &login() { return *m_login; }

    HeaderBanner *ImageHeader;
    QGroupBox *Frame1;
    QLabel *LabelUserName;
    QLineEdit *txtUserName;
    QLabel *LabelPassword;
    QLineEdit *txtPassword;
    QLabel *labelForgotPassword;
    QGroupBox *Frame2;
    QPushButton *cmdChangeSettings;
    QLabel *lblWebsite;
    QLabel *lblAdvanced;
    QPushButton *cmdSave;
    QPushButton *cmdCancel;

protected:
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cmdChangeSettings_Click();

    AppSettings &m_settings;
    UrlOpener &m_urls;
    SettingsLogin *m_login;
};
