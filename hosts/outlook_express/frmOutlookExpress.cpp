/*
 * Shows the main window: Create Mail, the Sent Items list and the plug-in status. Each
 * windowOpened signal from the host creates a frmMessage child for that window. Sent Items is
 * reloaded from disk whenever messageSent fires, and the status label follows attachedChanged.
 */
#include "frmOutlookExpress.h"

#include "OutlookExpressHost.h"
#include "frmMessage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

frmOutlookExpress::frmOutlookExpress(OutlookExpressHost &host, QWidget *parent)
    : QMainWindow(parent)
    , m_host(host)
    , m_sent(new QListWidget(this))
    , m_hook(new QLabel(this))
{
    setWindowTitle(tr("Outlook Express"));
    resize(560, 360);
    QToolBar *toolbar = addToolBar(tr("Main"));
    // The new window appears through the windowOpened signal, not directly here.
    toolbar->addAction(tr("Create Mail"), this, [this] { m_host.newMessage(); });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(tr("Sent Items"), central));
    layout->addWidget(m_sent);
    setCentralWidget(central);
    statusBar()->addWidget(m_hook);

    connect(m_sent, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Each item holds the file path in Qt::UserRole, set in refreshSentItems.
        m_host.openSent(item->data(Qt::UserRole).toString());
    });
    connect(&host, &OutlookExpressHost::windowOpened, this, &frmOutlookExpress::windowOpened);
    connect(&host, &OutlookExpressHost::messageSent, this, [this] { refreshSentItems(); });
    connect(&host, &OutlookExpressHost::attachedChanged, this, [this](bool attached) {
        m_hook->setText(attached ? tr("A plug-in is attached.") : tr("No plug-in attached."));
    });
    m_hook->setText(tr("No plug-in attached."));
    // The list is filled once at start, then again after each send.
    refreshSentItems();
}

void frmOutlookExpress::refreshSentItems()
{
    m_sent->clear();
    for (const QString &file : m_host.sentItems().files()) {
        SentItems::Message message;
        // Files that cannot be read are left out of the list without a message.
        if (!SentItems::read(file, &message))
            continue;
        auto *item = new QListWidgetItem(
            tr("%1 — to %2").arg(message.subject.isEmpty() ? tr("(no subject)") : message.subject, message.to), m_sent);
        item->setData(Qt::UserRole, file);
        item->setToolTip(QFileInfo(file).fileName());
    }
}

void frmOutlookExpress::windowOpened(qint32 id)
{
    // Each window is created as a child of the main window, so messageWindow can find it with
    // findChildren; WA_DeleteOnClose frees it when it closes.
    auto *window = new frmMessage(m_host, id, this);
    window->show();
}

void frmOutlookExpress::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The quit is explicit because main turns off quitting on the last window closed.
    QCoreApplication::quit();
}

QWidget *frmOutlookExpress::messageWindow(qint32 id) const
{
    for (frmMessage *window : findChildren<frmMessage *>()) {
        // A closed window stays hidden until its deferred deletion, so hidden windows are skipped.
        if (window->id() == id && !window->isHidden())
            return window;
    }
    return nullptr;
}
