#pragma once

#include "OutboxBrowser.h"

class QWebEngineView;

// The outbox's pages inside the window, in Qt WebEngine. The browser's own
// error page shows when a host does not answer; nothing here waits for it.
class EmbeddedBrowser : public OutboxBrowser
{
    Q_OBJECT
public:
    explicit EmbeddedBrowser(QWidget *parent = nullptr);

    Kind kind() const override { return Kind::Embedded; }
    void navigate(const QString &url) override;

    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineView *m_view;
};
