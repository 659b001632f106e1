/*
 * Tests the agent's account windows and web addresses: the percent-encoded service links, the
 * settings window whose Save runs a login against a reference server, the update and reseller
 * header picture checks, the about and data-limit notices, and the banner across each window.
 * settingsFor points the service at a transfer server and web root through environment variables,
 * and only while the settings are read. The fixtures then build a queue, communicator, window set
 * and main form over those settings. Message boxes and opened links are recorded rather than
 * shown, so each test reads back what a user would have seen. Anything asynchronous is awaited
 * with runUntil and a time-out in milliseconds.
 */
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "EventLoop.h"
#include "HeaderBanner.h"
#include "KestrunWindows.h"
#include "RecordingProcessStarter.h"
#include "ReferenceServer.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedSocket.h"
#include "ServerCommunicator.h"
#include "ServiceUrls.h"
#include "SettingsLogin.h"
#include "TestData.h"
#include "TestEnvironment.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "UpdateCheck.h"
#include "UrlOpener.h"
#include "frmAbout.h"
#include "frmDataLimit.h"
#include "frmMain.h"
#include "frmSettings.h"
#include "frmUpdater.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The reference server's default account. Tests that expect a good login use its user, password
// and GUID. Tests of a refusal change only its password.
const ReferenceServer::Account kAlice = ReferenceServer::defaultAccount();

// Records each address instead of opening it and reports success, so link tests compare the list
// of addresses in the order they were opened.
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

// Settings read with the service pointed at the given transfer and web roots.
std::unique_ptr<AppSettings> settingsFor(ApplicationLog &log, const QString &server, const QString &web)
{
    // An empty server argument leaves the transfer server variable unset, for tests that need only
    // web addresses. The web root is set on every call.
    if (!server.isEmpty())
        qputenv("PORVALO_SERVER", server.toUtf8());
    qputenv("PORVALO_WEB", web.toUtf8());
    auto settings = std::make_unique<AppSettings>(log);
    // RefreshSettings reads the variables here. Removing them afterwards keeps this test's
    // addresses out of any settings object made later.
    settings->RefreshSettings();
    qunsetenv("PORVALO_SERVER");
    qunsetenv("PORVALO_WEB");
    return settings;
}

// The three account values as a fresh settings object finds them on disk.
struct StoredAccount
{
    QString user, password, guid;
};

// What the next start of the agent would read from settings.cfg.
StoredAccount reread(ApplicationLog &log)
{
    // A separate AppSettings that reads the file, so the check sees what SaveSettings wrote and
    // not the in-memory state of the window's settings object.
    AppSettings fresh(log);
    fresh.RefreshSettings();
    return {fresh.getUsername(), fresh.getPassword(), fresh.getAccountGUID()};
}

