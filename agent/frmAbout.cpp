/*
 * Builds the non-modal About dialog: a header banner, a bold heading with the client's version, a
 * one-line description and a website link, assembled by DialogPage with a single OK button.
 * Form_Load fills in the banner, the heading and the link. It runs once from the constructor, and
 * calling it again refreshes them.
 */
#include "frmAbout.h"

#include "AppSettings.h"
#include "DialogPage.h"
#include "HeaderBanner.h"
#include "ServiceEndpoints.h"
#include "ServiceUrls.h"
#include "UrlOpener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmAbout::frmAbout(const AppSettings &settings, UrlOpener &urls, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_urls(urls)
{
    setWindowTitle(QStringLiteral("About"));
    setModal(false);

    ImageHeader = new HeaderBanner(settings, this);
    LabelIntroduction = new QLabel(this);
    QFont heading = LabelIntroduction->font();
    heading.setBold(true);
    // The heading is bold and 15% larger than the label's default font.
    heading.setPointSizeF(heading.pointSizeF() * 1.15);
    LabelIntroduction->setFont(heading);
    Label1 = new QLabel(QStringLiteral("Sends files that are too large for ordinary e-mail."), this);
    Label1->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Website:"), this);
    LabelWebsite = new QLabel(this);
    LabelWebsite->setTextFormat(Qt::RichText);
    LabelWebsite->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    LabelWebsite->setCursor(Qt::PointingHandCursor);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    auto *website = new QHBoxLayout;
    website->setSpacing(6);
    website->addWidget(Label2);
    website->addWidget(LabelWebsite);
    website->addStretch();

    auto *body = new QVBoxLayout;
    body->setSpacing(8);
    body->addWidget(LabelIntroduction);
    body->addWidget(Label1);
    body->addLayout(website);
    body->addSpacing(10);
    DialogPage::assemble(this, ImageHeader, body, {cmdOK});

    // The link's href is only "#", and a click opens websiteUrl through the injected opener,
    // whatever the href says.
    connect(LabelWebsite, &QLabel::linkActivated, this, [this] { m_urls.open(ServiceUrls(m_settings).websiteUrl()); });
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);
    Form_Load();
}

QString frmAbout::introductionText()
{
    // The numeric version packs three parts at thousand steps: 3002002 splits into 3, 2 and 2 and
    // shows as "3.2.2".
    const int version = AppSettings::kNumericVersion;
    return QStringLiteral("%1 client, version %2.%3.%4")
        .arg(QLatin1String(ServiceEndpoints::kWebDomain))
        .arg(version / 1000000)
        .arg(version / 1000 % 1000)
        .arg(version % 1000);
}

void frmAbout::Form_Load()
{
    ImageHeader->refresh();
    LabelIntroduction->setText(introductionText());
    // The link shows where it leads rather than being an invisible hot spot.
    const QString site = ServiceUrls(m_settings).websiteUrl();
    // The address is HTML-escaped so that characters such as "&" show as written in the rich-text
    // label.
    LabelWebsite->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(site.toHtmlEscaped()));
}
