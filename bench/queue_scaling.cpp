// How the queue's operations grow with a large queue: fills a temporary queue
// with 10,000 e-mails (two files and three recipients each) and times each
// operation the agent runs on it.
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "MailProcessor.h"
#include "ProcessStarter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class NoStart : public ProcessStarter
{
public:
    bool startDetached(const QString &, const QStringList &) override { return true; }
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
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    QDir(root.path()).mkpath("logs");
    QDir(root.path()).mkpath("files");
    ApplicationLog log(QStringLiteral("queue_scaling"), root.path() + "/logs");
    AppSettings settings(log);
    settings.RefreshSettings();
    EmailQueue queue(settings, log);
    NoStart noStart;
    queue.setProcessStarter(noStart);

    QStringList files;
    for (const char *name : {"report.pdf", "photos.zip"}) {
        QFile file(root.path() + "/files/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(4096, 'x'));
        files << file.fileName();
    }

    auto makeEmail = [&](int i) {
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
    };

    const double fill = millis([&] {
        for (int i = 0; i < count; ++i) {
            Email email = makeEmail(i);
            queue.AddEmail(email);
        }
    });

    int listed = 0;
    int counted = 0;
    qint64 total = 0;
    QString newest;
    const double getEmails = millis([&] { listed = static_cast<int>(queue.getEmails().size()); });
    const double number = millis([&] { counted = queue.getNumberOfEmails(); });
    const double size = millis([&] { total = queue.Size(); });
    const double mostRecent = millis([&] { newest = queue.MostRecentEmail()->get_ID(); });
    Email one = makeEmail(count);
    const double addOne = millis([&] { queue.AddEmail(one); });

    std::printf("queue of %d e-mails (2 files, 3 recipients each); filling took %.0f ms\n", count, fill);
    std::printf("getEmails:         %10.2f ms (%d read)\n", getEmails, listed);
    std::printf("getNumberOfEmails: %10.2f ms (%d files)\n", number, counted);
    std::printf("Size:              %10.2f ms (%lld bytes, list already loaded)\n", size,
                static_cast<long long>(total));
    std::printf("MostRecentEmail:   %10.2f ms\n", mostRecent);
    std::printf("AddEmail (one):    %10.3f ms\n", addOne);
    return 0;
}