// Encodes a 120 by 30 image of one colour as JPEG. Different colours give different bytes, which
// lets the header tests tell the served picture from the original by content alone.
QByteArray pictureBytes(const QColor &colour)
{
    QImage image(120, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

void pressReturn(QWidget *widget)
{
    // The key event carries the text "\r" along with the key code. The tests expect the window to
    // treat it like the Save button.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
}

// ---------------------------------------------------------------- addresses

TEST(AccountUrls, EveryValueIsPercentEncodedAndReadsBackAsTyped)
{
    TestEnvironment env;
    // No transfer server is given, because only the web root goes into these addresses.
    const auto settings = settingsFor(env.log(), QString(), QStringLiteral("https://web.test"));
    const ServiceUrls urls(*settings);
    // Fixed addresses are the web root plus a path, with no credentials in them.
    EXPECT_EQ(urls.forgotPasswordUrl(), "https://web.test/website/forgot-password");
    EXPECT_EQ(urls.websiteUrl(), "https://web.test/website/");

    struct Case
    {
        QString user, password, encodedPassword;
    };
    // Each case pairs a password with its expected encoding. For example, "x&action=logout" must
    // become "x%26action%3Dlogout", so it cannot add a second action parameter.
    const Case cases[] = {
        {"ann@mail.test", "secret", "secret"},
        {"ann@mail.test", "p&ss", "p%26ss"},
        {"ann@mail.test", "a#b", "a%23b"},
        {"ann@mail.test", "1+1", "1%2B1"},
        {"ann@mail.test", "100%", "100%25"},
        {"ann@mail.test", "two words", "two%20words"},
        {"ann@mail.test", "x&action=logout", "x%26action%3Dlogout"},
        {"bob+tag@mail.test", "p\xc3\xa4ss", "p%C3%A4ss"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // The same ServiceUrls object is reused while the settings change, so the test expects
        // each address to be built from the settings at the moment of the call.
        settings->setUsername(c.user);
        settings->setPassword(c.password);
        const QString password = c.password;
        // The expected user part comes from ServiceUrls::encode itself, so only passwords are
        // checked against hand-written encodings. The "bob+tag" user checks that a plus is read
        // back as a plus below.
        const QString user = ServiceUrls::encode(c.user);

        EXPECT_EQ(urls.headerImageCheckUrl(), "https://web.test/pages/updates/headerupdate.asp?email=" + user
                                                  + "&password=" + c.encodedPassword);
        // The preferences address nests the target page, itself percent-encoded, as the url
        // parameter, followed by the credentials and action=login.
        EXPECT_EQ(urls.preferencesUrl(), "https://web.test/?url=https%3A%2F%2Fweb.test%2Fpages%2F2_6_preferences%2F"
                                         "&input_email=" + user + "&input_password=" + c.encodedPassword
                                             + "&action=login");

        // What a web server makes of them: the values exactly, nothing more.
        for (const QString &address : {urls.preferencesUrl(), urls.upgradeDataLimitUrl()}) {
            // StrictMode parsing rejects stray characters. Exactly four items (url, input_email,
            // input_password and action) proves no value was split into extra parameters.
            const QUrlQuery query{QUrl(address, QUrl::StrictMode)};
            EXPECT_EQ(query.queryItems().size(), 4) << address.toStdString();
            EXPECT_EQ(query.queryItemValue("input_email", QUrl::FullyDecoded), c.user);
            EXPECT_EQ(query.queryItemValue("input_password", QUrl::FullyDecoded), password);
            EXPECT_EQ(query.queryItemValue("action", QUrl::FullyDecoded), "login");
        }
        // The upgrade address has the same shape, with a different target page in url.
        const QUrlQuery upgrade{QUrl(urls.upgradeDataLimitUrl(), QUrl::StrictMode)};
        EXPECT_EQ(upgrade.queryItemValue("url", QUrl::FullyDecoded), "https://web.test/pages/upgrade_data/index.asp");
        const QUrlQuery check{QUrl(urls.headerImageCheckUrl(), QUrl::StrictMode)};
        EXPECT_EQ(check.queryItemValue("password", QUrl::FullyDecoded), password);
        // The header check carries only email and password.
        EXPECT_EQ(check.queryItems().size(), 2);
    }
}

// ---------------------------------------------------------- settings window

// The settings window against the real transfer server.
class AccountSettingsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server starts first, because the settings need its host, port and web root.
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        settings = settingsFor(env.log(), server.hostPort(), server.webRoot());
    }

    // Writes the account to settings.cfg through SaveSettings, so both a window opened afterwards
    // and reread see it.
    void storeAccount(const QString &user, const QString &password, const QString &guid)
    {
        settings->setUsername(user);
        settings->setPassword(password);
        settings->setAccountGUID(guid);
        settings->SaveSettings();
    }

    // The main-window callbacks let the test decide whether an e-mail is being sent. They also
    // record in events which notice, stored account or failed login, the window gave the main
    // form.
    std::unique_ptr<frmSettings> openWindow()
    {
        SettingsLogin::MainWindow main;
        main.emailBeingSent = [this] { return sending; };
        main.accountStored = [this] { events << "account stored"; };
        main.loginFailed = [this] { events << "failed icon"; };
        // The window is shown so that the visibility checks mean what a user would see. The caller
        // owns it through the returned unique_ptr.
        auto window = std::make_unique<frmSettings>(*settings, env.log(), boxes, urls, main);
        window->show();
        return window;
    }

    TestEnvironment env;
    ReferenceServer server;
    std::unique_ptr<AppSettings> settings;
    ScriptedMessageBoxes boxes;
    RecordingUrlOpener urls;
    QStringList events;
    // The emailBeingSent callback reads sending each time it is called, so a test may change it
    // after the window is open.
    bool sending = false;
};

TEST_F(AccountSettingsWindow, ShowsItsControlsFilledWithTheStoredAccount)
{
    storeAccount("old@mail.test", "old-pass", "OLD-GUID");
    const auto window = openWindow();
    EXPECT_EQ(window->windowTitle(), "Change your settings");
    EXPECT_EQ(window->Frame1->title(), "Account settings");
    EXPECT_EQ(window->Frame2->title(), "Account settings");
    EXPECT_EQ(window->LabelUserName->text(), "Email address:");
    EXPECT_EQ(window->LabelPassword->text(), "Password:");
    EXPECT_TRUE(window->labelForgotPassword->text().contains("Forgotten your password?"));
    EXPECT_TRUE(window->lblWebsite->text().contains("Change my account settings"));
    EXPECT_EQ(window->cmdChangeSettings->text(), "Change my account settings");
    EXPECT_EQ(window->cmdSave->text(), "Save");
    EXPECT_EQ(window->cmdCancel->text(), "Cancel");
    EXPECT_FALSE(window->lblAdvanced->isVisible());
    EXPECT_EQ(window->txtUserName->text(), "old@mail.test");
    EXPECT_EQ(window->txtPassword->text(), "old-pass");
    EXPECT_EQ(window->txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(window->cmdSave->isEnabled());
}

// A good account, saved with the button or with Enter in the password box:
// the GUID the server returns is stored and the window closes by itself.
TEST_F(AccountSettingsWindow, SuccessfulLoginStoresTheAccountGuidAndCloses)
{
    // Both ways of saving run in one test against one server. That is why the log must hold
    // exactly two LOGN commands at the end.
    for (const bool withEnter : {false, true}) {
        SCOPED_TRACE(withEnter ? "Enter" : "Save");
        // The old account is stored again each round, so the second round starts from the same
        // values and not from the first round's success.
        storeAccount("old@mail.test", "old-pass", "OLD-GUID");
        events.clear();
        const auto window = openWindow();
        window->txtUserName->setText(kAlice.user);
        window->txtPassword->setText(kAlice.password);
        if (withEnter)
            pressReturn(window->txtPassword);
        else
            window->cmdSave->click();
        // Save is disabled as soon as the login starts, before any reply comes.
        EXPECT_FALSE(window->cmdSave->isEnabled()) << "no second save while the login runs";

        ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, 15000)) << "the window closes after the login";
        const StoredAccount stored = reread(env.log());
        EXPECT_EQ(stored.user, kAlice.user);
        EXPECT_EQ(stored.password, kAlice.password);
        EXPECT_EQ(stored.guid, kAlice.guid);
        // Only the accountStored notice is given; there is no failure icon.
        EXPECT_EQ(events, QStringList{"account stored"});
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
    EXPECT_EQ(server.logText().count("LOGN"), 2);
}

TEST_F(AccountSettingsWindow, WrongPasswordRestoresThePreviousAccountAndStaysOpen)
{
    storeAccount(kAlice.user, kAlice.password, kAlice.guid);
    const auto window = openWindow();
    int disconnects = 0;
    // Counting disconnects lets the test wait for the connection to end, and then check that the
    // window outlived it.
    QObject::connect(&window->login().communicator(), &ServerCommunicator::DisconnectedFromServer,
                     [&] { ++disconnects; });
    window->txtPassword->setText("not-the-password");
    window->cmdSave->click();

    ASSERT_TRUE(runUntil([&] { return !boxes.shown.isEmpty(); }, 15000));
    EXPECT_EQ(boxes.shown[0].text, "Login information is not correct. Please check the emailaddress and password.");
    EXPECT_EQ(boxes.shown[0].title, "Settings");
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxService::Icon::Critical);
    const StoredAccount stored = reread(env.log());
    EXPECT_EQ(stored.user, kAlice.user);
    EXPECT_EQ(stored.password, kAlice.password) << "settings.cfg has the previous password again";
    // Both the file and the in-memory settings hold the previous password again, so the rejected
    // one is kept nowhere.
    EXPECT_EQ(settings->getPassword(), kAlice.password);
    // The connection ends after the refusal; the window must stay all the same.
    ASSERT_TRUE(runUntil([&] { return disconnects > 0; }, 10000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->txtPassword->text(), "not-the-password") << "the user's input stays";
    EXPECT_TRUE(window->cmdSave->isEnabled());
    EXPECT_TRUE(events.isEmpty()) << "wrong credentials are no connection failure";
    // Exactly one box: the disconnect that follows the refusal adds no message of its own.
    EXPECT_EQ(boxes.shown.size(), 1);
}

TEST_F(AccountSettingsWindow, UnreachableServerShowsItsErrorAndTheFailureIcon)
{
    storeAccount(kAlice.user, kAlice.password, kAlice.guid);
    // Stopping the server before Save makes the login fail to connect, instead of being refused.
    server.stop();
    const auto window = openWindow();
    window->txtPassword->setText("new-password");
    window->cmdSave->click();

    ASSERT_TRUE(runUntil([&] { return !boxes.shown.isEmpty(); }, 15000));
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Connection to server lost.")) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.shown[0].title, "Settings");
    // Unlike a refusal, a connection failure does notify the main form, through loginFailed.
    EXPECT_EQ(events, QStringList{"failed icon"});
    EXPECT_EQ(reread(env.log()).password, kAlice.password);
    EXPECT_TRUE(window->isVisible());
}

// Cancelled while the server keeps silent, then opened again: the abandoned
// login's time-out must not close the new window.
TEST_F(AccountSettingsWindow, AnAbandonedLoginDoesNotCloseTheReopenedWindow)
{
    // The --mute-after LOGN option makes the server go silent once the login arrives, so that
    // login waits until the reply time-out.
    server.restart({"--mute-after", "LOGN"});
    // The restarted server may listen elsewhere, so the settings are built again from its new
    // host, port and web root.
    settings = settingsFor(env.log(), server.hostPort(), server.webRoot());
    const auto window = openWindow();
    // A one-second reply time-out ends the abandoned login quickly.
    window->login().communicator().setReplyTimeoutSeconds(1);
    int disconnects = 0;
    QObject::connect(&window->login().communicator(), &ServerCommunicator::DisconnectedFromServer,
                     [&] { ++disconnects; });
    window->txtUserName->setText(kAlice.user);
    window->txtPassword->setText(kAlice.password);
    window->cmdSave->click();
    // Cancel is pressed only after the server has logged LOGN, so the login is still running when
    // the window hides.
    ASSERT_TRUE(runUntil([&] { return server.logText().contains("LOGN"); }, 10000));
    window->cmdCancel->click();
    EXPECT_FALSE(window->isVisible());

    // Form_Load followed by show reopens the same window object. The old login's time-out
    // therefore arrives at the window that is open again.
    window->Form_Load();
    window->show();
    ASSERT_TRUE(runUntil([&] { return disconnects > 0; }, 10000)) << "the reply time-out ends the old login";
    EXPECT_TRUE(window->isVisible());
    // The old login's end must leave Save enabled and show no message box.
    EXPECT_TRUE(window->cmdSave->isEnabled());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(AccountSettingsWindow, EmptyFieldsShowBothMessagesAndSaveNothing)
{
    storeAccount("old@mail.test", "old-pass", "OLD-GUID");
    // A snapshot of the file's bytes, to prove that nothing is written.
    const QByteArray before = TestEnvironment::readFile(settings->getSettingsFilePath());
    const auto window = openWindow();
    window->txtUserName->clear();
    window->txtPassword->clear();
    window->cmdSave->click();

    // One Save shows both messages, e-mail address first and password second, and does not stop at
    // the first.
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0].text, "You must supply a emailaddress.");
    EXPECT_EQ(boxes.shown[1].text, "You must supply a password.");
    for (const auto &box : boxes.shown) {
        EXPECT_EQ(box.title, "Settings");
        EXPECT_EQ(box.icon, MessageBoxService::Icon::Critical);
    }
    EXPECT_EQ(TestEnvironment::readFile(settings->getSettingsFilePath()), before);
    EXPECT_TRUE(window->cmdSave->isEnabled());
    EXPECT_TRUE(window->isVisible());
    // No login reaches the server.
    EXPECT_FALSE(server.logText().contains("LOGN"));
}

