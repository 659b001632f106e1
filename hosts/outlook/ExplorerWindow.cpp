/*
 * Main window that lists the mail store's three folders and the messages of the chosen one, and
 * turns the application's display and close callbacks into message windows. The constructor
 * installs onDisplay and onClosed on the application and the destructor removes them. Message
 * windows are tracked by QPointer, so entries for deleted windows turn null and are skipped.
 * Closing the main window closes every open message window, then closes the explorer in the
 * application, then runs onShutdown, once.
 */
#include "ExplorerWindow.h"

#include "HostApplication.h"
#include "HostMessageWindow.h"
#include "HostMailItem.h"
#include "HostOtherItem.h"
#include "MessageWindow.h"
#include "MailStore.h"

#include <QCloseEvent>

#include <algorithm>
#include <QListWidget>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// These are row numbers of the folder list, so they must match the order of addItems below.
enum Folder { Inbox = 0, Drafts = 1, SentItems = 2 };

} // namespace

ExplorerWindow::ExplorerWindow(HostApplication &application, QWidget *parent)
    : QMainWindow(parent)
    , m_application(application)
    , m_folders(new QListWidget(this))
    , m_messages(new QTreeWidget(this))
{
    setWindowTitle(tr("Inbox - Microsoft Outlook (simulated, version %1)").arg(m_application.Version()));
    auto *tools = addToolBar(tr("Standard"));
    tools->setObjectName(QStringLiteral("standard"));
    tools->addAction(tr("New e-mail"), this, [this] { m_application.display(m_application.newMailItem()); });
    tools->addAction(tr("New contact"), this, [this] {
        m_application.display(std::make_shared<HostOtherItem>(Outlook::olContact, tr("New contact")));
    });
    tools->addAction(tr("New meeting request"), this, [this] {
        m_application.display(std::make_shared<HostOtherItem>(Outlook::olAppointment, tr("New meeting")));
    });

    m_folders->setObjectName(QStringLiteral("folders"));
    m_folders->addItems({tr("Inbox"), tr("Drafts"), tr("Sent Items")});
    m_messages->setObjectName(QStringLiteral("messages"));
    m_messages->setHeaderLabels({tr("Subject"), tr("To"), tr("Sent")});
    m_messages->setRootIsDecorated(false);
    m_messages->setColumnWidth(0, 300);
    m_messages->setColumnWidth(1, 220);
    auto *split = new QSplitter(this);
    split->addWidget(m_folders);
    split->addWidget(m_messages);
    split->setStretchFactor(1, 1);
    setCentralWidget(split);
    connect(m_folders, &QListWidget::currentRowChanged, this, &ExplorerWindow::showFolder);
    connect(m_messages, &QTreeWidget::itemActivated, this, [this] { openSelected(); });

    m_application.onDisplay = [this](const std::shared_ptr<HostMessageWindow> &inspector) {
        auto *window = new MessageWindow(m_application, inspector);
        // Cascaded beside the folders, so the main window's status stays in sight.
        const int open = static_cast<int>(std::count_if(m_windows.cbegin(), m_windows.cend(),
                                                        [](const auto &w) { return !w.isNull(); }));
        // Only live windows count, and the offset wraps every 8. With 3 open, the new window lands
        // 330,180 from the main window; with 8 open it goes back to 240,90.
        window->move(pos() + QPoint(240 + 30 * (open % 8), 90 + 30 * (open % 8)));
        m_windows.append(window);
        window->show();
    };
    m_application.onClosed = [this](const std::shared_ptr<HostMessageWindow> &inspector) {
        // The close is queued, so the widget closes after the current call returns. If the
        // inspector then reports closed, closeEvent accepts without asking the application again.
        if (MessageWindow *window = windowOf(inspector))
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        // The current folder is redrawn from the store once the window has gone.
        showFolder(m_folders->currentRow());
    };
    // Selecting Inbox fires currentRowChanged, which fills the message list.
    m_folders->setCurrentRow(Inbox);
    resize(900, 560);
}

ExplorerWindow::~ExplorerWindow()
{
    // The callbacks are cleared so the application never calls into a destroyed window.
    m_application.onDisplay = nullptr;
    m_application.onClosed = nullptr;
}

void ExplorerWindow::showNotices(const QStringList &notices)
{
    // An empty list leaves the status bar as it is.
    if (!notices.isEmpty())
        statusBar()->showMessage(notices.join(QStringLiteral("  ")));
}

MessageWindow *ExplorerWindow::windowOf(const std::shared_ptr<HostMessageWindow> &inspector) const
{
    for (const auto &window : m_windows) {
        if (window && window->inspector() == inspector)
            return window;
    }
    return nullptr;
}

void ExplorerWindow::showFolder(int folder)
{
    // A call for a row that is not selected only selects it. The resulting currentRowChanged calls
    // back here with matching rows, and the list is filled on that pass.
    if (m_folders->currentRow() != folder) {
        m_folders->setCurrentRow(folder); // comes back here through the selection
        return;
    }
    m_messages->clear();
    const MailStore &store = m_application.store();
    // Any row other than Inbox or Drafts, including -1 when nothing is selected, shows Sent Items.
    const auto items = folder == Inbox ? store.inbox() : folder == Drafts ? store.drafts() : store.sentItems();
    for (int i = 0; i < items.size(); ++i) {
        const auto &item = items.at(i);
        auto *row = new QTreeWidgetItem(m_messages, {item->Subject().isEmpty() ? tr("(no subject)") : item->Subject(),
                                                     item->To(), item->sentOn().toString(QStringLiteral("yyyy-MM-dd hh:mm"))});
        // The row keeps its position in the folder's list, which openSelected uses to find the
        // item again.
        row->setData(0, Qt::UserRole, i);
    }
    setWindowTitle(tr("%1 - Microsoft Outlook (simulated, version %2)")
                       .arg(m_folders->item(folder) ? m_folders->item(folder)->text() : QString(), m_application.Version()));
}

void ExplorerWindow::openSelected()
{
    const int folder = m_folders->currentRow();
    QTreeWidgetItem *row = m_messages->currentItem();
    if (!row)
        return;
    const MailStore &store = m_application.store();
    // The list is fetched again. The index is bounds-checked because the store may hold fewer
    // items than when the list was drawn.
    const auto items = folder == Inbox ? store.inbox() : folder == Drafts ? store.drafts() : store.sentItems();
    const int index = row->data(0, Qt::UserRole).toInt();
    if (index >= 0 && index < items.size())
        m_application.display(items.at(index));
}

void ExplorerWindow::closeEvent(QCloseEvent *event)
{
    // This guard makes the shutdown steps run only on the first close, however often closeEvent
    // comes.
    if (!m_shutDown) {
        m_shutDown = true;
        for (const auto &window : std::as_const(m_windows)) {
            if (window)
                window->close();
        }
        m_application.closeExplorer();
        if (onShutdown)
            onShutdown();
    }
    // The main window always closes, whatever the add-ins or message windows did.
    event->accept();
}
