#pragma once

#include <QWidget>

#include <memory>

class CommandBarArea;
class HostApplication;
class HostCommandBarButton;
class HostMessageWindow;
class HostMailItem;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;

// A message window of the simulated Outlook: the command bars, To, Cc,
// Subject, the body as plain text or HTML, and Send. What the user types
// goes into the mail item at once, so add-ins always read the current
// message. A sent message opens read-only; other items show their title.
class MessageWindow : public QWidget
{
    Q_OBJECT
public:
    MessageWindow(HostApplication &application, std::shared_ptr<HostMessageWindow> inspector, QWidget *parent = nullptr);

    std::shared_ptr<HostMessageWindow> inspector() const { return m_inspector; }
    // The window's Send, as the user's click.
    void send();
    // Shows the item's current content again (after an add-in changed it).
    void reload();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buttonClicked(const std::shared_ptr<HostCommandBarButton> &button);
    void attachFiles();
    void formatChosen(int index);
    void bodyEdited();
    void showAttachments();
    bool guarded(const char *what, const std::function<void()> &action);

    HostApplication &m_application;
    std::shared_ptr<HostMessageWindow> m_inspector;
    std::shared_ptr<HostMailItem> m_mail;
    CommandBarArea *m_bars;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_cc = nullptr;
    QLineEdit *m_subject = nullptr;
    QComboBox *m_format = nullptr;
    QTextEdit *m_body = nullptr;
    QLabel *m_attachments = nullptr;
    QPushButton *m_send = nullptr;
    bool m_loading = false;
    bool m_closedByModel = false;
};