TEST_F(AccountSettingsWindow, LinksOpenTheAccountPages)
{
    const auto window = openWindow();
    // Built before any account is stored. This is the preferences address with empty credentials,
    // which the website label opens.
    const QString withoutAccount = ServiceUrls(*settings).preferencesUrl();
    window->cmdChangeSettings->click();
    EXPECT_TRUE(urls.opened.isEmpty()) << "the button needs a stored account";
    emit window->lblWebsite->linkActivated("#");
    emit window->labelForgotPassword->linkActivated("#");
    // The GUID is left empty. The test expects the & in the password to reach the address as %26.
    storeAccount("ann@mail.test", "a&b", QString());
    window->cmdChangeSettings->click();
    // The order is the website label, then the forgot-password label, then the button with the
    // account stored just before the click.
    EXPECT_EQ(urls.opened, (QStringList{withoutAccount, server.webRoot() + "/website/forgot-password",
                                        ServiceUrls(*settings).preferencesUrl()}));
    EXPECT_TRUE(urls.opened.last().endsWith("&input_email=ann%40mail.test&input_password=a%26b&action=login"));
}

// The agent's own windows and main form over a scripted connection, with the
// settings window's login test going to the reference server.
class AgentAccountWindows : public AccountSettingsWindow
{
protected:
    void SetUp() override
    {
        AccountSettingsWindow::SetUp();
        // The agent reads the settings again when it starts.
        qputenv("PORVALO_SERVER", server.hostPort().toUtf8());
        qputenv("PORVALO_WEB", server.webRoot().toUtf8());
        // kAlice's account is stored before the queue, communicator, window set and main form are
        // made.
        storeAccount(kAlice.user, kAlice.password, kAlice.guid);
        queue = std::make_unique<EmailQueue>(*settings, env.log());
        queue->setProcessStarter(starter);
        communicator = std::make_unique<ServerCommunicator>(*settings, env.log(), boxes);
        windows = std::make_unique<KestrunWindows>(*settings, env.log(), boxes);
        // Passing &socket routes the main form's connection through ScriptedSocket. Its connects
        // counter and takeSent let tests check what the agent sent.
        form = std::make_unique<frmMain>(*settings, env.log(), *queue, *communicator, boxes, *windows, &socket);
        // The window set and the main form refer to each other, so the link is made once both
        // exist.
        windows->setMainForm(form.get());
    }
    void TearDown() override
    {
        // The form is destroyed before the window set it was built with.
        form.reset();
        windows.reset();
        qunsetenv("PORVALO_SERVER");
        qunsetenv("PORVALO_WEB");
    }

