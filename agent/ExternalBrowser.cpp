/*
 * Stands in for a browser pane. navigate hands the address to the UrlOpener, shows in a centred
 * label whether it opened, and emits pageLoaded at once with that outcome. The pane is painted
 * white.
 */
#include "ExternalBrowser.h"

#include "UrlOpener.h"

#include <QLabel>
#include <QVBoxLayout>

ExternalBrowser::ExternalBrowser(UrlOpener &opener, QWidget *parent)
    : OutboxBrowser(parent)
    , m_opener(opener)
    , m_notice(new QLabel(this))
{
    setObjectName(QStringLiteral("webbrowser"));
    m_notice->setObjectName(QStringLiteral("labelBrowserNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #5a6b80;"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_notice);
    // Without autofill, the white Window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void ExternalBrowser::navigate(const QString &url)
{
    m_requestedUrl = url;
    // Clearing neither calls the opener nor emits pageLoaded, which matches the embedded browser:
    // it does not report the blank page either.
    if (url == QLatin1String(kBlank)) {
        m_notice->clear();
        return;
    }
    // The address carries the password: it goes to the browser and nowhere else.
    const bool opened = m_opener.open(url);
    m_notice->setText(opened ? QStringLiteral("The page has opened in your web browser.")
                             : QStringLiteral("The page could not be opened: no web browser answered."));
    emit pageLoaded(opened);
}

// The notice now shown; it is empty after a blank navigation.
QString ExternalBrowser::noticeText() const
{
    return m_notice->text();
}
