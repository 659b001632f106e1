/*
 * Checks the outbox window against the agent's real transfer control and progress window, which
 * are driven through a scripted connection, while windows, message boxes and opened addresses are
 * only recorded. The fixture builds the window over shared settings and queue. It queues e-mails
 * as files with a fixed modification time and advances the list by firing the update timer's
 * timeout directly. The cases cover listing and rebuild rules, header button states and hover
 * pictures, routing of menus and clicks to windows or pages, login address encoding, cancel and
 * delete, layout, and the agent's single outbox. open() must run before any helper that reads the
 * window.
 */
#include "AgentFixture.h"
#include "EventLoop.h"
#include "ExternalBrowser.h"
#include "KestrunWindows.h"
#include "OutboxRows.h"
#include "ServiceUrls.h"
#include "SingletonServer.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "UrlOpener.h"
#include "WindowCommon.h"
#include "frmOutbox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Keeps every address it is asked to open and reports success without starting anything, so a test
// can compare the exact list of opened addresses; the cases clear it before each action.
class RecordingUrlOpener : public UrlOpener
{
public:
    QStringList opened;
    bool open(const QString &url) override
    {
        opened << url;
        return true;
    }
};

// The outbox over the agent's real transfer control and progress (driven
// through the scripted connection), with recorded windows and addresses.
// The pages go to the recorded default browser: no WebEngine offscreen.
class OutboxTest : public AgentFixture
{
public:
    OutboxTest()
    {
        // The web address variable is set only around RefreshSettings, so the settings pick up the
        // test host once and no later test inherits the variable.
        qputenv("PORVALO_WEB", "https://web.test");
        settings.RefreshSettings();
        qunsetenv("PORVALO_WEB");
        communicator.SetSocket(&socket);
        // Marked connected so the transfer control can start a session over the scripted socket as
        // soon as startSending asks it to.
        socket.connected = true;
        // A fixed English (United States) locale makes the date column text predictable, as the
        // first list test checks.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~OutboxTest() override
    {
        // Deleting through the QPointer does nothing when the window has already destroyed itself,
        // as it does after Exit.
        delete window.data();
        // Restores the system locale so the fixed one does not carry into other tests.
        QLocale::setDefault(QLocale::system());
    }

    // Uses the default-browser kind, so no embedded web engine is needed offscreen; processing
    // events lets the first layout and list load run before anything is asserted.
    frmOutbox &open()
    {
        window = new frmOutbox(settings, queue, windows, urls, env.log(), &form.transfer(), &form.progress(),
                               OutboxBrowser::Kind::DefaultBrowser);
        window->show();
        QApplication::processEvents();
        return *window;
    }

    // Each e-mail gets its own small attachment file named after its ID, so repeated calls never
    // share a file.
    EmailPtr queueEmail(const QString &id, const QStringList &recipients, const QString &subject,
                        const QDateTime &created = QDateTime(QDate(2026, 12, 8), QTime(5, 31)))
    {
        auto email = std::make_shared<Email>(settings);
        email->set_ID(id);
        email->set_EmailSource(Email::ComposeWindow);
        email->set_Subject(subject);
        for (const QString &recipient : recipients)
            email->AddRecipient(recipient);
        const QString path = env.path("files/" + id + ".bin");
        // The files directory may not exist yet for the first e-mail, so it is created before the
        // attachment is written.
        QDir().mkpath(env.path("files"));
        TestEnvironment::writeFile(path, "data");
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(path);
        email->AddAttachment(attachment);
        // The queue writes the e-mail's queue file; the Sent column is then taken from that file's
        // modification time, which is why the time is stamped afterwards.
        queue.AddEmail(*email);
        QFile queued(email->queueFilePath());
        // QFile::setFileTime works only on an open file, so the open is part of the check; a
        // failed stamp is reported here rather than as a wrong date later.
        EXPECT_TRUE(queued.open(QIODevice::ReadWrite) && queued.setFileTime(created, QFileDevice::FileModificationTime));
        return email;
    }

    // Fires the 2-second update timer's slot at once, so a test moves the list forward by exactly
    // one update without waiting.
    void tick() { QMetaObject::invokeMethod(window->timerOutboxUpdater, "timeout"); }
    // Dereferences the window, so every list helper requires open() to have run.
    QTreeWidget &list() { return *window->listviewOutbox; }
    QStringList column(int c)
    {
        QStringList texts;
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            texts << list().topLevelItem(i)->text(c);
        return texts;
    }
    // Row tags are the e-mail IDs kept in column 0's user data; selection and delete work by
    // these, not by the visible text.
    QStringList tags()
    {
        QStringList ids;
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            ids << list().topLevelItem(i)->data(0, Qt::UserRole).toString();
        return ids;
    }
    // No match leaves the selection as it was; with duplicate tags the last matching row ends up
    // current.
    void select(const QString &id)
    {
        for (int i = 0; i < list().topLevelItemCount(); ++i) {
            if (list().topLevelItem(i)->data(0, Qt::UserRole).toString() == id)
                list().setCurrentItem(list().topLevelItem(i));
        }
    }
    void press(QWidget *target)
    {
        // A single press at (3,3) with no release, delivered synchronously, so the handler has
        // already run when press returns.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void hover(QWidget *target)
    {
        // Only an enter event is sent; leaving is judged later by the menu resetter from the
        // cursor source.
        QEnterEvent event(QPointF(3, 3), QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(target, &event);
    }
    // The e-mail with the first ID is sent first (the queue reads by name).
    void startSending()
    {
        // The three scripted replies carry the connection through its opening exchange. The ASSERT
        // only returns from this helper, so a failure leaves the calling test running.
        form.transfer().CheckMailQueue();
        socket.reply("220 ready");
        socket.reply("200 hi");
        socket.reply("210 Welcome ACCOUNT");
        ASSERT_TRUE(form.transfer().isSendingEmail());
    }

    RecordingUrlOpener urls;
    // Becomes null when the window deletes itself, which lets exit tests wait on it.
    QPointer<frmOutbox> window;
};

// The IDs differ only in their last digit, so reading by name orders them First, Second, Third.
const QString kFirst = QStringLiteral("1A2B3C4D-0000-4000-8000-000000000001");
const QString kSecond = QStringLiteral("1A2B3C4D-0000-4000-8000-000000000002");
const QString kThird = QStringLiteral("1A2B3C4D-0000-4000-8000-000000000003");

// ------------------------------------------------------------------ the list

TEST_F(OutboxTest, ListsTheQueueWithRecipientsSubjectAndLocalDateTaggedByID)
{
    QStringList many;
    // 500 recipients and a 10000-character subject both exceed kMaxCellCharacters, so the cut is
    // visible in both columns.
    for (int i = 0; i < 500; ++i)
        many << QStringLiteral("r%1@example.com").arg(i);
    const QString longSubject(10000, QLatin1Char('s'));
    const QDateTime created(QDate(2026, 12, 8), QTime(17, 5));
    queueEmail(kFirst, {"bob@example.com", "carol@example.com"}, "Holiday video", created);
    // An empty recipient list must still give a cell, shown as "-".
    queueEmail(kSecond, {}, "No one yet", created);
    queueEmail(kThird, many, longSubject, created);
    frmOutbox &outbox = open();

    EXPECT_EQ(outbox.windowTitle(), " Porvalo ");
    const QTreeWidgetItem *header = list().headerItem();
    EXPECT_EQ(QStringList({header->text(0), header->text(1), header->text(2)}), QStringList({"To", "Subject", "Sent"}));
    EXPECT_EQ(tags(), QStringList({kFirst, kSecond, kThird}));
    const QStringList to = column(0);
    ASSERT_EQ(to.size(), 3);
    EXPECT_EQ(to[0], "bob@example.com, carol@example.com");
    EXPECT_EQ(to[1], "-") << "an e-mail without recipients";
    EXPECT_TRUE(to[2].startsWith("r0@example.com, r1@example.com, "));
    EXPECT_EQ(to[2].size(), OutboxRows::kMaxCellCharacters) << "a cell shows a bounded part";
    EXPECT_EQ(column(1)[0], "Holiday video");
    EXPECT_EQ(column(1)[2], longSubject.left(OutboxRows::kMaxCellCharacters));
    // Every row has the same stamped time, formatted with the default locale's short format, so
    // the whole column matches one string.
    EXPECT_EQ(column(2), QStringList(3, QLocale().toString(created, QLocale::ShortFormat)));
    EXPECT_EQ(column(2)[0], "12/8/26 5:05 PM") << "the user's locale";
}

// The list follows the queue within one tick of the 2-second timer, and is
// rebuilt only when the count changed; a damaged file neither breaks it nor
// brings up a message.
TEST_F(OutboxTest, FollowsTheQueueAndRebuildsOnlyWhenTheCountChanges)
{
    frmOutbox &outbox = open();
    // 2000 ms is the interval the test relies on, and the timer is already running after open().
    EXPECT_EQ(outbox.timerOutboxUpdater->interval(), 2000);
    EXPECT_TRUE(outbox.timerOutboxUpdater->isActive());
    EXPECT_EQ(list().topLevelItemCount(), 0);

    queueEmail(kFirst, {"bob@example.com"}, "First");
    tick();
    ASSERT_EQ(tags(), QStringList{kFirst}) << "listed at the next tick";
    // A cell is overwritten by hand so that a rebuild can be told apart from a kept list: only a
    // rebuild removes the marker.
    list().topLevelItem(0)->setText(1, "marker");
    tick();
    EXPECT_EQ(column(1), QStringList{"marker"}) << "same count: no rebuild";

    // Written straight into the queue directory, not through the queue, with a Source value that
    // is not a number.
    TestEnvironment::writeFile(settings.getMailQueueDirectory() + "DAMAGED.txt", "<Source>\r\nnot a number\r\n</Source>\r\n");
    tick();
    EXPECT_EQ(tags(), QStringList{kFirst}) << "the damaged file is not listed";
    tick();
    // By the second tick after the damaged file appears, the marker is gone, so a rebuild ran, yet
    // the file is never listed and no message box was shown.
    EXPECT_EQ(column(1), QStringList{"First"});
    EXPECT_TRUE(boxes.shown.isEmpty());

    queueEmail(kSecond, {"carol@example.com"}, "Second");
    tick();
    // Selected before the third e-mail arrives, so the rebuild at the next tick has to restore the
    // selection by tag.
    select(kSecond);
    queueEmail(kThird, {"dave@example.com"}, "Third");
    tick();
    EXPECT_EQ(tags(), QStringList({kFirst, kSecond, kThird}));
    ASSERT_EQ(list().selectedItems().size(), 1) << "the selection survives a rebuild";
    EXPECT_EQ(list().selectedItems().first()->data(0, Qt::UserRole).toString(), kSecond);

    // Removed behind the window's back; only the explicit UpdateOutbox below picks it up, without
    // a tick.
    QFile::remove(settings.getMailQueueDirectory() + kFirst + ".txt");
    outbox.UpdateOutbox(); // as the progress window asks after an e-mail went
    EXPECT_EQ(tags(), QStringList({kSecond, kThird}));
}

// ---------------------------------------------------------- header buttons

TEST_F(OutboxTest, ButtonStatesFollowTheQueueTheSelectionAndTheView)
{
    frmOutbox &outbox = open();
    // Reads every header button's state in index order. At start, Sending status and Cancel are 2,
    // and presses on them open nothing.
    auto states = [&outbox] {
        QList<int> s;
        for (int i = 0; i < frmOutbox::kHeaderButtons; ++i)
            s << outbox.headerState(i);
        return s;
    };
    EXPECT_EQ(states(), QList<int>({0, 0, 2, 2, 0}));
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::SendingStatusButton), 12);
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::CancelButton), 13);
    EXPECT_FALSE(outbox.imageHeaderButton[frmOutbox::CancelButton]->pixmap().isNull()) << "the artwork is installed";
    press(outbox.imageHeaderButton[frmOutbox::SendingStatusButton]);
    // One press goes to an image and one to a label, so both faces of a disabled button are
    // covered.
    press(outbox.labelHeaderButton[frmOutbox::CancelButton]);
    EXPECT_TRUE(windows.shown.isEmpty()) << "disabled buttons ignore clicks";

    queueEmail(kFirst, {"bob@example.com"}, "First");
    tick();
    EXPECT_EQ(outbox.headerState(frmOutbox::SendingStatusButton), 0) << "enabled within one tick";
    EXPECT_EQ(outbox.headerState(frmOutbox::CancelButton), 2) << "nothing selected";
    select(kFirst);
    // With a row selected, Cancel becomes 0 and its picture index changes from 13 to 3.
    EXPECT_EQ(outbox.headerState(frmOutbox::CancelButton), 0);
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::CancelButton), 3);

    // The progress window's percentage shows; an empty queue puts the caption back.
    outbox.SetStatusButtonLabel("Sending status 42%");
    EXPECT_EQ(outbox.labelHeaderButton[frmOutbox::SendingStatusButton]->text(), "Sending status 42%");

    // Showing a page hides the list, and Cancel goes back to 2 although a row is still selected;
    // left-pane entry 1 brings the list back and re-enables it.
    outbox.ShowPage(frmOutbox::kPageSentItems);
    EXPECT_FALSE(outbox.listShown());
    EXPECT_EQ(outbox.headerState(frmOutbox::CancelButton), 2) << "nothing of a hidden list is deleted";
    press(outbox.pictureButtonLeftPane[1]);
    EXPECT_TRUE(outbox.listShown());
    EXPECT_EQ(outbox.headerState(frmOutbox::CancelButton), 0);

    // Emptying the queue returns every state to the starting values and puts the plain caption
    // back on the status button.
    QFile::remove(settings.getMailQueueDirectory() + kFirst + ".txt");
    tick();
    EXPECT_EQ(states(), QList<int>({0, 0, 2, 2, 0}));
    EXPECT_EQ(outbox.labelHeaderButton[frmOutbox::SendingStatusButton]->text(), "Sending status");

    const QStringList captions = {"Create e-mail", "Receive files", "Sending status", "Cancel e-mail", "Settings"};
    for (int i = 0; i < frmOutbox::kHeaderButtons; ++i) {
        EXPECT_EQ(outbox.labelHeaderButton[i]->text(), captions[i]);
        // Each caption must fit the width its label actually has, not only its preferred width.
        EXPECT_LE(outbox.labelHeaderButton[i]->sizeHint().width(), outbox.labelHeaderButton[i]->width())
            << "the caption fits its face";
    }
}

