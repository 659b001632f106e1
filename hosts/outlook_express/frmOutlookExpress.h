#pragma once

#include <QMainWindow>

class OutlookExpressHost;
class QLabel;
class QListWidget;

// The main window of the simulated Outlook Express: Create Mail, the Sent
// Items (a double click opens one for reading) and whether a plug-in's hook
// is attached. Closing it ends Outlook Express.
class frmOutlookExpress : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmOutlookExpress(OutlookExpressHost &host, QWidget *parent = nullptr);

    void refreshSentItems();
    // The open window of message window `id`, or null.
    QWidget *messageWindow(qint32 id) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void windowOpened(qint32 id);

    OutlookExpressHost &m_host;
    QListWidget *m_sent;
    QLabel *m_hook;
};