    // Queues one e-mail and starts the agent; it connects at once.
    void startWithOneEmail()
    {
        // A one-byte attachment file gives the queued e-mail something to send.
        const QString path = env.path("files/a.bin");
        TestEnvironment::writeFile(path, "a");
        Email email(*settings);
        email.set_ID("A-1");
        email.set_EmailSource(Email::ComposeWindow);
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(path);
        email.AddAttachment(attachment);
        queue->AddEmail(email);
        // With the -o argument the agent connects at once. After the two replies that follow, the
        // next reply in each test answers the login.
        ASSERT_TRUE(form->Form_Load({"-o"}));
        ASSERT_TRUE(socket.connected);
        socket.reply("220 ready");
        socket.reply("200 hi");
    }

    frmSettings *settingsWindow()
    {
        // Finds the frmSettings among the top-level widgets, or returns null when none exists yet.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<frmSettings *>(top))
                return candidate;
        return nullptr;
    }

    RecordingProcessStarter starter;
    std::unique_ptr<EmailQueue> queue;
    std::unique_ptr<ServerCommunicator> communicator;
    ScriptedSocket socket;
    std::unique_ptr<KestrunWindows> windows;
    std::unique_ptr<frmMain> form;
};

// While an e-mail is being sent, the account cannot change.
TEST_F(AgentAccountWindows, RefusesWhileAnEmailIsBeingSent)
{
    // The 210 reply with the GUID accepts the login, and the agent goes on to send the queued
    // e-mail.
    startWithOneEmail();
    socket.reply("210 Welcome " + kAlice.guid.toUtf8());
    ASSERT_TRUE(form->transfer().isSendingEmail());
    const QByteArray before = TestEnvironment::readFile(settings->getSettingsFilePath());

    // The window is shown through the window set, so its check for an e-mail being sent sees the
    // running transfer.
    windows->showSettings();
    frmSettings *window = settingsWindow();
    ASSERT_NE(window, nullptr);
    window->txtPassword->setText("changed");
    window->cmdSave->click();

    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "You can't change your settings while an e-mail is being sent.");
    EXPECT_EQ(boxes.shown[0].buttons, MessageBoxService::Buttons::Ok);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxService::Icon::None);
    // The refusal closes the window and writes nothing.
    EXPECT_FALSE(windows->settingsVisible());
    EXPECT_EQ(TestEnvironment::readFile(settings->getSettingsFilePath()), before);
    EXPECT_FALSE(server.logText().contains("LOGN"));

    // Opened again, it shows the stored account.
    windows->showSettings();
    // Reopening loads the stored password again, replacing the "changed" text typed before.
    EXPECT_EQ(window->txtPassword->text(), kAlice.password);
}

