/*
 * Runs the outbox window: a header of picture buttons, a left pane of picture entries, and a right
 * pane that shows either the e-mail queue as a list or a service page in the browser widget. A
 * polling timer calls UpdateOutbox and SendingStatusUpdate, which rebuild the list only when the
 * queue's count changes and keep the Cancel and Sending status buttons in step with the queue and
 * the selection. The event filter turns mouse moves and presses on the picture labels into hover
 * and click handlers, and each state change repaints the whole header from m_state. A second timer
 * puts the normal pictures back once the cursor has left the spot where the last hover happened.
 */
#include "frmOutbox.h"

#include "AgentWindows.h"
#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "OutboxRows.h"
#include "ProgramLocation.h"
#include "ServiceUrls.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "UrlOpener.h"
#include "WindowCommon.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

// Page paths handed to ServiceUrls::outboxPageUrl; their query parts are already percent-encoded.
const QString frmOutbox::kPageGuests = QStringLiteral("pages/3_8_guests/index.asp%3Flayouttype%3Dintegration");
const QString frmOutbox::kPagePreferences = QStringLiteral("pages/2_6_preferences/index.asp%3Flayouttype%3Dintegration");
const QString frmOutbox::kPageUsers = QStringLiteral("pages/2_8_users/index.asp%3Flayouttype%3Dintegration");
const QString frmOutbox::kPageBranding = QStringLiteral("pages/2_6_preferences/branding.asp%3Flayouttype%3Dintegration");
const QString frmOutbox::kPageStatisticsSent =
    QStringLiteral("pages/2_8_1_statistics/index.asp%3Faction%3Dsend_files%26layouttype%3Dintegration");
const QString frmOutbox::kPageStatisticsReceived =
    QStringLiteral("pages/2_8_1_statistics/index.asp%3Faction%3Drecieve_files%26layouttype%3Dintegration");
const QString frmOutbox::kPageSentItems =
    QStringLiteral("pages/2_3_send-files/sent_items.asp%3Flayouttype%3Dintegration");
const QString frmOutbox::kPageReceived = QStringLiteral("pages/received_files/index.asp%3Flayouttype%3Dintegration");

namespace {

using WindowCommon::TwipsToPixels;

// Designer geometry in pixels.
constexpr int kHeaderHeight = 64;
constexpr int kButtonTop = 6;
constexpr int kButtonLeft = 8;
constexpr int kButtonGap = 4;
constexpr int kButtonLabelTop = 30;
constexpr int kButtonLabelHeight = 20;
constexpr int kPaneTop = 70;
constexpr int kLeftPaneLeft = 8;
constexpr int kLeftPaneWidth = 160;
// The right pane starts just past the left one: 8 + 160 + 6 = 174 pixels.
constexpr int kRightPaneLeft = kLeftPaneLeft + kLeftPaneWidth + 6;
constexpr int kPaneEntryTop = 12;
constexpr int kPaneEntryStep = 44;
constexpr int kPaneSymbolLeft = 8;
constexpr int kPaneLabelLeft = 42;
constexpr int kDefaultWidth = 820;
constexpr int kDefaultHeight = 560;

// The layout's settled distances, in twips.
constexpr int kHeaderLeftShortOfEdge = 350;
constexpr int kHeaderRightFromEdge = 250;
constexpr int kPanesShortOfInnerHeight = 1800;
constexpr int kRightPaneRightMargin = 200;
constexpr int kStatusPanelShortOfEdge = 500;
constexpr int kToColumn = 3000;
constexpr int kSentColumn = 2000;
constexpr int kSubjectColumnMargin = 80;

// Caption order is the button order used by m_state and the switch in HeaderButtonClick;
// SendingStatusUpdate also restores the Sending status caption from here.
const char *const kHeaderCaptions[frmOutbox::kHeaderButtons] = {"Create e-mail", "Receive files", "Sending status",
                                                                 "Cancel e-mail", "Settings"};
// Each stem loads as a normal picture (".gif") and a hover picture ("_over.gif").
const char *const kHeaderPictureNames[frmOutbox::kHeaderButtons] = {"button_create", "button_request", "button_sending",
                                                                     "button_cancel", "button_settings"};
// Entries come in pairs, a symbol then its label, so entry n owns indices 2n and 2n + 1.
const char *const kPanePictureNames[frmOutbox::kPaneEntries] = {"command_outbox",      "label_outbox",
                                                                 "command_sentitems",   "label_sentitems",
                                                                 "command_receiveditems", "label_receiveditems"};
// Where a picture is missing, the buttons keep the artwork's sizes.
constexpr int kFallbackButtonWidth[frmOutbox::kHeaderButtons] = {96, 96, 132, 96, 96};
constexpr int kFallbackButtonHeight = 52;

QString pictureFolder()
{
    // All artwork is read from this folder beside the program; a file that cannot be read leaves a
    // null pixmap, which LoadPictures and LayoutControls allow for.
    return ProgramLocation::directory() + QStringLiteral("/recources/outboxheader/");
}

} // namespace

