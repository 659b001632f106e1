// The outbox's embedded browser against the reference server, with a real
// Qt WebEngine. CTest runs this program on a virtual display (xvfb-run);
// where WebEngine cannot start, the test is skipped and says why.
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "Email.h"
#include "EmailAttachment.h"
#include "EmailQueue.h"
#include "EventLoop.h"
#include "RecordingWindows.h"
#include "ReferenceServer.h"
#include "TestEnvironment.h"
#include "UrlOpener.h"
#include "frmOutbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>

#ifdef PORVALO_HAVE_WEBENGINE
#include "EmbeddedBrowser.h"
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include <gtest/gtest.h>

namespace {

// Stands in for the default browser. It records each URL it is asked to open and reports success,
// so a test can check that `opened` stayed empty and no page left the embedded view.
class NoUrlOpener : public UrlOpener
{
public:
    QStringList opened;
    bool open(const QString &url) override
    {
        opened << url;
        return true;
    }
};

#ifdef PORVALO_HAVE_WEBENGINE

// Waits for the page's next load; nullopt when none finished in time.
std::optional<bool> waitForLoad(QWebEngineView *view, int timeoutMs)
{
    // The lambda writes into this local by reference. The connection is made before the wait
    // begins, so a load that finishes during runUntil is caught.
    std::optional<bool> result;
    const QMetaObject::Connection c = QObject::connect(view, &QWebEngineView::loadFinished, [&result](bool ok) {
        result = ok;
    });
    runUntil([&result] { return result.has_value(); }, timeoutMs);
    // Disconnecting before returning keeps a later loadFinished from writing into `result` after
    // it is gone.
    QObject::disconnect(c);
    // nullopt means no load finished within `timeoutMs`. Otherwise the value is the ok flag of the
    // first load that finished after the call.
    return result;
}

// runJavaScript answers asynchronously. The result is turned into a string, and the event loop
// runs for up to 20 s until the callback has stored it.
QString evaluate(QWebEngineView *view, const QString &script)
{
    std::optional<QString> value;
    view->page()->runJavaScript(script, [&value](const QVariant &result) { value = result.toString(); });
    runUntil([&value] { return value.has_value(); }, 20000);
    // If no answer came, "<no answer>" is returned, so a comparison fails instead of hanging.
    // Inside a 60 s runUntil, each poll can take up to 20 s of that time.
    return value.value_or(QStringLiteral("<no answer>"));
}

// Can WebEngine show a page here at all?
bool webEngineStarts(QString *why)
{
    // A small visible view with an inline page needs no server. The first WebEngine start may be
    // slow, so it gets 60 s.
    QWebEngineView probe;
    probe.resize(200, 100);
    probe.show();
    probe.setHtml(QStringLiteral("<title>probe</title><p>probe</p>"));
    const std::optional<bool> loaded = waitForLoad(&probe, 60000);
    if (!loaded)
        *why = QStringLiteral("no page finished loading within 60 s");
    else if (!*loaded)
        *why = QStringLiteral("a built-in page failed to load");
    // A timeout and a failed load both count as "cannot start". `why` says which of the two
    // happened.
    return loaded.value_or(false);
}

class OutboxWebEngine : public ::testing::Test
{
protected:
    // This runs before every test in the fixture. GTEST_SKIP here skips the test body, so no test
    // touches WebEngine when the probe failed.
    void SetUp() override
    {
        QString why;
        if (!webEngineStarts(&why))
            GTEST_SKIP() << "Qt WebEngine cannot start on this machine (" << why.toStdString()
                         << "); the embedded outbox browser is not tested here";
    }

    // Settings of an account pointed at `webRoot`.
    std::unique_ptr<AppSettings> settingsFor(const QString &webRoot, const QString &user, const QString &password)
    {
        // The web root is exported only around RefreshSettings, so the settings loaded there point
        // at `webRoot`. It is unset straight after, so it does not leak into later settings or
        // tests.
        qputenv("PORVALO_WEB", webRoot.toUtf8());
        auto settings = std::make_unique<AppSettings>(env.log());
        settings->RefreshSettings();
        qunsetenv("PORVALO_WEB");
        // The credentials are set after the refresh, so the values loaded from storage do not
        // replace them.
        settings->setUsername(user);
        settings->setPassword(password);
        return settings;
    }

