/*
 * Shows the outbox pages in a QWebEngineView that fills the widget, and passes its loadFinished on
 * as pageLoaded.
 */
#include "EmbeddedBrowser.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

EmbeddedBrowser::EmbeddedBrowser(QWidget *parent)
    : OutboxBrowser(parent)
    , m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("webbrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // Loading kBlank only clears the pane, so its finish is not reported as a page.
        if (m_view->url() != QUrl(QString::fromLatin1(kBlank)))
            emit pageLoaded(ok);
    });
}

void EmbeddedBrowser::navigate(const QString &url)
{
    // Recorded before the load starts, so requestedUrl already holds the new address while the
    // page is still loading.
    m_requestedUrl = url;
    // The address is encoded already; a tolerant read would decode "%26" in a password.
    m_view->setUrl(QUrl(url, QUrl::StrictMode));
}
