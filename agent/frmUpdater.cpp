/*
 * Shows a non-modal notice that a newer client exists. "Download update" opens the download
 * address from AppSettings and leaves the window open. The second button closes the window and
 * then runs the endAgent callback, if one was given. Form_Load refreshes the banner and sets the
 * text; the constructor runs it once.
 */
#include "frmUpdater.h"

#include "AppSettings.h"
#include "DialogPage.h"
#include "HeaderBanner.h"
#include "UrlOpener.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmUpdater::frmUpdater(const AppSettings &settings, UrlOpener &urls, std::function<void()> endAgent, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_urls(urls)
    , m_endAgent(std::move(endAgent))
{
    setWindowTitle(QStringLiteral("Update your client"));
    setModal(false);

    ImageHeader = new HeaderBanner(settings, this);
    Label1 = new QLabel(QStringLiteral("A new version is available"), this);
    QFont heading = Label1->font();
    heading.setBold(true);
    // The heading is bold and 15 percent larger than the default font.
    heading.setPointSizeF(heading.pointSizeF() * 1.15);
    Label1->setFont(heading);
    LabelIntroduction = new QLabel(this);
    LabelIntroduction->setWordWrap(true);
    // Plain text shows the message literally, keeping its line break and wrapping the rest.
    LabelIntroduction->setTextFormat(Qt::PlainText);

    cmdGetUpdate = new QPushButton(QStringLiteral("Download update"), this);
    // The button labelled Cancel is the one that ends the agent.
    cmdUpdate = new QPushButton(QStringLiteral("Cancel"), this);
    cmdGetUpdate->setDefault(true);
    cmdGetUpdate->setMinimumWidth(120);
    auto *body = new QVBoxLayout;
    body->setSpacing(10);
    body->addWidget(Label1);
    body->addWidget(LabelIntroduction);
    body->addSpacing(8);
    DialogPage::assemble(this, ImageHeader, body, {cmdGetUpdate, cmdUpdate});

    connect(cmdGetUpdate, &QPushButton::clicked, this, [this] { m_urls.open(m_settings.getUpdateDownloadUrl()); });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] {
        close();
        // An empty callback only closes the window.
        if (m_endAgent)
            m_endAgent();
    });
    Form_Load();
}

void frmUpdater::Form_Load()
{
    ImageHeader->refresh();
    LabelIntroduction->setText(QStringLiteral("There is a new version of the Porvalo client available.\n"
                                              "To continue using this software you need to update to the latest "
                                              "version. Updating the software takes only a few minutes."));
}
