#pragma once

#include "OutboxBrowser.h"

class QLabel;

// The outbox's pages without an embedded browser: each opens in the user's
// default browser, and the pane says where it went.
class ExternalBrowser : public OutboxBrowser
{
    Q_OBJECT
public:
    ExternalBrowser(UrlOpener &opener, QWidget *parent = nullptr);

    Kind kind() const override { return Kind::DefaultBrowser; }
    void navigate(const QString &url) override;

    QString noticeText() const;

private:
    UrlOpener &m_opener;
    QLabel *m_notice;
};