TEST_F(OutboxTest, HoverShowsTheOverPicturesUntilThePointerMovesAway)
{
    frmOutbox &outbox = open();
    QPoint cursor(100, 100);
    // The menu resetter reads the pointer from this lambda, so changing cursor simulates motion
    // without moving the real mouse.
    outbox.setCursorSource([&cursor] { return cursor; });
    hover(outbox.labelHeaderButton[frmOutbox::SettingsButton]);
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::SettingsButton), 9);
    EXPECT_TRUE(outbox.timerMenuResetter->isActive());
    hover(outbox.imageHeaderButton[frmOutbox::CancelButton]);
    // Hovering another button puts the previous one back to its normal picture.
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::SettingsButton), 4) << "one hovered button at a time";
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::CancelButton), 13) << "a disabled button shows no hover";

    hover(outbox.imageHeaderButton[frmOutbox::CreateButton]);
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::CreateButton), 5);
    // After a move along one axis the picture stays; only once both coordinates have changed does
    // the timeout restore it and stop the timer.
    cursor = QPoint(100, 300); // moved along one axis only
    QMetaObject::invokeMethod(outbox.timerMenuResetter, "timeout");
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::CreateButton), 5);
    cursor = QPoint(300, 300);
    QMetaObject::invokeMethod(outbox.timerMenuResetter, "timeout");
    EXPECT_EQ(outbox.headerPictureIndex(frmOutbox::CreateButton), 0);
    EXPECT_FALSE(outbox.timerMenuResetter->isActive());

    // A left-pane entry: its symbol and label light up together.
    const QImage normal = outbox.pictureButtonLeftPane[2]->pixmap().toImage();
    hover(outbox.pictureButtonLeftPane[3]);
    EXPECT_NE(outbox.pictureButtonLeftPane[2]->pixmap().toImage(), normal);
    cursor = QPoint(500, 500);
    QMetaObject::invokeMethod(outbox.timerMenuResetter, "timeout");
    EXPECT_EQ(outbox.pictureButtonLeftPane[2]->pixmap().toImage(), normal);
}

