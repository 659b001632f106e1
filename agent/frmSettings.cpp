/*
 * Builds the account settings dialog and leaves the real work to a SettingsLogin it owns. Save and
 * Enter in the password box pass the typed address and password to it, and its signals switch the
 * Save button on or off and close the window. The links and the "Change my account settings"
 * button open service pages that ServiceUrls builds from the stored settings. Form_Load refills
 * the boxes from AppSettings. Hiding the window for any reason tells the login to close its
 * connection.
 */
#include "frmSettings.h"

#include "AppSettings.h"
#include "DialogPage.h"
#include "HeaderBanner.h"
#include "ServiceUrls.h"
#include "UrlOpener.h"
#include "WindowCommon.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a rich-text label with a single "#" link. The caption is HTML-escaped so characters such
// as & or < show literally. Callers react to linkActivated instead of following the address.
QLabel *linkLabel(const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(caption.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

frmSettings::frmSettings(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes, UrlOpener &urls,
                         SettingsLogin::MainWindow main, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_urls(urls)
    , m_login(new SettingsLogin(settings, log, messageBoxes, std::move(main), this))
{
    setWindowTitle(QStringLiteral("Change your settings"));
    setModal(false);

    ImageHeader = new HeaderBanner(settings, this);

    Frame1 = new QGroupBox(QStringLiteral("Account settings"), this);
    LabelUserName = new QLabel(QStringLiteral("Email address:"), Frame1);
    txtUserName = new QLineEdit(Frame1);
    LabelPassword = new QLabel(QStringLiteral("Password:"), Frame1);
    txtPassword = new QLineEdit(Frame1);
    txtPassword->setEchoMode(QLineEdit::Password);
    LabelUserName->setBuddy(txtUserName);
    LabelPassword->setBuddy(txtPassword);
    // The forgotten-password link sits under the password box, in the field column with an empty
    // label.
    labelForgotPassword = linkLabel(QStringLiteral("Forgotten your password?"), Frame1);
    auto *loginFields = new QFormLayout(Frame1);
    loginFields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    loginFields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    loginFields->setHorizontalSpacing(12);
    loginFields->setVerticalSpacing(8);
    loginFields->addRow(LabelUserName, txtUserName);
    loginFields->addRow(LabelPassword, txtPassword);
    loginFields->addRow(QString(), labelForgotPassword);

    Frame2 = new QGroupBox(QStringLiteral("Account settings"), this);
    cmdChangeSettings = new QPushButton(QStringLiteral("Change my account settings"), Frame2);
    cmdChangeSettings->setAutoDefault(false);
    lblWebsite = linkLabel(QStringLiteral("Change my account settings"), Frame2);
    lblWebsite->setToolTip(QStringLiteral("Opens your account's preferences in your browser"));
    auto *websiteRow = new QHBoxLayout(Frame2);
    websiteRow->addWidget(lblWebsite);
    websiteRow->addStretch();
    websiteRow->addWidget(cmdChangeSettings);

    lblAdvanced = new QLabel(this);
    lblAdvanced->hide();

    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter in the password box saves on its own; no button may take it too.
    cmdSave->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    auto *body = new QVBoxLayout;
    body->setSpacing(12);
    body->addWidget(Frame1);
    body->addWidget(Frame2);
    body->addWidget(lblAdvanced);
    DialogPage::assemble(this, ImageHeader, body, {cmdSave, cmdCancel});

    // Save sends whatever is typed now, not the stored account.
    connect(cmdSave, &QPushButton::clicked, this,
            [this] { m_login->cmdSave_Click(txtUserName->text(), txtPassword->text()); });
    // While the login has saving switched off, Enter is ignored, just as the disabled Save button
    // would be. Otherwise focus returns to the address box and the login is started.
    connect(txtPassword, &QLineEdit::returnPressed, this, [this] {
        if (!m_login->saveEnabled())
            return;
        txtUserName->setFocus();
        m_login->txtPassword_Enter(txtUserName->text(), txtPassword->text());
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdChangeSettings, &QPushButton::clicked, this, &frmSettings::cmdChangeSettings_Click);
    // The link opens the preferences page even with no stored user name. The button's handler
    // below checks for one first.
    connect(lblWebsite, &QLabel::linkActivated, this, [this] { m_urls.open(ServiceUrls(m_settings).preferencesUrl()); });
    connect(labelForgotPassword, &QLabel::linkActivated, this,
            [this] { m_urls.open(ServiceUrls(m_settings).forgotPasswordUrl()); });
    // The login alone decides when Save is enabled, after this dialog's first setup.
    connect(m_login, &SettingsLogin::saveEnabledChanged, cmdSave, &QWidget::setEnabled);
    connect(m_login, &SettingsLogin::closeRequested, this, &QWidget::close);

    // Filled once here, so the dialog has values even before the agent's next Form_Load.
    Form_Load();
}

frmSettings::~frmSettings() = default;

// Save is switched on both in the login and on the button itself. Each opening therefore starts
// with saving allowed, whatever state the last one ended in.
void frmSettings::Form_Load()
{
    ImageHeader->refresh();
    txtUserName->setText(m_settings.getUsername());
    txtPassword->setText(m_settings.getPassword());
    lblWebsite->setEnabled(true);
    m_login->setSaveEnabled(true);
    cmdSave->setEnabled(true);
    txtUserName->setFocus();
}

void frmSettings::ForceSetFocus()
{
    WindowCommon::BringWindowToFront(this);
}

// Only the stored user name is checked, not the text in the box.
void frmSettings::cmdChangeSettings_Click()
{
    if (!m_settings.getUsername().isEmpty())
        m_urls.open(ServiceUrls(m_settings).preferencesUrl());
}

void frmSettings::hideEvent(QHideEvent *event)
{
    // Closed, cancelled or escaped: a login under way ends with the window.
    m_login->closeConnection();
    QDialog::hideEvent(event);
}

void frmSettings::keyPressEvent(QKeyEvent *event)
{
    // QDialog would take Enter for a default button; the password box has
    // its own handler and the other boxes do nothing with it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