// A refused login opens the settings window; the corrected password is
// saved on the first try and the agent tries again at once.
TEST_F(AgentAccountWindows, APasswordCorrectedAfterALoginFailureIsSavedAndUsed)
{
    // Only the password is made wrong; the user and GUID stay kAlice's.
    settings->setPassword("wrong");
    settings->SaveSettings();
    startWithOneEmail();
    // A 530 reply refuses the login. The test expects the agent to stop sending, disconnect and
    // open the settings window.
    socket.reply("530 Login refused");
    ASSERT_TRUE(windows->settingsVisible()) << "the failure opened the settings window";
    EXPECT_FALSE(form->transfer().isSendingEmail());
    EXPECT_FALSE(form->progress().cancelEnabled());
    EXPECT_FALSE(socket.connected);
    // The connect count before Save, so that exactly one new connection can be checked afterwards.
    const int connects = socket.connects;

    frmSettings *window = settingsWindow();
    ASSERT_NE(window, nullptr);
    window->txtPassword->setText(kAlice.password);
    window->cmdSave->click();
    // Save runs its own login test against the reference server, which accepts kAlice, and the
    // window then closes.
    ASSERT_TRUE(runUntil([&] { return !windows->settingsVisible(); }, 10000));
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
    EXPECT_EQ(reread(env.log()).password, kAlice.password);
    EXPECT_EQ(socket.connects, connects + 1) << "the waiting e-mail goes now, with the new password";
    // takeSent discards everything sent so far, so the next check sees only the new connection's
    // traffic.
    socket.takeSent();
    socket.reply("220 ready");
    socket.reply("200 hi");
    // The login line carries the user and the password, separated by a comma and a blank.
    EXPECT_TRUE(socket.takeSent().contains("LOGN " + kAlice.user.toUtf8() + ", " + kAlice.password.toUtf8()));
}

// The whole agent in this process over a real connection to the reference
// server, with the timers made short: what a user sees after a refusal.
class AgentOverTheNetwork : public AccountSettingsWindow
{
protected:
    void SetUp() override
    {
        AccountSettingsWindow::SetUp();
        qputenv("PORVALO_SERVER", server.hostPort().toUtf8());
        qputenv("PORVALO_WEB", server.webRoot().toUtf8());
        // Short poll and reconnect intervals, in milliseconds, keep every wait well inside the
        // tests' time-outs.
        qputenv("PORVALO_POLL_MS", "100");
        qputenv("PORVALO_RECONNECT_MS", "200");
        storeAccount(kAlice.user, kAlice.password, kAlice.guid);
        queue = std::make_unique<EmailQueue>(*settings, env.log());
        queue->setProcessStarter(starter);
        communicator = std::make_unique<ServerCommunicator>(*settings, env.log(), boxes);
        windows = std::make_unique<KestrunWindows>(*settings, env.log(), boxes);
        // There is no socket argument, so this main form uses a real connection.
        form = std::make_unique<frmMain>(*settings, env.log(), *queue, *communicator, boxes, *windows);
        windows->setMainForm(form.get());
    }
    void TearDown() override
    {
        form.reset();
        windows.reset();
        for (const char *name : {"PORVALO_SERVER", "PORVALO_WEB", "PORVALO_POLL_MS", "PORVALO_RECONNECT_MS"})
            qunsetenv(name);
    }

    // Queues an e-mail with one 200000-byte attachment made from the seed, and returns those bytes
    // for comparing on arrival.
    QByteArray queueEmail(const QString &id, quint32 seed)
    {
        const QByteArray content = testFileBytes(200000, seed);
        queue->AddEmail(*testEmailWithFiles(*settings, env, id, {content}));
        return content;
    }
    // True once the server has a manifest for the id and the finished file, named the id plus
    // "-1.bin", holds exactly the queued bytes.
    bool arrived(const QString &id, const QByteArray &content)
    {
        return !server.manifest(id).isEmpty()
               && TestEnvironment::readFile(server.finishedFilePath(id, id + "-1.bin")) == content;
    }

    RecordingProcessStarter starter;
    std::unique_ptr<EmailQueue> queue;
    std::unique_ptr<ServerCommunicator> communicator;
    std::unique_ptr<KestrunWindows> windows;
    std::unique_ptr<frmMain> form;
};

TEST_F(AgentOverTheNetwork, AWrongPasswordCorrectedInTheSettingsWindowLetsTheEmailGo)
{
    settings->setPassword("wrong");
    settings->SaveSettings();
    const QByteArray content = queueEmail("A-1", 11);
    // The agent connects to the reference server with the wrong saved password.
    ASSERT_TRUE(form->Form_Load({"-o"}));
    ASSERT_TRUE(runUntil([&] { return windows->settingsVisible(); }, 10000)) << "the refusal opens the window";
    EXPECT_FALSE(form->progress().cancelEnabled());

    frmSettings *window = nullptr;
    // The loop keeps the last frmSettings found among the top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<frmSettings *>(top))
            window = candidate;
    ASSERT_NE(window, nullptr);
    window->txtPassword->setText(kAlice.password);
    window->cmdSave->click();
    // Arrival needs the corrected password saved and a new login by the agent. The server log is
    // printed if the wait runs out.
    ASSERT_TRUE(runUntil([&] { return arrived("A-1", content); }, 20000)) << server.logText().toStdString();
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
    EXPECT_FALSE(windows->settingsVisible());
}

TEST_F(AgentOverTheNetwork, ACancelWhileTheServerRefusesChangesNothingAndBothEmailsGoWhenItIsBack)
{
    // With the server stopped, the agent cannot connect and waits to reconnect.
    server.stop();
    const QByteArray a = queueEmail("A-1", 12);
    ASSERT_TRUE(form->Form_Load({"-o"}));
    ASSERT_TRUE(runUntil([&] { return form->transfer().phase() == TransferControl::Phase::WaitingToReconnect; }, 10000));
    EXPECT_FALSE(form->progress().cancelEnabled());
    form->progress().CancelTransferOfEmails(); // a stray press: nothing is being sent
    // The e-mail is still queued.
    EXPECT_EQ(queue->getNumberOfEmails(), 1);

    // The server comes back, and the short reconnect interval lets the agent find it.
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(runUntil([&] { return arrived("A-1", a); }, 20000)) << server.logText().toStdString();
    // An e-mail queued after the first one arrived shows that the agent keeps polling the queue.
    const QByteArray b = queueEmail("B-2", 13);
    EXPECT_TRUE(runUntil([&] { return arrived("B-2", b); }, 20000)) << "the next one goes within a poll";
}

