#pragma once

#include <QWidget>

class OutlookExpressHost;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolBar;

// One message window of the simulated Outlook Express: a toolbar (Send and
// the buttons a plug-in placed), To, Subject and the HTML body. A window for
// reading shows the same, read-only, without Send.
class frmMessage : public QWidget
{
    Q_OBJECT
public:
    frmMessage(OutlookExpressHost &host, qint32 id, QWidget *parent = nullptr);

    qint32 id() const { return m_id; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();
    void rebuildToolbar();
    void bodyEdited();

    OutlookExpressHost &m_host;
    qint32 m_id;
    bool m_closedByHost = false;
    bool m_updating = false;
    bool m_refreshPending = false;
    QString m_shownHtml;
    QToolBar *m_toolbar;
    QLineEdit *m_to;
    QLineEdit *m_subject;
    QTextEdit *m_body;
    QLabel *m_note;
};