frmOutbox::frmOutbox(AppSettings &settings, EmailQueue &queue, AgentWindows &windows, UrlOpener &opener,
                     ApplicationLog &log, TransferControl *control, TransferProgress *progress,
                     OutboxBrowser::Kind browserKind, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_queue(queue)
    , m_windows(windows)
    , m_opener(opener)
    , m_log(log)
    , m_control(control)
    , m_progress(progress)
    , m_cursorPosition([] { return QCursor::pos(); })
{
    setObjectName(QStringLiteral("frmOutbox"));
    // Closing the window deletes it, so nothing may keep using the window once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(" Porvalo "));
    setMinimumSize(TwipsToPixels(kMinimumWidthTwips), TwipsToPixels(kMinimumHeightTwips));

    auto *body = new QWidget(this);
    setCentralWidget(body);
    m_headerBand = new QWidget(body);
    m_headerBand->setAutoFillBackground(true);
    imageHeaderLeft = new QLabel(body);
    imageHeaderLeft->setObjectName(QStringLiteral("imageHeaderLeft"));
    imageHeaderLeft->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imageHeaderRight = new QLabel(body);
    imageHeaderRight->setObjectName(QStringLiteral("imageHeaderRight"));
    imageHeaderRight->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (int i = 0; i < kHeaderButtons; ++i) {
        imageHeaderButton[i] = new QLabel(body);
        imageHeaderButton[i]->setObjectName(QStringLiteral("imageHeaderButton%1").arg(i));
        labelHeaderButton[i] = new QLabel(QLatin1String(kHeaderCaptions[i]), body);
        labelHeaderButton[i]->setObjectName(QStringLiteral("labelHeaderButton%1").arg(i));
        labelHeaderButton[i]->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        // The caption lies on top of the button picture, so it must not paint a background over
        // it.
        labelHeaderButton[i]->setAttribute(Qt::WA_TranslucentBackground);
        QFont font = labelHeaderButton[i]->font();
        font.setPointSizeF(8);
        labelHeaderButton[i]->setFont(font);
        // The picture and its caption both report to eventFilter, so pointing at either one hovers
        // or clicks the same button.
        for (QLabel *part : {imageHeaderButton[i], labelHeaderButton[i]}) {
            part->setMouseTracking(true);
            part->setCursor(Qt::PointingHandCursor);
            part->installEventFilter(this);
        }
    }

    frameLeftPane = new QFrame(body);
    frameLeftPane->setObjectName(QStringLiteral("frameLeftPane"));
    frameLeftPane->setFrameShape(QFrame::StyledPanel);
    frameLeftPane->setAutoFillBackground(true);
    for (int i = 0; i < kPaneEntries; ++i) {
        pictureButtonLeftPane[i] = new QLabel(frameLeftPane);
        pictureButtonLeftPane[i]->setObjectName(QStringLiteral("pictureButtonLeftPane%1").arg(i));
        pictureButtonLeftPane[i]->setMouseTracking(true);
        pictureButtonLeftPane[i]->setCursor(Qt::PointingHandCursor);
        pictureButtonLeftPane[i]->installEventFilter(this);
    }

    frameRightPane = new QFrame(body);
    frameRightPane->setObjectName(QStringLiteral("frameRightPane"));
    listviewOutbox = new QTreeWidget(frameRightPane);
    listviewOutbox->setObjectName(QStringLiteral("listviewOutbox"));
    listviewOutbox->setHeaderLabels({QStringLiteral("To"), QStringLiteral("Subject"), QStringLiteral("Sent")});
    listviewOutbox->setRootIsDecorated(false);
    listviewOutbox->setUniformRowHeights(true);
    listviewOutbox->setSelectionMode(QAbstractItemView::SingleSelection);
    listviewOutbox->setAllColumnsShowFocus(true);
    listviewOutbox->header()->setStretchLastSection(false);
    listviewOutbox->setTextElideMode(Qt::ElideRight);
    // Watched so that a focus-out on the list re-evaluates the Cancel button.
    listviewOutbox->installEventFilter(this);
    // The factory chooses the browser by kind; it stays hidden until ShowPage is called.
    webbrowser = OutboxBrowser::create(browserKind, opener, frameRightPane);
    webbrowser->hide();

    StatusBarOutbox = statusBar();
    StatusBarOutbox->setObjectName(QStringLiteral("StatusBarOutbox"));
    StatusBarOutbox->setSizeGripEnabled(true);
    m_statusPanel = new QLabel(StatusBarOutbox);
    StatusBarOutbox->addWidget(m_statusPanel);

    timerOutboxUpdater = new QTimer(this);
    timerOutboxUpdater->setObjectName(QStringLiteral("timerOutboxUpdater"));
    timerMenuResetter = new QTimer(this);
    timerMenuResetter->setObjectName(QStringLiteral("timerMenuResetter"));
    // While this timer runs, each tick checks whether the cursor has moved away from the last
    // hover position.
    timerMenuResetter->setInterval(kMenuResetMs);
    connect(timerOutboxUpdater, &QTimer::timeout, this, &frmOutbox::timerOutboxUpdater_Timer);
    connect(timerMenuResetter, &QTimer::timeout, this, &frmOutbox::timerMenuResetter_Timer);
    // Any change of selection re-decides whether Cancel is enabled.
    connect(listviewOutbox, &QTreeWidget::itemSelectionChanged, this, [this] { CancelButtonUpdate(true); });

    CreateMenus();

    // Load.
    timerOutboxUpdater->setInterval(kUpdateMs);
    timerOutboxUpdater->start();
    // The states must be set before UpdateOutbox, because CancelButtonUpdate and PaintHeader read
    // m_state.
    m_state = {Normal, Normal, Disabled, Disabled, Normal};
    UpdateOutbox();
    SendingStatusUpdate();
    // Pictures load before layout and painting: LayoutControls samples the header strip, and
    // PaintHeader shows the loaded pixmaps.
    LoadPictures();
    resize(kDefaultWidth, kDefaultHeight);
    LayoutControls();
    PaintHeader();
    PaintLeftPane();
    // Without an embedded browser a page would open the user's browser at
    // every start of the agent: the list it is, until a page is asked for.
    if (m_settings.getUsername().isEmpty() || webbrowser->kind() != OutboxBrowser::Kind::Embedded)
        ShowOutboxList();
    else
        ShowPage(kPageSentItems);
}

frmOutbox::~frmOutbox() = default;

void frmOutbox::CreateMenus()
{
    QMenu *menu_file = menuBar()->addMenu(QStringLiteral("File"));
    menu_file->setObjectName(QStringLiteral("menu_file"));
    // The menu items repeat what the header buttons and pane entries do, and they bypass the
    // Disabled states that the header buttons check.
    menu_createemail = menu_file->addAction(QStringLiteral("Create e-mail"), this, [this] { m_windows.createCompose(); });
    menu_createemail->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    menu_requestfiles = menu_file->addAction(QStringLiteral("Request files"), this, [this] { ShowPage(kPageGuests); });
    menu_requestfiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Closes only this window (and so deletes it); the agent keeps running.
    menu_exit = menu_file->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    menu_exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *menu_tools = menuBar()->addMenu(QStringLiteral("Tools"));
    menu_tools->setObjectName(QStringLiteral("menu_tools"));
    menu_accountsettings =
        menu_tools->addAction(QStringLiteral("Account settings"), this, [this] { ShowPage(kPagePreferences); });
    menu_manageusers = menu_tools->addAction(QStringLiteral("Manage users"), this, [this] { ShowPage(kPageUsers); });
    menu_customizelayout =
        menu_tools->addAction(QStringLiteral("Customize layout"), this, [this] { ShowPage(kPageBranding); });
    QMenu *menu_statistics = menu_tools->addMenu(QStringLiteral("Statistics"));
    menu_statistics->setObjectName(QStringLiteral("menu_statistics"));
    menu_statisticssentfiles =
        menu_statistics->addAction(QStringLiteral("Sent files"), this, [this] { ShowPage(kPageStatisticsSent); });
    menu_statisticsreceivedfiles = menu_statistics->addAction(QStringLiteral("Received files"), this,
                                                              [this] { ShowPage(kPageStatisticsReceived); });

    QMenu *menu_help = menuBar()->addMenu(QStringLiteral("Help"));
    menu_help->setObjectName(QStringLiteral("menu_help"));
    menu_faq = menu_help->addAction(QStringLiteral("Frequently asked questions"), this,
                                    [this] { m_opener.open(ServiceUrls(m_settings).faqUrl()); });
    menu_about = menu_help->addAction(QStringLiteral("About"), this, [this] { m_windows.showAbout(); });

    // Gives each action an object name, matching the widgets, so each one can be found by name.
    const struct
    {
        QAction *action;
        const char *name;
    } names[] = {{menu_createemail, "menu_createemail"},
                 {menu_requestfiles, "menu_requestfiles"},
                 {menu_exit, "menu_exit"},
                 {menu_accountsettings, "menu_accountsettings"},
                 {menu_manageusers, "menu_manageusers"},
                 {menu_customizelayout, "menu_customizelayout"},
                 {menu_statisticssentfiles, "menu_statisticssentfiles"},
                 {menu_statisticsreceivedfiles, "menu_statisticsreceivedfiles"},
                 {menu_faq, "menu_faq"},
                 {menu_about, "menu_about"}};
    for (const auto &n : names)
        n.action->setObjectName(QLatin1String(n.name));
}

void frmOutbox::LoadPictures()
{
    const QString folder = pictureFolder();
    for (int i = 0; i < kHeaderButtons; ++i) {
        const QString stem = folder + QLatin1String(kHeaderPictureNames[i]);
        // Slots 0 to 4 hold the normal pictures and 5 to 9 the hover pictures; PaintHeader reads
        // slot i + 5 * state.
        m_headerPictures[i] = QPixmap(stem + QStringLiteral(".gif"));
        m_headerPictures[i + 5] = QPixmap(stem + QStringLiteral("_over.gif"));
    }
    // Disabled artwork exists only for Sending status and Cancel, the two buttons that start
    // Disabled.
    m_headerPictures[12] = QPixmap(folder + QStringLiteral("button_sending_disabled.gif"));
    m_headerPictures[13] = QPixmap(folder + QStringLiteral("button_cancel_disabled.gif"));
    for (int i = 0; i < kPaneEntries; ++i) {
        const QString stem = folder + QLatin1String(kPanePictureNames[i]);
        m_panePictures[i] = QPixmap(stem + QStringLiteral(".gif"));
        // Hover pictures follow the six normal ones, at i + 6.
        m_panePictures[i + kPaneEntries] = QPixmap(stem + QStringLiteral("_over.gif"));
    }
    m_headerStrip = QImage(folder + QStringLiteral("header-left.jpg"));
    imageHeaderLeft->setPixmap(QPixmap::fromImage(m_headerStrip));
    imageHeaderRight->setPixmap(QPixmap(folder + QStringLiteral("header-right.gif")));
    QPalette pane = frameLeftPane->palette();
    const QImage paneSample = m_panePictures[0].toImage();
    // The pane takes the colour of the first picture's top-left pixel, so the pictures blend into
    // it; if that picture is missing, the base colour is used.
    pane.setColor(QPalette::Window, paneSample.isNull() ? palette().color(QPalette::Base) : paneSample.pixelColor(0, 0));
    frameLeftPane->setPalette(pane);

    // Buttons are laid out left to right, 4 pixels apart. With the fallback sizes they start at x
    // = 8, 108, 208, 344 and 444.
    int left = kButtonLeft;
    for (int i = 0; i < kHeaderButtons; ++i) {
        QSize size = m_headerPictures[i].size();
        if (size.isEmpty())
            size = QSize(kFallbackButtonWidth[i], kFallbackButtonHeight);
        imageHeaderButton[i]->setGeometry(left, kButtonTop, size.width(), size.height());
        labelHeaderButton[i]->setGeometry(left, kButtonTop + kButtonLabelTop, size.width(), kButtonLabelHeight);
        left += size.width() + kButtonGap;
    }
    for (int i = 0; i < kPaneEntries; ++i) {
        const int row = i / 2;
        // A missing picture keeps its slot size: 32×32 for a symbol (even index) and 112×32 for a
        // label (odd index).
        const QSize size = m_panePictures[i].size().isEmpty() ? QSize(i % 2 ? 112 : 32, 32) : m_panePictures[i].size();
        // Entry i sits on row i / 2. For example, i = 3 is a label on row 1, placed at x = 42, y =
        // 12 + 44 = 56.
        pictureButtonLeftPane[i]->setGeometry(i % 2 ? kPaneLabelLeft : kPaneSymbolLeft,
                                              kPaneEntryTop + row * kPaneEntryStep, size.width(), size.height());
    }
}

void frmOutbox::LayoutControls()
{
    const QWidget *body = centralWidget();
    const int innerWidth = body->width();
    // The status bar counts in: the panes end the same distance above the window's bottom.
    const int innerHeight = body->height() + (StatusBarOutbox->isVisible() ? StatusBarOutbox->height() : 0);

    m_headerBand->setGeometry(0, 0, innerWidth, kHeaderHeight);
    // The band stays behind the header pictures and buttons, and it shows only where the left
    // strip stops short.
    m_headerBand->lower();
    // The left strip is clamped at 0 width, so a very narrow window never gets a negative
    // geometry.
    imageHeaderLeft->setGeometry(0, 0, qMax(0, innerWidth - TwipsToPixels(kHeaderLeftShortOfEdge)), kHeaderHeight);
    // The rest of the header takes the strip's colour where the window cuts it.
    const int cut = qBound(0, imageHeaderLeft->width() - 1, m_headerStrip.width() - 1);
    QPalette band = m_headerBand->palette();
    band.setColor(QPalette::Window, m_headerStrip.isNull() ? palette().color(QPalette::Dark)
                                                           : m_headerStrip.pixelColor(cut, m_headerStrip.height() / 2));
    m_headerBand->setPalette(band);
    imageHeaderRight->setGeometry(innerWidth - TwipsToPixels(kHeaderRightFromEdge), 0,
                                  TwipsToPixels(kHeaderRightFromEdge), kHeaderHeight);
    for (int i = 0; i < kHeaderButtons; ++i) {
        // Buttons are raised on every layout so that the header images, placed again just above,
        // never cover them.
        imageHeaderButton[i]->raise();
        labelHeaderButton[i]->raise();
    }

    const int paneHeight = qMax(0, innerHeight - TwipsToPixels(kPanesShortOfInnerHeight));
    frameLeftPane->setGeometry(kLeftPaneLeft, kPaneTop, kLeftPaneWidth, paneHeight);
    const int rightWidth = qMax(0, innerWidth - (kRightPaneLeft + TwipsToPixels(kRightPaneRightMargin)));
    frameRightPane->setGeometry(kRightPaneLeft, kPaneTop, rightWidth, paneHeight);
    // The list and the browser fill the same space, and ShowPage and ShowOutboxList decide which
    // one is visible.
    listviewOutbox->setGeometry(0, 0, rightWidth, paneHeight);
    webbrowser->setGeometry(0, 0, rightWidth, paneHeight);
    m_statusPanel->setFixedWidth(qMax(0, innerWidth - TwipsToPixels(kStatusPanelShortOfEdge)));

    const int to = TwipsToPixels(kToColumn);
    const int sent = TwipsToPixels(kSentColumn);
    listviewOutbox->setColumnWidth(0, to);
    listviewOutbox->setColumnWidth(2, sent);
    // To and Sent keep fixed widths; Subject gets whatever is left after the margin, and never
    // less than 0.
    listviewOutbox->setColumnWidth(1, qMax(0, listviewOutbox->width() - to - sent - TwipsToPixels(kSubjectColumnMargin)));
}

void frmOutbox::setState(int button, int state)
{
    // An unchanged state does not repaint, so a hover picture survives repeated calls that change
    // nothing.
    if (m_state[button] == state)
        return;
    m_state[button] = state;
    PaintHeader();
}

void frmOutbox::PaintHeader()
{
    for (int i = 0; i < kHeaderButtons; ++i) {
        // The state selects a row of five picture slots. For example, Cancel (index 3) in the
        // hover row uses slot 8.
        m_shownPicture[i] = i + 5 * m_state[i];
        imageHeaderButton[i]->setPixmap(m_headerPictures[m_shownPicture[i]]);
        // A disabled caption is drawn dimmed and gets the arrow cursor, so the disabled button no
        // longer looks clickable.
        labelHeaderButton[i]->setStyleSheet(m_state[i] == Disabled ? QStringLiteral("color: #8fa6cc;")
                                                                   : QStringLiteral("color: white;"));
        const Qt::CursorShape cursor = m_state[i] == Disabled ? Qt::ArrowCursor : Qt::PointingHandCursor;
        imageHeaderButton[i]->setCursor(cursor);
        labelHeaderButton[i]->setCursor(cursor);
    }
    // Every repaint clears the hover, so a state change while the pointer rests on a button drops
    // its hover picture.
    m_hoveredButton = -1;
}

void frmOutbox::PaintLeftPane()
{
    for (int i = 0; i < kPaneEntries; ++i)
        pictureButtonLeftPane[i]->setPixmap(m_panePictures[i]);
    m_hoveredPaneEntry = -1;
}

void frmOutbox::HoverHeaderButton(int index)
{
    // Each hover restarts the reset timer and records where the cursor was, which
    // timerMenuResetter_Timer compares against.
    timerMenuResetter->start();
    m_lastHoverPosition = m_cursorPosition();
    if (m_hoveredButton == index)
        return;
    // Repaints everything first, so at most one button or pane entry shows a hover picture at a
    // time.
    PaintHeader();
    PaintLeftPane();
    // A disabled button shows no hover picture and is not recorded as hovered.
    if (m_state[index] == Disabled)
        return;
    m_shownPicture[index] = index + 5;
    imageHeaderButton[index]->setPixmap(m_headerPictures[index + 5]);
    m_hoveredButton = index;
}

void frmOutbox::HoverLeftPane(int index)
{
    timerMenuResetter->start();
    m_lastHoverPosition = m_cursorPosition();
    // A symbol and its label are one entry: both light up together.
    const int entry = index / 2;
    if (m_hoveredPaneEntry == entry)
        return;
    PaintHeader();
    PaintLeftPane();
    // Both halves of the entry switch to their hover pictures, found kPaneEntries slots further
    // on.
    for (int i = entry * 2; i < entry * 2 + 2; ++i)
        pictureButtonLeftPane[i]->setPixmap(m_panePictures[i + kPaneEntries]);
    m_hoveredPaneEntry = entry;
}

void frmOutbox::timerMenuResetter_Timer()
{
    const QPoint now = m_cursorPosition();
    // The pictures reset only when x and y have both changed. For example, after a hover at
    // (100,40) and a tick at (130,40), the hover stays and the timer keeps running.
    if (now.x() != m_lastHoverPosition.x() && now.y() != m_lastHoverPosition.y()) {
        PaintHeader();
        PaintLeftPane();
        timerMenuResetter->stop();
    }
}

void frmOutbox::HeaderButtonClick(int index)
{
    // Clicks on a disabled button do nothing, which also blocks Cancel when nothing deletable is
    // selected.
    if (m_state[index] == Disabled)
        return;
    switch (index) {
    case CreateButton:
        m_windows.createCompose();
        break;
    case ReceiveButton:
        ShowPage(kPageGuests);
        break;
    case SendingStatusButton:
        m_windows.showProgress();
        break;
    case CancelButton:
        DeleteSelectedEmail();
        break;
    case SettingsButton:
        m_windows.showSettings();
        break;
    default:
        break;
    }
}

void frmOutbox::LeftPaneClick(int index)
{
    // Symbol and label of an entry act the same: the entry is the index divided by 2.
    switch (index / 2) {
    case 0:
        ShowOutboxList();
        break;
    case 1:
        ShowPage(kPageSentItems);
        break;
    case 2:
        ShowPage(kPageReceived);
        break;
    default:
        break;
    }
}

QTreeWidgetItem *frmOutbox::selectedRow() const
{
    const QList<QTreeWidgetItem *> selected = listviewOutbox->selectedItems();
    // The list allows single selection only, so the first selected row is the one selected row.
    return selected.isEmpty() ? nullptr : selected.first();
}

void frmOutbox::DeleteSelectedEmail()
{
    QTreeWidgetItem *row = selectedRow();
    if (!row)
        return;
    // Each row stores its e-mail's queue ID in column 0 under Qt::UserRole; RebuildList sets it
    // there.
    const QString id = row->data(0, Qt::UserRole).toString();
    // The e-mail being uploaded is cancelled first, so its upload stops
    // before its queue file goes.
    if (m_control && m_progress) {
        const EmailPtr current = m_control->currentEmail();
        if (current && current->get_ID() == id)
            m_progress->CancelTransferOfEmails();
    }
    try {
        // The queue deletes only by an ID of the e-mail's own form, never a path.
        m_queue.RemoveEmailWithID(id);
    } catch (const AppError &error) {
        // The ID is cut to 80 characters in the log; the row is still removed below even when the
        // queue reported an error.
        m_log.AddMessage(QStringLiteral("Kestrun: the outbox could not delete %1: %2").arg(id.left(80), error.description()));
    }
    {
        // Nothing is selected after a delete, so a second click deletes nothing by surprise.
        const QSignalBlocker blocker(listviewOutbox);
        // Deleting the item removes it from the tree; the blocker keeps itemSelectionChanged from
        // running CancelButtonUpdate while the row is being destroyed.
        delete row;
        listviewOutbox->clearSelection();
    }
    // Once the selection is empty, Cancel is disabled. After a successful removal the queue count
    // no longer matches m_listedCount, so the next tick rebuilds the list.
    CancelButtonUpdate(true);
}

void frmOutbox::UpdateOutbox()
{
    bool rebuilt = false;
    try {
        // The queue keeps what it read: counting an unchanged queue costs nothing.
        const int count = m_queue.getNumberOfEmails();
        // Only a change in count triggers a rebuild; m_listedCount records the count the list was
        // last built from.
        if (count != m_listedCount) {
            RebuildList(count);
            rebuilt = true;
        }
    } catch (const AppError &) {
        // The list stays as it was; the next tick tries again.
    }
    // After a rebuild too: the selected e-mail may have gone with it.
    if (rebuilt || m_state[CancelButton] != Normal)
        CancelButtonUpdate(true);
}

void frmOutbox::RebuildList(int count)
{
    // Read first: a queue that cannot be read leaves the list as it was.
    const QList<OutboxRows::Row> rows = OutboxRows::read(m_queue, QLocale());
    // The selected row is remembered by ID, because clear() destroys every item.
    const QTreeWidgetItem *selected = selectedRow();
    const QString selectedId = selected ? selected->data(0, Qt::UserRole).toString() : QString();

    // The blocker keeps clear() and the reselection from emitting itemSelectionChanged;
    // UpdateOutbox updates the Cancel button itself after the rebuild.
    const QSignalBlocker blocker(listviewOutbox);
    // Painting is paused and the items are added in one batch, so the list does not redraw once
    // per row.
    listviewOutbox->setUpdatesEnabled(false);
    listviewOutbox->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    QTreeWidgetItem *reselect = nullptr;
    for (const OutboxRows::Row &row : rows) {
        auto *item = new QTreeWidgetItem(QStringList{row.to, row.subject, row.sent});
        item->setData(0, Qt::UserRole, row.id);
        items.append(item);
        // An e-mail that is still in the queue stays selected; if it is gone, nothing is selected.
        if (!selectedId.isEmpty() && row.id == selectedId)
            reselect = item;
    }
    listviewOutbox->addTopLevelItems(items);
    if (reselect)
        reselect->setSelected(true);
    listviewOutbox->setUpdatesEnabled(true);
    // The count is recorded only after a successful rebuild, so a read that throws is retried on
    // the next tick.
    m_listedCount = count;
}

void frmOutbox::CancelButtonUpdate(bool selectionFlag)
{
    const int rows = listviewOutbox->topLevelItemCount();
    // An empty list, or a first row with an empty To column, counts as having nothing to delete.
    const bool firstRowEmpty = rows == 0 || listviewOutbox->topLevelItem(0)->text(0).isEmpty();
    // Cancel is Normal only when the selection counts, the list is shown with real rows, and a row
    // is selected. With selection counted and an empty first row, the state is left alone. Every
    // other case, including any call with false, disables it.
    if (selectionFlag && rows > 0 && listShown() && !firstRowEmpty && selectedRow())
        setState(CancelButton, Normal);
    else if (selectionFlag && rows > 0 && firstRowEmpty)
        return;
    else
        setState(CancelButton, Disabled);
}

void frmOutbox::SendingStatusUpdate()
{
    int count = 0;
    try {
        count = m_queue.getNumberOfEmails();
    } catch (const AppError &) {
        return;
    }
    // Count 0 disables Sending status and puts back its stock caption in place of any text
    // SetStatusButtonLabel left there. A positive count re-enables it, and a failed read changes
    // nothing.
    if (count == 0 && m_state[SendingStatusButton] != Disabled) {
        labelHeaderButton[SendingStatusButton]->setText(QLatin1String(kHeaderCaptions[SendingStatusButton]));
        setState(SendingStatusButton, Disabled);
    } else if (count > 0 && m_state[SendingStatusButton] == Disabled) {
        setState(SendingStatusButton, Normal);
    }
}

// Shows the given text on the Sending status caption; the next time the queue runs empty,
// SendingStatusUpdate replaces it with the stock caption.
void frmOutbox::SetStatusButtonLabel(const QString &text)
{
    labelHeaderButton[SendingStatusButton]->setText(text);
}

void frmOutbox::timerOutboxUpdater_Timer()
{
    UpdateOutbox();
    SendingStatusUpdate();
}

QString frmOutbox::pageUrl(const QString &page) const
{
    // Without a username there is no page address, and ShowPage then shows only the blank page.
    if (m_settings.getUsername().isEmpty())
        return QString();
    return ServiceUrls(m_settings).outboxPageUrl(page);
}

void frmOutbox::ShowPage(const QString &page)
{
    // The blank page comes first, so a page that cannot be addressed, or is still loading, never
    // leaves the previous page in view.
    webbrowser->navigate(QString::fromLatin1(OutboxBrowser::kBlank));
    const QString url = pageUrl(page);
    if (!url.isEmpty())
        webbrowser->navigate(url);
    webbrowser->show();
    listviewOutbox->hide();
    // Nothing of the hidden list can be deleted.
    CancelButtonUpdate(false);
}

void frmOutbox::ShowOutboxList()
{
    webbrowser->hide();
    listviewOutbox->show();
    CancelButtonUpdate(true);
}

bool frmOutbox::listShown() const
{
    // Visibility is taken relative to the pane, so the answer holds even while the window itself
    // is hidden or minimised.
    return listviewOutbox->isVisibleTo(frameRightPane);
}

bool frmOutbox::eventFilter(QObject *watched, QEvent *event)
{
    try {
        if (watched == listviewOutbox) {
            if (event->type() == QEvent::FocusOut) {
                // CancelButtonUpdate(false) disables Cancel, so UpdateOutbox, which sees a
                // non-Normal state, re-decides it with the selection counted. A row that is still
                // selected keeps Cancel enabled.
                CancelButtonUpdate(false);
                UpdateOutbox();
            }
            return QMainWindow::eventFilter(watched, event);
        }
        for (int i = 0; i < kHeaderButtons; ++i) {
            if (watched != imageHeaderButton[i] && watched != labelHeaderButton[i])
                continue;
            if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
                HoverHeaderButton(i);
            } else if (event->type() == QEvent::MouseButtonPress) {
                HeaderButtonClick(i);
                // A press is consumed here, so the label never handles the click itself.
                return true;
            }
            return QMainWindow::eventFilter(watched, event);
        }
        for (int i = 0; i < kPaneEntries; ++i) {
            if (watched != pictureButtonLeftPane[i])
                continue;
            if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
                HoverLeftPane(i);
            } else if (event->type() == QEvent::MouseButtonPress) {
                LeftPaneClick(i);
                return true;
            }
            return QMainWindow::eventFilter(watched, event);
        }
    } catch (const std::exception &error) {
        m_log.AddMessage(QStringLiteral("Kestrun: outbox: ") + QString::fromLocal8Bit(error.what()));
        return true;
    }
    // Objects that are not watched here get the base class handling.
    return QMainWindow::eventFilter(watched, event);
}

void frmOutbox::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Layout depends on the central widget's size and the status bar's height, so it runs after
    // the base resize.
    LayoutControls();
}

void frmOutbox::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Hidden, the window does not poll; shown, it catches up at once.
    UpdateOutbox();
    SendingStatusUpdate();
    timerOutboxUpdater->start();
    LayoutControls();
}

void frmOutbox::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // Minimising also hides the window, but polling continues; only a real hide stops the timer.
    if (!isMinimized())
        timerOutboxUpdater->stop();
}

void frmOutbox::closeEvent(QCloseEvent *event)
{
    // Both timers stop before the window is deleted on close, so neither one fires into a window
    // being destroyed.
    timerOutboxUpdater->stop();
    timerMenuResetter->stop();
    event->accept();
}