// ---------------------------------------------------------------- updates

std::unique_ptr<ReferenceServer> webServer(const QStringList &options, const QList<ReferenceServer::Account> &accounts = {kAlice})
{
    // Starts a reference server with the given accounts and options, kAlice alone by default. A
    // failed start is reported as a test failure, but the server is still returned.
    auto server = std::make_unique<ReferenceServer>(accounts, options);
    EXPECT_TRUE(server->start()) << server->errorString().toStdString();
    return server;
}

TEST(UpdateCheck, OffersAnUpdateOnlyForAnotherVersionText)
{
    struct Case
    {
        QString reply;
        bool offered;
    };
    // The five replies are "0.2.0", which offers nothing, two other version texts that are
    // offered, an empty reply and an HTML error page.
    const Case cases[] = {
        {"0.2.0", false}, {"1.0.0", true}, {"", false}, {"0.2.1", true},
        {"<html><body>Service unavailable</body></html>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        // Each case gets its own environment and server, so no reply or setting carries over.
        TestEnvironment env;
        const auto server = webServer({"--latest-version", c.reply});
        const auto settings = settingsFor(env.log(), server->hostPort(), server->webRoot());
        // The third argument is how long the check waits for the web host, in the same unit as the
        // server's delay option.
        EXPECT_EQ(UpdateCheck(*settings, env.log(), 5000).newerVersionAvailable(), c.offered);
    }
}

TEST(UpdateCheck, AWebHostThatDoesNotAnswerInTimeOffersNothingAndChangesNothing)
{
    TestEnvironment env;
    // The web host answers only after 5000 ms, far beyond the 300 ms the check waits. The empty
    // header reply would delete the picture if it arrived in time.
    const auto server = webServer({"--latest-version", "9.9.9", "--header-reply", "", "--web-delay-ms", "5000"});
    const auto settings = settingsFor(env.log(), server->hostPort(), server->webRoot());
    settings->setUsername(kAlice.user);
    settings->setPassword(kAlice.password);
    TestEnvironment::writeFile(settings->getResellerHeaderLocation(), pictureBytes(Qt::red));

    const UpdateCheck check(*settings, env.log(), 300);
    EXPECT_FALSE(check.newerVersionAvailable());
    // The result is Unchanged rather than Deleted, because no reply was read.
    EXPECT_EQ(check.CheckForHeaderImageUpdates(), UpdateCheck::HeaderOutcome::Unchanged);
    EXPECT_TRUE(QFileInfo::exists(settings->getResellerHeaderLocation())) << "a silent host is no empty reply";

    // No web host at all.
    const auto offline = settingsFor(env.log(), server->hostPort(), "http://127.0.0.1:1");
    EXPECT_FALSE(UpdateCheck(*offline, env.log(), 2000).newerVersionAvailable());
}

TEST(UpdateCheck, TheAgentShowsTheUpdateWindowWhoseCancelEndsTheAgent)
{
    TestEnvironment env;
    const auto server = webServer({"--latest-version", "1.0.0"});
    const auto settings = settingsFor(env.log(), server->hostPort(), server->webRoot());
    ScriptedMessageBoxes boxes;
    KestrunWindows windows(*settings, env.log(), boxes);
    // The agent's check runs against a reply of 1.0.0; the loop then finds the visible frmUpdater
    // among the top-level widgets.
    ASSERT_TRUE(windows.CheckForUpdates());
    frmUpdater *window = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<frmUpdater *>(top); candidate && candidate->isVisible())
            window = candidate;
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Update your client");
    window->close();

    RecordingUrlOpener urls;
    bool ended = false;
    // The callback is what Cancel calls to end the agent; the flag records the call.
    frmUpdater updater(*settings, urls, [&] { ended = true; });
    updater.show();
    EXPECT_EQ(updater.LabelIntroduction->text(),
              "There is a new version of the Porvalo client available.\nTo continue using this software you need to "
              "update to the latest version. Updating the software takes only a few minutes.");
    EXPECT_EQ(updater.cmdGetUpdate->text(), "Download update");
    EXPECT_EQ(updater.cmdUpdate->text(), "Cancel");
    // Download opens the download page under the web root and does not end the agent.
    updater.cmdGetUpdate->click();
    EXPECT_EQ(urls.opened, QStringList{server->webRoot() + "/website/pages/updates/downloadupdates.asp"});
    EXPECT_FALSE(ended);
    updater.cmdUpdate->click();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(updater.isVisible());
}

TEST(UpdateCheckDates, ReadsTheFormsTheServiceWrites)
{
    // Every accepted form must give the same date and time: month first with slashes and a 12-hour
    // clock, ISO with a T or a blank, and day first with dashes.
    const QDateTime expected(QDate(2026, 12, 8), QTime(17, 31, 38));
    for (const char *text : {"12/8/2026 5:31:38 PM", "2026-12-08T17:31:38", "2026-12-08 17:31:38", "8-12-2026 17:31:38"})
        EXPECT_EQ(UpdateCheck::parseServiceDate(text), expected) << text;
    // A date without a time reads as the start of that day.
    EXPECT_EQ(UpdateCheck::parseServiceDate("12/8/2026"), QDate(2026, 12, 8).startOfDay());
    // An empty text, a word, an impossible month and an impossible day all give an invalid
    // QDateTime.
    for (const char *text : {"", "yesterday", "13/45/2026", "2026-02-30"})
        EXPECT_FALSE(UpdateCheck::parseServiceDate(text).isValid()) << text;

    QDateTime date;
    QString location;
    // The reply is a date, a #, then a location whose backslashes become slashes. The blank in the
    // name is kept.
    ASSERT_TRUE(UpdateCheck::parseHeaderReply("12/8/2026#\\images\\a b.jpg", &date, &location));
    EXPECT_EQ(location, "/images/a b.jpg");
    EXPECT_FALSE(UpdateCheck::parseHeaderReply("12/8/2026 /images/a.jpg", &date, &location)) << "no #";
    EXPECT_FALSE(UpdateCheck::parseHeaderReply("12/8/2026#", &date, &location)) << "no location";
}

