// How the queue and the agent keep up with a long queue.
//
// 1. The queue's operations at N e-mails (two files and three recipients
//    each), with the queue directory watched and, as on a file system without
//    notifications, unwatched: the first read, a read and a poll of the agent
//    with nothing changed, and the read after one progress save.
// 2. The whole agent (its main form, transfer control, progress and a real
//    socket) draining a queue of 100 and of N e-mails into the reference
//    server on 127.0.0.1: queue files read per e-mail sent.
// 3. The time from AddEmail returning to the server's answer to NEWM while the
//    agent idles, median of 20.
// 4. A queue directory holding 100,000 stray files.
//
// Usage: queue_scaling [N] [SMALL] (default 10000 100). PORVALO_BENCH_DIR
// chooses where the queue and the server's storage live.
#include "ApplicationLog.h"
#include "AppSettings.h"
#include "EmailQueue.h"
#include "frmMain.h"
#include "MailProcessor.h"
#include "NoMessageBoxes.h"
#include "NoStart.h"
#include "NoWindows.h"
#include "QueueDirectory.h"
#include "ServerCommunicator.h"
#include "TransferControl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

double millis(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double medianMillis(int times, const std::function<void()> &work)
{
    QList<double> runs;
    for (int i = 0; i < times; ++i)
        runs << millis(work);
    return median(runs);
}

// Runs the event loop (without spinning: the agent and the server share the
// machine's cores) until `done` says so or the time is up.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// One private world: a home with settings, a queue, two small files.
struct World {
    explicit World(const QString &root)
        : log(QStringLiteral("queue_scaling"), root + QStringLiteral("/logs"))
        , settings(log)
        , queue((settings.RefreshSettings(), settings), log)
    {
        queue.setProcessStarter(noStart);
        queue.setWaker([] {});
        for (const char *name : {"report.pdf", "photos.zip"}) {
            QFile file(root + QStringLiteral("/files/") + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(4096, 'x'));
            files << file.fileName();
        }
    }

    Email makeEmail(int i)
    {
        Email email(settings);
        email.set_ID(MailProcessor::NewEmailId());
        email.set_Subject(QStringLiteral("Subject %1").arg(i));
        email.set_EmailSource(Email::ComposeWindow);
        email.set_Body(QStringLiteral("Hello,\r\nhere are the files.\r\n"));
        for (const QString &path : files) {
            auto attachment = std::make_shared<EmailAttachment>();
            attachment->set_FilePath(path);
            email.AddAttachment(attachment);
        }
        for (int r = 0; r < 3; ++r)
            email.AddRecipient(QStringLiteral("person%1@example.com").arg(r));
        return email;
    }

    void fill(EmailQueue &into, int count)
    {
        for (int i = 0; i < count; ++i) {
            Email email = makeEmail(i);
            into.AddEmail(email);
        }
    }

    NoStart noStart;
    ApplicationLog log;
    AppSettings settings;
    EmailQueue queue;
    QStringList files;
};

QString makeRoot(const QString &base, const QString &name)
{
    const QString root = base + QLatin1Char('/') + name;
    for (const char *sub : {"logs", "files", "data", "config", "runtime", "storage"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
    return root;
}

void operations(const QString &base, int count)
{
    const QString root = makeRoot(base, QStringLiteral("operations"));
    World world(root);
    const double fill = millis([&] { world.fill(world.queue, count); });
    NoMessageBoxes boxes;
    ServerCommunicator communicator(world.settings, world.log, boxes);
    // No account: a poll reads the queue and goes back to waiting, which is
    // what every poll costs when nothing can or need be sent.
    TransferControl control(world.settings, world.log, world.queue, communicator, [] { return false; });

    std::printf("\n1. the queue at %d e-mails (2 files, 3 recipients each); filling took %.0f ms\n", count, fill);
    std::printf("%-44s %12s %12s\n", "", "watched", "unwatched");
    struct Figures {
        double first, again, poll, count, newest, afterSave;
        qint64 readAfterSave;
    };
    auto measure = [&](bool watched) {
        EmailQueue queue(world.settings, world.log);
        queue.setDirectoryWatch(watched);
        queue.setWaker([] {});
        Figures f{};
        f.first = millis([&] { queue.getEmails(); });
        f.again = medianMillis(200, [&] { queue.getEmails(); });
        f.count = medianMillis(200, [&] { queue.getNumberOfEmails(); });
        f.newest = medianMillis(50, [&] { queue.MostRecentEmail(); });
        // A progress save: one e-mail rewritten.
        EmailPtr one = queue.readAgain(*queue.getEmails().at(count / 2));
        one->set_CreatedOnServer(true);
        queue.AddEmail(*one);
        const qint64 before = queue.filesRead();
        f.afterSave = millis([&] { queue.getEmails(); });
        f.readAfterSave = queue.filesRead() - before;
        return f;
    };
    const Figures watched = measure(true);
    // Unwatched, files changed within the last seconds are read again at each
    // look; the figures are for a queue older than that.
    QThread::sleep(static_cast<unsigned long>(QueueDirectory::kSettleSeconds + 1));
    const Figures unwatched = measure(false);
    // The agent's poll, on the agent's own queue (watched where possible).
    world.queue.getEmails();
    const double poll = medianMillis(200, [&] { control.CheckMailQueue(); });
    std::printf("%-44s %12.2f %12.2f ms\n", "first read of the queue", watched.first, unwatched.first);
    std::printf("%-44s %12.4f %12.2f ms\n", "getEmails, nothing changed (median of 200)", watched.again, unwatched.again);
    std::printf("%-44s %12.4f %12.2f ms\n", "getNumberOfEmails, nothing changed", watched.count, unwatched.count);
    std::printf("%-44s %12.4f %12.2f ms\n", "MostRecentEmail, nothing changed", watched.newest, unwatched.newest);
    std::printf("%-44s %12.2f %12.2f ms (%lld / %lld files read)\n", "getEmails after one progress save",
                watched.afterSave, unwatched.afterSave, static_cast<long long>(watched.readAfterSave),
                static_cast<long long>(unwatched.readAfterSave));
    std::printf("the agent's poll with nothing changed (median of 200): %.4f ms (queue %s)\n", poll,
                world.queue.isWatched() ? "watched" : "unwatched");
}

// The reference server on 127.0.0.1 with one account; its address goes to
// PORVALO_SERVER.
struct Server {
    // The server takes a file as ended after this silence following "FINA";
    // on loopback a short one keeps its wait from hiding the agent's costs.
    static constexpr int finaQuietMs = 2;
    explicit Server(const QString &root)
    {
        QFile accounts(root + QStringLiteral("/accounts"));
        accounts.open(QIODevice::WriteOnly);
        accounts.write("bench@porvalo.test\tbench\tBENCH-ACCOUNT\t1099511627776\n");
        accounts.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(PORVALO_SERVER_BINARY),
                      {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--storage"),
                       root + QStringLiteral("/storage"), QStringLiteral("--accounts"), accounts.fileName(),
                       QStringLiteral("--no-hash"), QStringLiteral("--fina-quiet-ms"), QString::number(finaQuietMs)});
        if (!process.waitForReadyRead(10000))
            return;
        const QByteArray listening = process.readLine().trimmed();
        qputenv("PORVALO_SERVER", listening.mid(listening.lastIndexOf(' ') + 1));
        started = true;
    }
    ~Server()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    QProcess process;
    bool started = false;
};

// The agent as Kestrun builds it, on a world with an account.
struct Agent {
    explicit Agent(World &world)
        : communicator(world.settings, world.log, boxes)
        , form(world.settings, world.log, world.queue, communicator, boxes, windows)
    {
        world.settings.setUsername(QStringLiteral("bench@porvalo.test"));
        world.settings.setPassword(QStringLiteral("bench"));
        world.settings.SaveSettings();
    }
    NoMessageBoxes boxes;
    NoWindows windows;
    ServerCommunicator communicator;
    frmMain form;
};

bool drain(const QString &base, int count)
{
    const QString root = makeRoot(base, QStringLiteral("drain-%1").arg(count));
    Server server(root);
    if (!server.started) {
        std::fprintf(stderr, "the reference server did not start\n");
        return false;
    }
    World world(root);
    {
        // Queued by another program, as the front ends do.
        EmailQueue frontEnd(world.settings, world.log);
        frontEnd.setWaker([] {});
        world.fill(frontEnd, count);
    }
    Agent agent(world);
    int sent = 0;
    QObject::connect(&agent.communicator, &ServerCommunicator::EmailFinished, [&] { ++sent; });
    QElapsedTimer clock;
    clock.start();
    agent.form.Form_Load({QStringLiteral("-o")});
    const bool done = runUntil([&] { return sent >= count && world.queue.getNumberOfEmails() == 0; }, 3600 * 1000);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%8d %8d %10.1f %12lld %14.2f%s\n", count, sent, seconds,
                static_cast<long long>(world.queue.filesRead()),
                sent > 0 ? static_cast<double>(world.queue.filesRead()) / sent : 0.0, done ? "" : "  (timed out)");
    return done;
}

void latency(const QString &base, int samples)
{
    const QString root = makeRoot(base, QStringLiteral("latency"));
    Server server(root);
    if (!server.started) {
        std::fprintf(stderr, "the reference server did not start\n");
        return;
    }
    World world(root);
    Agent agent(world);
    EmailQueue frontEnd(world.settings, world.log);
    frontEnd.setWaker([] {});
    QElapsedTimer clock;
    QList<double> delays;
    bool answered = false;
    QObject::connect(&agent.communicator, &ServerCommunicator::EmailReady, [&] {
        if (!answered)
            delays << static_cast<double>(clock.nsecsElapsed()) / 1e6;
        answered = true;
    });
    agent.form.Form_Load({QStringLiteral("-o")});
    TransferControl &control = agent.form.transfer();
    for (int i = 0; i < samples; ++i) {
        // Idle, with the poll's next turn somewhere in its 7 seconds.
        if (!runUntil([&] { return control.phase() == TransferControl::Phase::Idle && frontEnd.getNumberOfEmails() == 0; },
                      30000)) {
            std::fprintf(stderr, "the agent did not come back to idle\n");
            return;
        }
        runUntil([] { return false; }, 100 + (i * 37) % 300);
        Email email = world.makeEmail(i);
        answered = false;
        frontEnd.AddEmail(email);
        clock.start();
        frontEnd.StartEmailTransfers();
        if (!runUntil([&] { return answered; }, 30000)) {
            std::fprintf(stderr, "no NEWM within 30 s\n");
            return;
        }
    }
    std::sort(delays.begin(), delays.end());
    std::printf("\n3. AddEmail returning to the server's answer to NEWM, agent idle (poll every %d ms): "
                "median %.1f ms, min %.1f ms, max %.1f ms over %d e-mails\n",
                TransferControl::kPollMs, median(delays), delays.first(), delays.last(), int(delays.size()));
}

// A queue directory that someone filled with files that are not e-mails: they
// are read once, logged in a bounded number of lines, and cost nothing after.
void strayFiles(const QString &base, int strays)
{
    const QString root = makeRoot(base, QStringLiteral("strays"));
    World world(root);
    world.fill(world.queue, 100);
    const QString directory = world.settings.getMailQueueDirectory();
    for (int n = 0; n < strays; ++n) {
        QFile file(directory + QStringLiteral("stray-%1.dat").arg(n));
        file.open(QIODevice::WriteOnly);
        file.write("not an e-mail");
    }
    const qint64 logBefore = QFileInfo(world.log.logFilePath()).size();
    int emails = 0;
    const double first = millis([&] { emails = static_cast<int>(world.queue.getEmails().size()); });
    const double again = medianMillis(50, [&] { world.queue.getEmails(); });
    std::printf("\n4. %d stray files beside 100 e-mails: first look %.0f ms (%d e-mails found, %lld bytes of log), "
                "a look with nothing changed %.4f ms\n",
                strays, first, emails, static_cast<long long>(QFileInfo(world.log.logFilePath()).size() - logBefore),
                again);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int small = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    QString folder = qEnvironmentVariable("PORVALO_BENCH_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QTemporaryDir base(folder + QStringLiteral("/queue_scaling-XXXXXX"));

    operations(base.path(), count);

    std::printf("\n2. the agent draining its queue into the reference server (2 x 4 KiB files per e-mail, "
                "--fina-quiet-ms %d)\n", Server::finaQuietMs);
    std::printf("%8s %8s %10s %12s %14s\n", "queued", "sent", "seconds", "files read", "read per sent");
    for (int n : {small, count}) {
        if (!drain(base.path(), n))
            return 1;
    }

    latency(base.path(), 20);
    strayFiles(base.path(), 100000);
    return 0;
}