// ------------------------------------------------------------ menus, clicks

TEST_F(OutboxTest, MenuItemsAndButtonsOpenTheirWindowsAndPages)
{
    frmOutbox &outbox = open();
    EXPECT_TRUE(outbox.listShown()) << "the default browser is not opened at start";
    EXPECT_TRUE(urls.opened.isEmpty());

    // Exactly one of window and page is set per case; an empty window means a page is expected.
    struct Case
    {
        QAction *action;
        QKeySequence shortcut;
        QString window; // what the recorded windows saw, or
        QString page;   // the page opened through the login
    };
    const Case cases[] = {
        {outbox.menu_createemail, QKeySequence("Ctrl+N"), "new compose", {}},
        {outbox.menu_requestfiles, QKeySequence("Ctrl+R"), {}, frmOutbox::kPageGuests},
        {outbox.menu_accountsettings, {}, {}, frmOutbox::kPagePreferences},
        {outbox.menu_manageusers, {}, {}, frmOutbox::kPageUsers},
        {outbox.menu_customizelayout, {}, {}, frmOutbox::kPageBranding},
        {outbox.menu_statisticssentfiles, {}, {}, frmOutbox::kPageStatisticsSent},
        {outbox.menu_statisticsreceivedfiles, {}, {}, frmOutbox::kPageStatisticsReceived},
        {outbox.menu_about, {}, "about", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action->text().toStdString());
        windows.shown.clear();
        urls.opened.clear();
        // Actions without a shortcut are compared with an empty key sequence.
        EXPECT_EQ(c.action->shortcut(), c.shortcut);
        c.action->trigger();
        if (!c.window.isEmpty()) {
            EXPECT_EQ(windows.shown, QStringList{c.window});
            EXPECT_TRUE(urls.opened.isEmpty());
        } else {
            // A page is opened once through the opener; the list is hidden, and the right pane
            // records the same address as requested.
            EXPECT_EQ(urls.opened, QStringList{outbox.pageUrl(c.page)});
            EXPECT_FALSE(outbox.listShown());
            EXPECT_EQ(outbox.webbrowser->requestedUrl(), outbox.pageUrl(c.page));
        }
    }
    urls.opened.clear();
    outbox.menu_faq->trigger();
    // FAQ opens a fixed support address on the configured host directly, not one built by pageUrl.
    EXPECT_EQ(urls.opened, QStringList{"https://web.test/website/support"});
    EXPECT_EQ(outbox.menu_exit->shortcut(), QKeySequence("Ctrl+Q"));

    // Header buttons and the left pane: received items by its symbol and by its label.
    struct Click
    {
        QWidget *target;
        QString window;
        QString page;
    };
    // A queued e-mail enables the Sending status button, so its click below opens the progress
    // window.
    queueEmail(kFirst, {"bob@example.com"}, "First");
    tick();
    const Click clicks[] = {
        {outbox.imageHeaderButton[frmOutbox::CreateButton], "new compose", {}},
        {outbox.labelHeaderButton[frmOutbox::ReceiveButton], {}, frmOutbox::kPageGuests},
        {outbox.labelHeaderButton[frmOutbox::SendingStatusButton], "progress", {}},
        {outbox.imageHeaderButton[frmOutbox::SettingsButton], "settings", {}},
        {outbox.pictureButtonLeftPane[2], {}, frmOutbox::kPageSentItems},
        {outbox.pictureButtonLeftPane[3], {}, frmOutbox::kPageSentItems},
        {outbox.pictureButtonLeftPane[4], {}, frmOutbox::kPageReceived},
        {outbox.pictureButtonLeftPane[5], {}, frmOutbox::kPageReceived},
    };
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.target->objectName().toStdString());
        windows.shown.clear();
        urls.opened.clear();
        press(c.target);
        if (!c.window.isEmpty())
            EXPECT_EQ(windows.shown, QStringList{c.window});
        else
            EXPECT_EQ(urls.opened, QStringList{outbox.pageUrl(c.page)});
    }
    // The default-browser kind must give an ExternalBrowser, whose notice tells the user where the
    // page went.
    auto *external = qobject_cast<ExternalBrowser *>(outbox.webbrowser);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->noticeText(), "The page has opened in your web browser.");

    // Exit unloads only the window.
    outbox.menu_exit->trigger();
    // Exit deletes the window later from the event loop, so the test waits up to 5000 ms for the
    // pointer to clear; no send was started, so the transfer must still be idle.
    ASSERT_TRUE(runUntil([this] { return window.isNull(); }, 5000));
    EXPECT_EQ(form.transfer().phase(), TransferControl::Phase::Idle);
}