// The reseller header picture against the server's check and picture.
TEST(UpdateCheckHeaderImage, ReplacesKeepsOrDeletesThePictureByTheReply)
{
    // Local is the picture present before the check, with an old or a current modification time.
    // Served is what the server sends as the picture. Expect is the local file afterwards.
    enum Local { None, OldFile, NewFile };
    enum Served { Picture, NotAPicture };
    enum Expect { ServedBytes, Original, Gone, Nothing };
    struct Case
    {
        const char *name;
        QString reply;
        Local local;
        Served served;
        QString password;
        UpdateCheck::HeaderOutcome outcome;
        Expect file;
    };
    using O = UpdateCheck::HeaderOutcome;
    // The # and backslash location that most replies below put after their date.
    const QString path = "#\\images\\reseller_header.jpg";
    // A reply date newer than the local file replaces the file, and an older one keeps it unless
    // there is no local file. A reply without # or with an unreadable date, or served bytes that
    // are not a picture, leave the file as it was.
    const Case cases[] = {
        {"empty reply deletes", "", OldFile, Picture, kAlice.password, O::Deleted, Gone},
        {"newer date replaces", "12/8/2030 5:31:38 AM" + path, OldFile, Picture, kAlice.password, O::Downloaded, ServedBytes},
        {"older date keeps", "2001-01-01" + path, NewFile, Picture, kAlice.password, O::Kept, Original},
        {"no local picture downloads", "2001-01-01" + path, None, Picture, kAlice.password, O::Downloaded, ServedBytes},
        {"reply without #", "12/8/2030 /images/reseller_header.jpg", OldFile, Picture, kAlice.password, O::Unchanged, Original},
        {"date that does not read", "soon" + path, OldFile, Picture, kAlice.password, O::Unchanged, Original},
        {"served file is no picture", "12/8/2030" + path, OldFile, NotAPicture, kAlice.password, O::Unchanged, Original},
        {"no picture and none served", "12/8/2030" + path, None, NotAPicture, kAlice.password, O::Unchanged, Nothing},
        {"password with & # + % and a blank", "12/8/2030" + path, OldFile, Picture, "p&ss #+%20 x", O::Downloaded, ServedBytes},
    };
    const QByteArray served = pictureBytes(QColor(0x20, 0x80, 0x40));
    const QByteArray original = pictureBytes(Qt::red);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        const QString servedPath = env.path("served.jpg");
        // NotAPicture serves an HTML page in place of the image bytes.
        TestEnvironment::writeFile(servedPath, c.served == Picture ? served : QByteArray("<html>moved</html>"));
        ReferenceServer::Account account = kAlice;
        // The password is set per case, so the last case checks that &, #, +, % and a blank all
        // survive the check address.
        account.password = c.password;
        const auto server = webServer({"--header-reply", c.reply, "--header-image", servedPath}, {account});
        const auto settings = settingsFor(env.log(), server->hostPort(), server->webRoot());
        settings->setUsername(account.user);
        settings->setPassword(account.password);
        const QString local = settings->getResellerHeaderLocation();
        if (c.local != None) {
            TestEnvironment::writeFile(local, original);
            QFile file(local);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // An old file gets a fixed past time and a new file the current time, so they fall
            // before and after the reply dates.
            const QDateTime modified = c.local == OldFile ? QDateTime(QDate(2020, 1, 1), QTime(12, 0))
                                                          : QDateTime::currentDateTime();
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }

        EXPECT_EQ(UpdateCheck(*settings, env.log(), 5000).CheckForHeaderImageUpdates(), c.outcome);
        switch (c.file) {
        case ServedBytes: EXPECT_EQ(TestEnvironment::readFile(local), served); break;
        case Original: EXPECT_EQ(TestEnvironment::readFile(local), original); break;
        // Gone and Nothing both mean no file is left; one was deleted, the other never existed.
        case Gone:
        case Nothing: EXPECT_FALSE(QFileInfo::exists(local)); break;
        }
        // Nothing half-written is left beside it.
        const QStringList beside = QDir(QFileInfo(local).path()).entryList({"dialog_banner_reseller*"}, QDir::Files);
        EXPECT_LE(beside.size(), 1) << beside.join(", ").toStdString();
    }
}

TEST(UpdateCheckHeaderImage, WrongCredentialsChangeNothing)
{
    TestEnvironment env;
    // An empty reply deletes the picture when the credentials are good; with a wrong password the
    // test expects the picture to stay.
    const auto server = webServer({"--header-reply", ""});
    const auto settings = settingsFor(env.log(), server->hostPort(), server->webRoot());
    settings->setUsername(kAlice.user);
    settings->setPassword("wrong");
    TestEnvironment::writeFile(settings->getResellerHeaderLocation(), pictureBytes(Qt::red));
    EXPECT_EQ(UpdateCheck(*settings, env.log(), 5000).CheckForHeaderImageUpdates(), UpdateCheck::HeaderOutcome::Unchanged);
    EXPECT_TRUE(QFileInfo::exists(settings->getResellerHeaderLocation()));
}

