// Upload speed of the client against the reference server on 127.0.0.1,
// next to what a plain TCP connection carries on the same machine.
//
// Uploads one file (1 GiB unless given in MiB as the first argument) through
// the real communicator and socket layer, and sends the same number of bytes
// through a plain TCP connection in 64 KiB writes to a process that reads and
// discards them, in turns (3 rounds unless given as the second argument).
// Prints the median throughputs, their ratio, the client's peak resident
// memory and its CPU time per GiB.
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "Email.h"
#include "MessageBoxService.h"
#include "QtTcpSocket.h"
#include "ServerCommunicator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

class NoMessageBoxes : public MessageBoxService
{
public:
    Answer show(const QString &text, Buttons, Icon, const QString &) override
    {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Fills the file with bytes that do not compress and contain no long runs.
bool writeTestFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 * kMiB, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ULL;
    for (qint64 written = 0; written < bytes;) {
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[i] = state;
        }
        const qint64 n = qMin<qint64>(block.size(), bytes - written);
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

// Seconds to push `bytes` through loopback TCP in 64 KiB writes to a reader
// in another process.
double plainTcpSeconds(qint64 bytes)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;

    const pid_t reader = ::fork();
    if (reader == 0) {
        const int connection = ::accept(listener, nullptr, nullptr);
        static char sink[256 * 1024];
        qint64 received = 0;
        for (ssize_t n; received < bytes && (n = ::read(connection, sink, sizeof(sink))) > 0;)
            received += n;
        ::close(connection);
        ::_exit(received == bytes ? 0 : 1);
    }
    ::close(listener);
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
        return -1;
    QByteArray block(64 * 1024, 'x');
    QElapsedTimer clock;
    clock.start();
    for (qint64 sent = 0; sent < bytes;) {
        const ssize_t n = ::write(connection, block.constData(), static_cast<size_t>(qMin<qint64>(block.size(), bytes - sent)));
        if (n <= 0)
            return -1;
        sent += n;
    }
    char end;
    while (::read(connection, &end, 1) > 0) {
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    ::close(connection);
    int status = 0;
    ::waitpid(reader, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// CPU seconds the process `pid` has used so far (user and system).
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which ends with ')': state is field 3,
    // utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return static_cast<double>(fields.at(11).toLongLong() + fields.at(12).toLongLong())
           / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 bytes = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * kMiB;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;

    QCoreApplication app(argc, argv);
    // PORVALO_BENCH_DIR chooses where the file and the server's storage live.
    QString folder = qEnvironmentVariable("PORVALO_BENCH_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QTemporaryDir root(folder + QStringLiteral("/upload_throughput-XXXXXX"));
    std::printf("working folder: %s\n", qPrintable(root.path()));
    QDir(root.path()).mkpath(QStringLiteral("logs"));
    QDir(root.path()).mkpath(QStringLiteral("storage"));
    const QString filePath = root.path() + QStringLiteral("/upload.bin");
    if (!writeTestFile(filePath, bytes)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }
    QFile accounts(root.path() + QStringLiteral("/accounts"));
    accounts.open(QIODevice::WriteOnly);
    accounts.write("bench@porvalo.test\tbench\tBENCH-ACCOUNT\t1099511627776\n");
    accounts.close();

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(PORVALO_SERVER_BINARY),
                 {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--storage"),
                  root.path() + QStringLiteral("/storage"), QStringLiteral("--accounts"), accounts.fileName(),
                  QStringLiteral("--no-hash")});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    const QByteArray listening = server.readLine().trimmed();
    qputenv("PORVALO_SERVER", listening.mid(listening.lastIndexOf(' ') + 1));
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());

    ApplicationLog log(QStringLiteral("upload_throughput"), root.path() + QStringLiteral("/logs"));
    AppSettings settings(log);
    settings.RefreshSettings();
    settings.setUsername(QStringLiteral("bench@porvalo.test"));
    settings.setPassword(QStringLiteral("bench"));
    NoMessageBoxes boxes;
    QtTcpSocket socket;
    ServerCommunicator communicator(settings, log, boxes);
    communicator.SetSocket(&socket);

    EmailPtr email;
    QElapsedTimer clock;
    double uploadSeconds = -1;
    double cpuAtStart = 0;
    double cpuUsed = 0;
    QEventLoop loop;
    QObject::connect(&communicator, &ServerCommunicator::ConnectedToServer, [&] {
        cpuAtStart = cpuSeconds();
        clock.start();
        communicator.SendEmail(email);
    });
    QObject::connect(&communicator, &ServerCommunicator::EmailFinished, [&] {
        uploadSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        cpuUsed = cpuSeconds() - cpuAtStart;
        communicator.Disconnect();
    });
    QObject::connect(&communicator, &ServerCommunicator::ErrorOccured, [&](const QString &text) {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        loop.quit();
    });
    QObject::connect(&communicator, &ServerCommunicator::DisconnectedFromServer, &loop, &QEventLoop::quit);

    // Plain and client runs take turns, so that a drift of the machine's speed
    // touches both; the medians are compared.
    QList<double> plainRates, uploadRates, cpuPerGiB, serverCpuPerGiB;
    const double gib = static_cast<double>(bytes) / (1024.0 * kMiB);
    for (int round = 1; round <= rounds; ++round) {
        const double plainSeconds = plainTcpSeconds(bytes);
        email = std::make_shared<Email>(settings);
        email->set_ID(QStringLiteral("00000000-0000-4000-8000-%1").arg(round, 12, 10, QLatin1Char('0')));
        email->set_EmailSource(Email::ComposeWindow);
        email->set_Subject(QStringLiteral("throughput"));
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(filePath);
        email->AddAttachment(attachment);
        uploadSeconds = -1;
        const double serverCpuBefore = processCpuSeconds(server.processId());
        QTimer::singleShot(0, &communicator, &ServerCommunicator::ConnectToServer);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        if (uploadSeconds <= 0 || plainSeconds <= 0) {
            std::fprintf(stderr, "round %d failed (upload %.3f s, plain %.3f s)\n", round, uploadSeconds, plainSeconds);
            return 1;
        }
        plainRates << static_cast<double>(bytes) / kMiB / plainSeconds;
        uploadRates << static_cast<double>(bytes) / kMiB / uploadSeconds;
        cpuPerGiB << cpuUsed / gib;
        const double serverCpu = (processCpuSeconds(server.processId()) - serverCpuBefore) / gib;
        serverCpuPerGiB << serverCpu;
        std::printf("round %d: client %.1f MiB/s, plain %.1f MiB/s (CPU per GiB: client %.2f s, server %.2f s)\n",
                    round, uploadRates.last(), plainRates.last(), cpuPerGiB.last(), serverCpu);
        // Keep the disk from filling with finished copies.
        QDir(root.path() + QStringLiteral("/storage/done")).removeRecursively();
    }
    server.terminate();
    server.waitForFinished(5000);

    std::printf("file: %lld MiB, %d rounds, medians:\n", static_cast<long long>(bytes / kMiB), rounds);
    std::printf("client upload:  %8.1f MiB/s (login excluded)\n", median(uploadRates));
    std::printf("plain TCP:      %8.1f MiB/s (64 KiB writes)\n", median(plainRates));
    std::printf("ratio: %.2f\n", median(uploadRates) / median(plainRates));
    std::printf("client peak resident memory: %.1f MiB\n", static_cast<double>(peakResidentKiB()) / 1024.0);
    std::printf("client CPU time per GiB: %.2f s\n", median(cpuPerGiB));
    std::printf("server CPU time per GiB: %.2f s\n", median(serverCpuPerGiB));
    return 0;
}
