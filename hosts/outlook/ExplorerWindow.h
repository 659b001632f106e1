#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class HostApplication;
class HostMessageWindow;
class MessageWindow;
class QListWidget;
class QTreeWidget;

// The simulated Outlook's main window: the folders Inbox, Drafts and Sent
// Items, the messages of the chosen folder, and commands for a new e-mail,
// contact or meeting request. It opens a message window for every window the
// application displays; closing it closes Outlook.
class ExplorerWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ExplorerWindow(HostApplication &application, QWidget *parent = nullptr);
    ~ExplorerWindow() override;

    // Lines for the status bar (add-ins that were not loaded, for example).
    void showNotices(const QStringList &notices);
    MessageWindow *windowOf(const std::shared_ptr<HostMessageWindow> &inspector) const;
    void showFolder(int folder);

    // Runs once when the main window closes, after the explorer's Close event.
    std::function<void()> onShutdown;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void openSelected();

    HostApplication &m_application;
    QListWidget *m_folders;
    QTreeWidget *m_messages;
    QList<QPointer<MessageWindow>> m_windows;
    bool m_shutDown = false;
};