    // `env` provides the private home and the log used by the settings, the queue and the outbox.
    // `windows` records window requests, and `opener` records URLs meant for the default browser.
    TestEnvironment env;
    RecordingWindows windows;
    NoUrlOpener opener;
};

// The password holds "&", "#", "+" and a blank: only an encoded login address
// signs in. The sent-items page then lists what the server finished for the
// account, read back from the browser.
TEST_F(OutboxWebEngine, SignsInAndShowsTheSentItemsOfTheServersStorage)
{
    // The user name carries a "+" as well, so the login address must encode both fields.
    const ReferenceServer::Account account{"ann+test@example.test", "p&ss #1+2", "ANN-GUID", qint64(1) << 30};
    ReferenceServer server({account});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // The manifest goes into the server's storage before the window opens, so the sent-items page
    // has exactly one finished e-mail. 3145728 bytes is 3 × 1048576, which the page shows as "3.0
    // MB".
    const QString done = server.storageDir() + "/done/E-1";
    QDir().mkpath(done);
    TestEnvironment::writeFile(done + "/manifest.json",
                               R"({"emailId":"E-1","account":"ann+test@example.test","subject":"Holiday video",)"
                               R"("recipients":["bob@example.com"],"finishedAt":"2026-12-08T05:31:38.000Z",)"
                               R"("files":[{"name":"video.mov","size":3145728}]})");

    const auto settings = settingsFor(server.webRoot(), account.user, account.password);
    EmailQueue queue(*settings, env.log());
    // Kind::Embedded asks for the in-window browser, so the pages load in a QWebEngineView the
    // test can query.
    frmOutbox outbox(*settings, queue, windows, opener, env.log(), nullptr, nullptr, OutboxBrowser::Kind::Embedded);
    // qobject_cast yields null if the outbox built any other kind of browser. The ASSERT stops the
    // test before view() would be called on it.
    auto *browser = qobject_cast<EmbeddedBrowser *>(outbox.webbrowser);
    ASSERT_NE(browser, nullptr);
    QWebEngineView *view = browser->view();
    outbox.show();
    EXPECT_FALSE(outbox.listShown()) << "with an account the window opens on the sent items";

    // The title is polled through JavaScript, because it only becomes "Sent items" after the
    // sign-in redirect. On failure, the current URL and the page text show where the browser
    // stopped.
    ASSERT_TRUE(runUntil([&] { return evaluate(view, "document.title") == "Sent items"; }, 60000))
        << view->url().toString().toStdString() << ": " << evaluate(view, "document.body.innerText").toStdString();
    EXPECT_EQ(view->url().path(), "/pages/2_3_send-files/sent_items.asp");
    EXPECT_EQ(evaluate(view, "document.querySelector('#sent tr.email td').textContent"), "Holiday video");
    EXPECT_TRUE(evaluate(view, "document.body.innerText").contains("video.mov (3.0 MB)"));
    EXPECT_TRUE(opener.opened.isEmpty()) << "nothing went to the default browser";

    // Another page over the same session.
    outbox.menu_statisticssentfiles->trigger();
    // The menu command loads the statistics page in the same view, so the count of 1 proves the
    // session from the sign-in is still in use.
    ASSERT_TRUE(runUntil([&] { return evaluate(view, "document.title") == "Statistics: sent files"; }, 60000));
    EXPECT_EQ(evaluate(view, "document.getElementById('emails').textContent"), "1");
}

// The list of three queued e-mails on the virtual display, beside the
// embedded browser; the screenshot script keeps the picture.
TEST_F(OutboxWebEngine, ListsTheQueueBesideTheBrowser)
{
    // A server with no arguments serves its default account. The same account's credentials go
    // into the settings.
    ReferenceServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const ReferenceServer::Account alice = ReferenceServer::defaultAccount();
    const auto settings = settingsFor(server.webRoot(), alice.user, alice.password);
    EmailQueue queue(*settings, env.log());
    QDir().mkpath(env.path("files"));
    const struct
    {
        const char *subject;
        QStringList to;
        const char *file;
    } emails[] = {{"Quarterly report", {"anna@example.com"}, "Quarterly report.pdf"},
                  {"Site plan, revision 3", {"site@example.com", "office@example.com"}, "Site plan.dwg"},
                  {"Minutes of the meeting", {"board@example.com"}, "Minutes.docx"}};
    int n = 0;
    for (const auto &e : emails) {
        Email email(*settings);
        // ++n numbers the IDs 1 to 3. The same n sizes each file at 1000 × n bytes: 1000, 2000 and
        // 3000.
        email.set_ID(QStringLiteral("0C1D2E3F-0000-4000-8000-00000000000%1").arg(++n));
        email.set_Subject(QLatin1String(e.subject));
        for (const QString &to : e.to)
            email.AddRecipient(to);
        const QString path = env.path(QStringLiteral("files/") + QLatin1String(e.file));
        TestEnvironment::writeFile(path, QByteArray(1000 * n, 'x'));
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(path);
        email.AddAttachment(attachment);
        queue.AddEmail(email);
    }
    frmOutbox outbox(*settings, queue, windows, opener, env.log(), nullptr, nullptr, OutboxBrowser::Kind::Embedded);
    outbox.resize(900, 560);
    outbox.show();
    outbox.ShowOutboxList();
    // Selecting row 1 gives the screenshot a highlighted middle entry.
    outbox.listviewOutbox->setCurrentItem(outbox.listviewOutbox->topLevelItem(1));
    // The predicate is never true, so this just runs the event loop for 500 ms, letting the window
    // paint before the checks and the grab.
    runUntil([] { return false; }, 500); // painted
    EXPECT_EQ(outbox.listviewOutbox->topLevelItemCount(), 3);
    EXPECT_EQ(outbox.headerState(frmOutbox::CancelButton), frmOutbox::Normal);
    // A picture is saved only when the variable names a folder. Otherwise the test checks without
    // saving.
    const QString folder = qEnvironmentVariable("PORVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        outbox.grab().save(folder + "/outbox-queue.png");
}

// A web host that refuses: the browser's own error page, and the window
// keeps answering meanwhile.
TEST_F(OutboxWebEngine, AHostThatDoesNotAnswerLeavesTheWindowResponsive)
{
    // Listening on an ephemeral port and then closing it yields a local port number where nothing
    // accepts connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    const auto settings = settingsFor(QStringLiteral("http://127.0.0.1:%1").arg(port), "ann@example.test", "secret");
    EmailQueue queue(*settings, env.log());
    frmOutbox outbox(*settings, queue, windows, opener, env.log(), nullptr, nullptr, OutboxBrowser::Kind::Embedded);
    QWebEngineView *view = qobject_cast<EmbeddedBrowser *>(outbox.webbrowser)->view();
    outbox.show();

    // The heartbeat counts 50 ms timer ticks while the page fails, so a blocked event loop shows
    // up as missing ticks.
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(50);
    QElapsedTimer clock;
    clock.start();
    outbox.ShowPage(frmOutbox::kPageReceived);
    const std::optional<bool> loaded = waitForLoad(view, 60000);
    ASSERT_TRUE(loaded.has_value()) << "the browser gives up on its own";
    EXPECT_FALSE(*loaded);
    // At least a quarter of the possible ticks must have fired. For example, 2000 ms elapsed
    // allows 40 ticks and requires at least 10.
    EXPECT_GE(ticks, int(clock.elapsed() / 50 / 4)) << "the event loop ran while the page failed";
    // After the failed load, switching to the queue list still works.
    outbox.ShowOutboxList();
    EXPECT_TRUE(outbox.listShown());
}

#else

// Builds without WebEngine still list this test. It always skips and gives the reason in the
// report.
TEST(OutboxWebEngine, BuiltWithoutWebEngine)
{
    GTEST_SKIP() << "this build has no Qt WebEngine: the outbox opens its pages in the default browser";
}

#endif

} // namespace

// The platform is chosen only when the caller has not set one: "offscreen" without a DISPLAY,
// otherwise "xcb".
int main(int argc, char **argv)
{
    // A display of our own (xvfb-run) where there is one; WebEngine wants it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    // Qt WebEngine requires shared OpenGL contexts to be requested before the QApplication is
    // constructed, so this line must stay above it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