// The login address: every value percent-encoded, so that the site reads
// back exactly the user name and password, and nothing spills into another
// parameter; the page keeps its own encoded query.
TEST_F(OutboxTest, LoginAddressEncodesUserAndPassword)
{
    frmOutbox &outbox = open();
    struct Case
    {
        QString user, password;
    };
    // The passwords hold query separators, a fragment mark, plus signs, percent escapes, spaces
    // and non-ASCII input, each of which would change the parsed query if it were left unencoded.
    const Case cases[] = {
        {"ann@mail.test", "secret"},
        {"ann@mail.test", "p&ss"},
        {"ann@mail.test", "x&action=logout"},
        {"ann@mail.test", "a#b"},
        {"bob+tag@mail.test", "1+1"},
        {"ann@mail.test", "100%"},
        {"ann@mail.test", "%41"},
        {"ann smith@mail.test", " two words "},
        {"j\xc3\xbcrgen@mail.test", "p\xc3\xa4ss\xe2\x82\xac"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        settings.setUsername(c.user);
        settings.setPassword(c.password);
        const QString address = outbox.pageUrl(frmOutbox::kPageStatisticsSent);
        // The page address nested in url keeps its own ?, = and & encoded, so they cannot split
        // the outer query.
        EXPECT_TRUE(address.startsWith("https://web.test/?url=https%3A%2F%2Fweb.test%2Fpages/2_8_1_statistics/"
                                       "index.asp%3Faction%3Dsend_files%26layouttype%3Dintegration&input_email="));
        // StrictMode rejects raw spaces and stray percent signs, so any unencoded character fails
        // here.
        const QUrl url(address, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << address.toStdString();
        const QUrlQuery query(url);
        // Exactly url, input_email, input_password, action and layouttype; a password such as
        // x&action=logout must not add or replace a parameter.
        EXPECT_EQ(query.queryItems().size(), 5) << address.toStdString();
        EXPECT_EQ(query.queryItemValue("input_email", QUrl::FullyDecoded), c.user);
        EXPECT_EQ(query.queryItemValue("input_password", QUrl::FullyDecoded), c.password);
        EXPECT_EQ(query.queryItemValue("url", QUrl::FullyDecoded),
                  "https://web.test/pages/2_8_1_statistics/index.asp?action=send_files&layouttype=integration");
        EXPECT_EQ(query.queryItemValue("action"), "login");
        EXPECT_EQ(query.queryItemValue("layouttype"), "integration");
    }

    // No user name: no address, the browser is only cleared.
    settings.setUsername(QString());
    urls.opened.clear();
    EXPECT_TRUE(outbox.pageUrl(frmOutbox::kPageSentItems).isEmpty());
    outbox.ShowPage(frmOutbox::kPageSentItems);
    EXPECT_TRUE(urls.opened.isEmpty());
    EXPECT_EQ(outbox.webbrowser->requestedUrl(), "about:blank");
    EXPECT_FALSE(outbox.listShown());
}

// ------------------------------------------------------------------ delete

// "Cancel e-mail" on the row being uploaded cancels the upload through the
// progress window (its queue file goes with it); on another row it only
// deletes that row's file, and the upload goes on.
TEST_F(OutboxTest, CancelEmailCancelsTheCurrentUploadAndOnlyDeletesOthers)
{
    queueEmail(kFirst, {"bob@example.com"}, "Being sent");
    queueEmail(kSecond, {"carol@example.com"}, "Waiting");
    queueEmail(kThird, {"dave@example.com"}, "Also waiting");
    frmOutbox &outbox = open();
    // The progress window needs the communicator and queue before it can cancel the running
    // upload.
    form.progress().Initialize(communicator, queue);
    startSending();
    ASSERT_EQ(form.transfer().currentEmail()->get_ID(), kFirst);
    QStringList cancelled;
    // Records the IDs of cancelled uploads, so deleting a waiting row can be shown to cancel
    // nothing.
    QObject::connect(&form.transfer(), &TransferControl::emailCancelled, [&](const QString &id) { cancelled << id; });
    const QString dir = settings.getMailQueueDirectory();

    select(kSecond);
    press(outbox.imageHeaderButton[frmOutbox::CancelButton]);
    EXPECT_FALSE(QFileInfo::exists(dir + kSecond + ".txt"));
    EXPECT_EQ(tags(), QStringList({kFirst, kThird}));
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_TRUE(form.transfer().isSendingEmail()) << "the upload goes on";
    // The delete clears the selection, so the second press below has no target.
    EXPECT_EQ(outbox.headerState(frmOutbox::CancelButton), 2) << "nothing selected after a delete";
    press(outbox.imageHeaderButton[frmOutbox::CancelButton]);
    EXPECT_EQ(tags(), QStringList({kFirst, kThird})) << "a second click deletes nothing";

    select(kFirst);
    press(outbox.labelHeaderButton[frmOutbox::CancelButton]);
    EXPECT_EQ(cancelled, QStringList{kFirst});
    EXPECT_FALSE(form.transfer().isSendingEmail());
    EXPECT_FALSE(QFileInfo::exists(dir + kFirst + ".txt"));
    EXPECT_TRUE(QFileInfo::exists(dir + kThird + ".txt"));
    EXPECT_EQ(tags(), QStringList{kThird});
    // The cancellation is also announced in the tray balloon.
    EXPECT_EQ(form.trayIcon().record().balloonText, "E-mail 1 is cancelled.");
}

// A tag that is not a plain file name deletes nothing outside the queue.
TEST_F(OutboxTest, ARowTagThatIsNoQueueFileNameDeletesNothing)
{
    // A file one level above the queue directory, which a tag used as a relative name could reach.
    const QString outside = QFileInfo(settings.getMailQueueDirectory() + "../keep.txt").absoluteFilePath();
    TestEnvironment::writeFile(outside, "keep");
    queueEmail(kFirst, {"bob@example.com"}, "Listed");
    frmOutbox &outbox = open();
    // The row is retagged with a relative path; pressing Cancel must leave the outside file in
    // place, and afterwards no row is listed.
    list().topLevelItem(0)->setData(0, Qt::UserRole, QStringLiteral("../keep"));
    select("../keep");
    press(outbox.imageHeaderButton[frmOutbox::CancelButton]);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(list().topLevelItemCount(), 0);
}

// ------------------------------------------------------------------ layout

TEST_F(OutboxTest, ResizeSnapsBackToTheMinimumAndFillsThePanes)
{
    frmOutbox &outbox = open();
    using WindowCommon::TwipsToPixels;
    // A size below the minimum snaps back to 9000 by 5000 twips.
    outbox.resize(TwipsToPixels(6000), TwipsToPixels(3000));
    QApplication::processEvents();
    EXPECT_EQ(outbox.size(), QSize(TwipsToPixels(9000), TwipsToPixels(5000)));

    outbox.resize(900, 600);
    QApplication::processEvents();
    const int inner = outbox.centralWidget()->width();
    // Margins are fixed twip offsets from the central widget's width; the list and the browser
    // both fill the right pane exactly.
    EXPECT_EQ(outbox.imageHeaderLeft->width(), inner - TwipsToPixels(350));
    EXPECT_EQ(outbox.imageHeaderRight->x(), inner - TwipsToPixels(250));
    EXPECT_EQ(outbox.frameRightPane->x() + outbox.frameRightPane->width(), inner - TwipsToPixels(200));
    EXPECT_EQ(outbox.frameLeftPane->height(), outbox.frameRightPane->height());
    EXPECT_EQ(list().geometry(), outbox.frameRightPane->rect());
    EXPECT_EQ(outbox.webbrowser->geometry(), outbox.frameRightPane->rect());
    EXPECT_EQ(list().columnWidth(0), TwipsToPixels(3000));
    EXPECT_EQ(list().columnWidth(2), TwipsToPixels(2000));
    // The Subject column takes what is left of the list width after the 3000 and 2000 twip columns
    // and an 80-twip margin.
    EXPECT_EQ(list().columnWidth(1), list().width() - TwipsToPixels(3000) - TwipsToPixels(2000) - TwipsToPixels(80));
}

// ------------------------------------------------------- the agent's window

// The agent's one outbox: shown again rather than opened twice, told the
// sending percentage only while visible, and loaded afresh after "Exit".
TEST_F(OutboxTest, TheAgentKeepsOneOutboxAndFeedsItsStatusButton)
{
    // Selects the default-browser kind for the agent's outbox; the variable is cleared at the end
    // of the test.
    qputenv("PORVALO_OUTBOX_BROWSER", "default");
    SingletonServer::SharedSettings().RefreshSettings(); // the agent's queue is the shared one
    // The agent's windows get their own message boxes, kept apart from the fixture's.
    ScriptedMessageBoxes kestrunBoxes;
    KestrunWindows kestrun(settings, env.log(), kestrunBoxes);
    kestrun.setMainForm(&form);
    kestrun.showOutbox();
    QPointer<frmOutbox> first = kestrun.outboxWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->webbrowser->kind(), OutboxBrowser::Kind::DefaultBrowser);
    // A second request shows the existing window rather than creating another.
    kestrun.showOutbox();
    EXPECT_EQ(kestrun.outboxWindow(), first.data());

    queueEmail(kFirst, {"bob@example.com"}, "Queued");
    // The progress window's signal refreshes the list at once, with no timer tick needed.
    emit form.progress().outboxNeedsUpdate();
    EXPECT_EQ(first->listviewOutbox->topLevelItemCount(), 1) << "refreshed when the progress window says so";
    emit form.progress().outboxSendingStatus("Sending status 42%");
    EXPECT_EQ(first->labelHeaderButton[frmOutbox::SendingStatusButton]->text(), "Sending status 42%");
    first->hide();
    // While the window is hidden, status updates are ignored, so the label keeps the last shown
    // percentage.
    emit form.progress().outboxSendingStatus("Sending status 50%");
    EXPECT_EQ(first->labelHeaderButton[frmOutbox::SendingStatusButton]->text(), "Sending status 42%");

    first->show();
    first->menu_exit->trigger();
    ASSERT_TRUE(runUntil([&first] { return first.isNull(); }, 5000));
    // After Exit has destroyed the window, the next request builds a new one.
    kestrun.showOutbox();
    EXPECT_NE(kestrun.outboxWindow(), nullptr);
    qunsetenv("PORVALO_OUTBOX_BROWSER");
}

} // namespace
