/*
 * Non-modal dialog that gives two ways out when an e-mail exceeds the account's data. The upgrade
 * button opens the upgrade address built from the settings and leaves the dialog open; the cancel
 * button runs the cancel callback, if one was given, and closes. Form_Load, called from the
 * constructor, refreshes the banner and sets the texts.
 */
#include "frmDataLimit.h"

#include "AppSettings.h"
#include "DialogPage.h"
#include "HeaderBanner.h"
#include "ServiceUrls.h"
#include "UrlOpener.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmDataLimit::frmDataLimit(const AppSettings &settings, UrlOpener &urls, std::function<void()> cancelTransfer,
                           QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_urls(urls)
    , m_cancelTransfer(std::move(cancelTransfer))
{
    setModal(false);

    ImageHeader = new HeaderBanner(settings, this);
    LabelIntroduction = new QLabel(this);
    LabelIntroduction->setWordWrap(true);
    LabelIntroduction->setTextFormat(Qt::PlainText);

    cmdOk = new QPushButton(QStringLiteral("Upgrade datalimit"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel transfer"), this);
    cmdOk->setDefault(true);
    cmdOk->setMinimumWidth(120);
    cmdCancel->setMinimumWidth(120);
    auto *body = new QVBoxLayout;
    body->setSpacing(10);
    body->addWidget(LabelIntroduction);
    body->addSpacing(8);
    DialogPage::assemble(this, ImageHeader, body, {cmdOk, cmdCancel});

    // The address is built anew from the current settings on each click.
    connect(cmdOk, &QPushButton::clicked, this, [this] { m_urls.open(ServiceUrls(m_settings).upgradeDataLimitUrl()); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        // An empty callback is allowed; the dialog still closes.
        if (m_cancelTransfer)
            m_cancelTransfer();
        close();
    });
    Form_Load();
}

void frmDataLimit::Form_Load()
{
    ImageHeader->refresh();
    setWindowTitle(QStringLiteral(" Datalimit reached"));
    LabelIntroduction->setText(QStringLiteral(
        "The e-mail you wish to send, is larger than the amount of data that is available for your account. "
        "Upgrade the data limit of your account to send this e-mail."));
}
