#pragma once

#include "OutboxBrowser.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>

#include <array>
#include <functional>

class AgentWindows;
class AppSettings;
class ApplicationLog;
class EmailQueue;
class QAction;
class QFrame;
class QLabel;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TransferControl;
class TransferProgress;
class UrlOpener;

// Kestrun's main visible window: the queue at a glance (delete an e-mail, the
// one being sent is cancelled first) and the account's pages of the online
// system, signed in through the page address. One shared instance, hidden and
// shown; closing it or "Exit" unloads only the window.
class frmOutbox : public QMainWindow
{
    Q_OBJECT
public:
    enum HeaderButton { CreateButton = 0, ReceiveButton = 1, SendingStatusButton = 2, CancelButton = 3, SettingsButton = 4 };
    enum ButtonState { Normal = 0, Hovered = 1, Disabled = 2 };
    static constexpr int kHeaderButtons = 5;
    static constexpr int kPaneEntries = 6;
    static constexpr int kUpdateMs = 2000;
    static constexpr int kMenuResetMs = 250;
    static constexpr int kMinimumWidthTwips = 9000;
    static constexpr int kMinimumHeightTwips = 5000;

    // The online system's pages, relative to its root and already encoded.
    static const QString kPageGuests;
    static const QString kPagePreferences;
    static const QString kPageUsers;
    static const QString kPageBranding;
    static const QString kPageStatisticsSent;
    static const QString kPageStatisticsReceived;
    static const QString kPageSentItems;
    static const QString kPageReceived;

    // `control` and `progress` are the agent's (null without a main form: no
    // e-mail is then being sent). The browser is embedded where the build
    // has Qt WebEngine.
    frmOutbox(AppSettings &settings, EmailQueue &queue, AgentWindows &windows, UrlOpener &opener,
              ApplicationLog &log, TransferControl *control, TransferProgress *progress,
              OutboxBrowser::Kind browserKind = OutboxBrowser::preferredKind(), QWidget *parent = nullptr);
    ~frmOutbox() override;

    // Refreshes the list when the queue's count differs from the one it was
    // built from; cheap otherwise.
    void UpdateOutbox();
    void SetStatusButtonLabel(const QString &text);
    // A page of the online system through the login; a blank page without a user name.
    void ShowPage(const QString &page);
    void ShowOutboxList();
    // The login address of a page, or empty without a user name.
    QString pageUrl(const QString &page) const;

    int headerState(int button) const { return m_state.at(button); }
    // The picture table entry each header button shows now.
    int headerPictureIndex(int button) const { return m_shownPicture.at(button); }
    bool listShown() const;
    // Where the pointer is; tests put it where they like.
    void setCursorSource(std::function<QPoint()> source) { m_cursorPosition = std::move(source); }

    QLabel *imageHeaderLeft;
    QLabel *imageHeaderRight;
    std::array<QLabel *, kHeaderButtons> imageHeaderButton;
    std::array<QLabel *, kHeaderButtons> labelHeaderButton;
    QFrame *frameLeftPane;
    std::array<QLabel *, kPaneEntries> pictureButtonLeftPane;
    QFrame *frameRightPane;
    QTreeWidget *listviewOutbox;
    OutboxBrowser *webbrowser;
    QStatusBar *StatusBarOutbox;
    QTimer *timerOutboxUpdater;
    QTimer *timerMenuResetter;

    QAction *menu_createemail;
    QAction *menu_requestfiles;
    QAction *menu_exit;
    QAction *menu_accountsettings;
    QAction *menu_manageusers;
    QAction *menu_customizelayout;
    QAction *menu_statisticssentfiles;
    QAction *menu_statisticsreceivedfiles;
    QAction *menu_faq;
    QAction *menu_about;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateMenus();
    void LoadPictures();
    void LayoutControls();
    void PaintHeader();
    void PaintLeftPane();
    void RebuildList(int count);
    void CancelButtonUpdate(bool selectionFlag);
    void SendingStatusUpdate();
    void HeaderButtonClick(int index);
    void HoverHeaderButton(int index);
    void LeftPaneClick(int index);
    void HoverLeftPane(int index);
    void DeleteSelectedEmail();
    void timerMenuResetter_Timer();
    void timerOutboxUpdater_Timer();
    void setState(int button, int state);
    QTreeWidgetItem *selectedRow() const;

    AppSettings &m_settings;
    EmailQueue &m_queue;
    AgentWindows &m_windows;
    UrlOpener &m_opener;
    ApplicationLog &m_log;
    TransferControl *m_control;
    TransferProgress *m_progress;

    QWidget *m_headerBand;
    QImage m_headerStrip;
    QLabel *m_statusPanel;
    // Indexed by button + 5 × state; the entries 10, 11 and 14 stay empty.
    std::array<QPixmap, 3 * kHeaderButtons> m_headerPictures;
    // Normal pictures at 0 to 5, "_over" pictures at 6 to 11.
    std::array<QPixmap, 2 * kPaneEntries> m_panePictures;
    std::array<int, kHeaderButtons> m_state{};
    std::array<int, kHeaderButtons> m_shownPicture{};
    int m_hoveredButton = -1;
    int m_hoveredPaneEntry = -1;
    QPoint m_lastHoverPosition;
    std::function<QPoint()> m_cursorPosition;
    // The queue's count the list was last built from; -1 before the first build.
    int m_listedCount = -1;
};
