// How the outbox and progress windows keep up with a large queue: fills a
// temporary queue with 1,000 and then 10,000 e-mails and times the outbox's
// first build, a rebuild after one more e-mail arrived (the queue read and the
// list apart), and a tick of its 2-second timer when nothing changed; then the
// progress window's 750 ms status tick with nothing changed and right after an
// e-mail was queued.
// Usage: outbox_refresh [COUNT...] (default 1000 10000)
#include "ApplicationLog.h"
#include "AppSettings.h"
#include "EmailQueue.h"
#include "frmOutbox.h"
#include "MailProcessor.h"
#include "NoMessageBoxes.h"
#include "NoStart.h"
#include "NotifyIcon.h"
#include "NoWindows.h"
#include "OutboxRows.h"
#include "ServerCommunicator.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

class NoOpener : public UrlOpener
{
public:
    bool open(const QString &) override { return true; }
};

template <typename F>
double millis(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000};

    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    QDir(root.path()).mkpath("logs");
    QDir(root.path()).mkpath("files");
    ApplicationLog log(QStringLiteral("outbox_refresh"), root.path() + "/logs");
    AppSettings settings(log);
    settings.RefreshSettings();
    EmailQueue queue(settings, log);
    NoStart noStart;
    queue.setProcessStarter(noStart);
    NoWindows windows;
    NoOpener opener;

    QFile file(root.path() + "/files/report.pdf");
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(4096, 'x'));
    file.close();
    int queued = 0;
    auto addEmail = [&] {
        Email email(settings);
        email.set_ID(MailProcessor::NewEmailId());
        email.set_Subject(QStringLiteral("Quarterly report, part %1").arg(queued));
        email.set_EmailSource(Email::ComposeWindow);
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(file.fileName());
        email.AddAttachment(attachment);
        for (int r = 0; r < 3; ++r)
            email.AddRecipient(QStringLiteral("person%1@example.com").arg(r));
        queue.AddEmail(email);
        ++queued;
    };

    std::printf("outbox refresh (offscreen; 1 file and 3 recipients per e-mail)\n");
    std::printf("%8s %10s %10s %10s %10s %12s %12s\n", "e-mails", "open ms", "rebuild ms", "read ms", "list ms",
                "tick ms", "tick ms");
    std::printf("%8s %10s %10s %10s %10s %12s %12s\n", "", "", "", "", "", "(changed)", "(settled)");
    for (int size : sizes) {
        while (queued < size)
            addEmail();
        std::unique_ptr<frmOutbox> window;
        const double open = millis([&] {
            window = std::make_unique<frmOutbox>(settings, queue, windows, opener, log, nullptr, nullptr,
                                                 OutboxBrowser::Kind::DefaultBrowser);
            window->show();
            QApplication::processEvents();
        });
        const int rows = window->listviewOutbox->topLevelItemCount();

        // One more e-mail arrives: the next refresh rebuilds; its read alone is timed apart.
        addEmail();
        const double rebuild = millis([&] {
            window->UpdateOutbox();
            QApplication::processEvents();
        });
        // The same read again, alone: the rest of the rebuild is the list's.
        const double read = millis([&] { OutboxRows::read(queue, QLocale()); });
        const double list = rebuild - read;

        // Nothing changed: the timer's tick, averaged, right after the change
        // (the queue is counted again) and once the change is over a second
        // old (the directory's time answers).
        constexpr int kTicks = 50;
        auto tickAverage = [&] {
            return millis([&] {
                       for (int i = 0; i < kTicks; ++i) {
                           QMetaObject::invokeMethod(window->timerOutboxUpdater, "timeout");
                           QApplication::processEvents();
                       }
                   })
                   / kTicks;
        };
        const double recent = tickAverage();
        QThread::msleep(1100);
        QMetaObject::invokeMethod(window->timerOutboxUpdater, "timeout");
        const double settled = tickAverage();
        std::printf("%8d %10.1f %10.1f %10.1f %10.1f %12.2f %12.3f   (%d rows, then %d)\n", size, open, rebuild, read,
                    list, recent, settled, rows, window->listviewOutbox->topLevelItemCount());
    }
    std::printf("goal: a rebuild of 10,000 rows under 300 ms, a tick with nothing changed under 5 ms\n");

    // The progress window's model, as the agent wires it.
    NoMessageBoxes boxes;
    ServerCommunicator communicator(settings, log, boxes);
    TransferControl control(settings, log, queue, communicator, [] { return false; });
    NotifyIcon tray;
    TransferProgress progress(control, tray, settings, windows);
    std::printf("\nprogress window status tick at %d e-mails\n", queued);
    const double initialize = millis([&] { progress.Initialize(communicator, queue); });
    constexpr int kTicks = 50;
    auto tick = [&] {
        QMetaObject::invokeMethod(progress.TimerStatusUpdater, "timeout");
        QApplication::processEvents();
    };
    const double idle = millis([&] {
                            for (int i = 0; i < kTicks; ++i)
                                tick();
                        })
                        / kTicks;
    addEmail();
    const double afterQueued = millis(tick);
    std::printf("Initialize %.2f ms; tick with nothing changed %.3f ms; tick right after an e-mail was queued %.2f ms\n",
                initialize, idle, afterQueued);
    return 0;
}