// ---------------------------------------------------------------- notices

TEST(AccountNotices, AboutNamesTheClientAndLinksTheWebsite)
{
    TestEnvironment env;
    const auto settings = settingsFor(env.log(), QString(), "https://web.test");
    RecordingUrlOpener urls;
    frmAbout about(*settings, urls);
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.LabelIntroduction->text(), "porvalo.net client, version 3.2.2");
    // The "#" link target is not used; the label opens the website address.
    emit about.LabelWebsite->linkActivated("#");
    EXPECT_EQ(urls.opened, QStringList{"https://web.test/website/"});
    about.show();
    about.cmdOK->click();
    EXPECT_FALSE(about.isVisible());
}

TEST(AccountNotices, DataLimitOpensTheUpgradeOrCancelsTheTransfer)
{
    TestEnvironment env;
    const auto settings = settingsFor(env.log(), QString(), "https://web.test");
    settings->setUsername("ann@mail.test");
    // The blank and the & in the password come out as %20 and %26 in the upgrade address.
    settings->setPassword("a b&c");
    RecordingUrlOpener urls;
    int cancels = 0;
    frmDataLimit notice(*settings, urls, [&] { ++cancels; });
    notice.show();
    EXPECT_EQ(notice.windowTitle(), " Datalimit reached");
    EXPECT_EQ(notice.LabelIntroduction->text(),
              "The e-mail you wish to send, is larger than the amount of data that is available for your account. "
              "Upgrade the data limit of your account to send this e-mail.");
    EXPECT_EQ(notice.cmdOk->text(), "Upgrade datalimit");
    EXPECT_EQ(notice.cmdCancel->text(), "Cancel transfer");
    notice.cmdOk->click();
    EXPECT_EQ(urls.opened, QStringList{"https://web.test/?url=https%3A%2F%2Fweb.test%2Fpages%2Fupgrade_data%2Findex.asp"
                                       "&input_email=ann%40mail.test&input_password=a%20b%26c&action=login"});
    // Upgrading leaves the notice open. Only Cancel transfer closes it, and it calls the callback
    // once.
    EXPECT_TRUE(notice.isVisible());
    notice.cmdCancel->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(notice.isVisible());
}

TEST(AccountNotices, TheAgentShowsOneDataLimitNoticeThatItsCancelCloses)
{
    TestEnvironment env;
    const auto settings = settingsFor(env.log(), QString(), "https://web.test");
    EmailQueue queue(*settings, env.log());
    ScriptedMessageBoxes boxes;
    ServerCommunicator communicator(*settings, env.log(), boxes);
    ScriptedSocket socket;
    KestrunWindows windows(*settings, env.log(), boxes);
    // The form gets the socket, but Form_Load is never called, so no transfer runs.
    frmMain form(*settings, env.log(), queue, communicator, boxes, windows, &socket);
    windows.setMainForm(&form);

    const auto notices = [] {
        QList<frmDataLimit *> found;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<frmDataLimit *>(top); candidate && candidate->isVisible())
                found << candidate;
        return found;
    };
    // Two calls must show one notice, not two.
    windows.showDataLimit();
    windows.showDataLimit();
    ASSERT_EQ(notices().size(), 1);
    // Cancel closes the single notice, and no visible one remains.
    notices().first()->cmdCancel->click();
    EXPECT_TRUE(notices().isEmpty());
}

// ---------------------------------------------------------------- looks

// Offscreen pictures of the four windows for a person to look at; each has
// the header banner across its top, edge to edge.
TEST(AccountWindowLooks, EachWindowCarriesTheBannerAcrossItsTop)
{
    TestEnvironment env;
    const auto settings = settingsFor(env.log(), QString(), "https://web.test");
    settings->setUsername("ann@mail.test");
    settings->setPassword("secret");
    ScriptedMessageBoxes boxes;
    RecordingUrlOpener urls;
    // Empty callback sets are enough here, because no button is pressed.
    frmSettings settingsWindow(*settings, env.log(), boxes, urls, {});
    frmUpdater updater(*settings, urls, {});
    frmAbout about(*settings, urls);
    frmDataLimit dataLimit(*settings, urls, {});
    const QList<std::pair<QWidget *, const char *>> windows = {
        {&settingsWindow, "settings"}, {&updater, "updater"}, {&about, "about"}, {&dataLimit, "datalimit"}};
    // The banner picture is loaded from beside the test program. A missing file fails the test
    // before any window is checked.
    const QImage banner(QApplication::applicationDirPath() + "/recources/dialog_banner.gif");
    ASSERT_FALSE(banner.isNull());
    for (const auto &[window, name] : windows) {
        SCOPED_TRACE(name);
        window->show();
        // processEvents lets layout and painting finish before grab.
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        // PORVALO_SCREENSHOT_DIR keeps the pictures for a person to look at.
        const QString folder = qEnvironmentVariable("PORVALO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(shot.save(folder + QStringLiteral("/%1.png").arg(QLatin1String(name))));
        }
        // The window must be at least as wide as the banner picture.
        ASSERT_GE(shot.width(), banner.width());
        const auto *header = window->findChild<HeaderBanner *>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(header->width(), window->width());
        // The banner's own middle is where the window's header is.
        const QPoint centre(header->overlay()->geometry().center());
        // The overlay's centre must lie within 2 pixels of the window's middle. The pixel there,
        // taken relative to the overlay's position, must match the banner picture's pixel.
        EXPECT_NEAR(centre.x(), window->width() / 2, 2);
        EXPECT_EQ(shot.pixelColor(centre), banner.pixelColor(centre - header->overlay()->pos()));
        window->close();
    }
}

} // namespace
