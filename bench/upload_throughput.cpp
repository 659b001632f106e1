// Upload speed of the client on 127.0.0.1, next to what a plain TCP
// connection carries on the same machine.
//
//   upload_throughput [MIB [ROUNDS]]
//
// Uploads one file (1024 MiB unless given) through the real communicator and
// socket layer, ROUNDS times (3 unless given), each round in turn:
//   - plain TCP: the same number of bytes in 64 KiB writes to a process that
//     reads and discards them;
//   - the client against discard_receiver, which checks the framing and the
//     bytes and stores nothing: the client's own speed;
//   - the client against the reference server storing the file: end to end.
// Prints each round, the medians, both ratios, the CPU time per GiB of every
// side, and the client's resident memory: at idle, and its peak growth during
// an upload (the kernel's peak mark is reset before each upload).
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
#include <memory>
#include <utility>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sched.h>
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

double toSeconds(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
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

// Binds the calling process (and what it starts from now on) to one core.
void pinTo(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Seconds to push `bytes` through loopback TCP in 64 KiB writes to a reader
// in another process; `cpu` gets the sender's CPU seconds.
double plainTcpSeconds(qint64 bytes, double &cpu, bool pinned, QList<double> &tenths)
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
        if (pinned)
            pinTo(1);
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
    const double cpuAtStart = cpuSeconds();
    qint64 tenthStartNs = 0, tenthStartBytes = 0;
    for (qint64 sent = 0; sent < bytes;) {
        const ssize_t n = ::write(connection, block.constData(), static_cast<size_t>(qMin<qint64>(block.size(), bytes - sent)));
        if (n <= 0)
            return -1;
        sent += n;
        const qint64 ns = clock.nsecsElapsed();
        if (ns - tenthStartNs >= 100'000'000) {
            tenths << static_cast<double>(sent - tenthStartBytes) / kMiB / (static_cast<double>(ns - tenthStartNs) / 1e9);
            tenthStartNs = ns;
            tenthStartBytes = sent;
        }
    }
    char end;
    while (::read(connection, &end, 1) > 0) {
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    cpu = cpuSeconds() - cpuAtStart;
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

// The machine's CPU time so far, from /proc/stat's first line, in seconds
// summed over all cores.
struct MachineTimes
{
    double tasks = 0;   // user, nice and system time of all processes
    double softirq = 0; // network receive processing among it, where counted apart
    double steal = 0;   // time the hypervisor gave to others
    double idle = 0;

    static MachineTimes now()
    {
        MachineTimes times;
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return times;
        const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
        if (fields.size() < 9)
            return times;
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        const auto field = [&](int i) { return fields.at(i).toDouble() / tick; };
        times.tasks = field(1) + field(2) + field(3);
        times.softirq = field(6) + field(7);
        times.steal = field(8);
        times.idle = field(4) + field(5);
        return times;
    }
};

// What else the machine did during a run of `seconds`: CPU time of other
// processes (everything but `ours`), softirq and steal, in cores.
QString otherLoad(const MachineTimes &before, const MachineTimes &after, double ours, double seconds)
{
    return QStringLiteral("others %1, softirq %2, steal %3 cores")
        .arg(std::max(0.0, after.tasks - before.tasks - ours) / seconds, 0, 'f', 2)
        .arg((after.softirq - before.softirq) / seconds, 0, 'f', 2)
        .arg((after.steal - before.steal) / seconds, 0, 'f', 2);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A field of /proc/self/status in KiB (VmRSS: now, VmHWM: peak mark).
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Sets the peak mark back to the present resident size.
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A started helper program: its process and the address it printed.
struct Helper
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray address;

    bool start(const QString &program, const QStringList &arguments)
    {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        if (!process->waitForReadyRead(60000))
            return false;
        const QByteArray listening = process->readLine().trimmed();
        address = listening.mid(listening.lastIndexOf(' ') + 1);
        return listening.startsWith("listening on");
    }
    ~Helper()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
};

// One communicator with its own socket and settings, talking to one target.
struct Client
{
    QString name;
    std::unique_ptr<AppSettings> settings;
    QtTcpSocket socket;
    std::unique_ptr<ServerCommunicator> communicator;
};

struct Upload
{
    double seconds = -1;
    double cpuSeconds = 0;
    QList<double> tenths; // MiB/s in each whole 100 ms of the upload
    long idleKiB = 0;
    long peakGrowthKiB = 0;
    MachineTimes machineAtStart, machineAtEnd;
};

Upload upload(Client &client, const EmailPtr &email)
{
    ServerCommunicator &communicator = *client.communicator;
    Upload result;
    QElapsedTimer clock;
    double cpuAtStart = 0;
    QList<double> &tenths = result.tenths;
    qint64 lastBytes = 0;
    QElapsedTimer sampleClock;
    QTimer sampler;
    sampler.setInterval(100);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 bytes = communicator.totalBytesTransferred();
        const double seconds = static_cast<double>(sampleClock.restart()) / 1000.0;
        if (seconds > 0 && bytes >= lastBytes)
            tenths << static_cast<double>(bytes - lastBytes) / kMiB / seconds;
        lastBytes = bytes;
    });
    QEventLoop loop;
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&communicator, &ServerCommunicator::ConnectedToServer, [&] {
        result.machineAtStart = MachineTimes::now();
        cpuAtStart = cpuSeconds();
        clock.start();
        sampleClock.start();
        lastBytes = 0;
        sampler.start();
        communicator.SendEmail(email);
    });
    connections << QObject::connect(&communicator, &ServerCommunicator::EmailFinished, [&] {
        result.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        result.cpuSeconds = cpuSeconds() - cpuAtStart;
        result.machineAtEnd = MachineTimes::now();
        sampler.stop();
        communicator.Disconnect();
    });
    connections << QObject::connect(&communicator, &ServerCommunicator::ErrorOccured, [&](const QString &text) {
        std::fprintf(stderr, "%s: error: %s\n", qPrintable(client.name), qPrintable(text));
        result.seconds = -1;
        loop.quit();
    });
    connections << QObject::connect(&communicator, &ServerCommunicator::DisconnectedFromServer, &loop,
                                    &QEventLoop::quit);
    resetPeakResident();
    result.idleKiB = statusKiB("VmRSS:");
    QTimer::singleShot(0, &communicator, &ServerCommunicator::ConnectToServer);
    QTimer::singleShot(1800000, &loop, &QEventLoop::quit);
    loop.exec();
    result.peakGrowthKiB = statusKiB("VmHWM:") - result.idleKiB;
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
    // The first and last tenths are partial; they say nothing about the pace.
    tenths = tenths.mid(1, tenths.size() - 2);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 bytes = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * kMiB;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    if (bytes <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: upload_throughput [MIB [ROUNDS]]\n");
        return 2;
    }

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

    // PORVALO_BENCH_PIN=1: every receiver on core 1, the client on core 0,
    // to tell the scheduler's part in the figures from the rest.
    const bool pinned = qEnvironmentVariableIntValue("PORVALO_BENCH_PIN") == 1;
    if (pinned)
        pinTo(1);
    Helper server;
    Helper receiver;
    if (!server.start(QStringLiteral(PORVALO_SERVER_BINARY),
                      {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--storage"),
                       root.path() + QStringLiteral("/storage"), QStringLiteral("--accounts"), accounts.fileName(),
                       QStringLiteral("--no-hash")})
        || !receiver.start(QStringLiteral(PORVALO_DISCARD_RECEIVER_BINARY), {filePath})) {
        std::fprintf(stderr, "the reference server or the discard receiver did not start\n");
        return 1;
    }
    if (pinned)
        pinTo(0);
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());

    ApplicationLog log(QStringLiteral("upload_throughput"), root.path() + QStringLiteral("/logs"));
    NoMessageBoxes boxes;
    Client discarding;
    discarding.name = QStringLiteral("discard receiver");
    Client storing;
    storing.name = QStringLiteral("reference server");
    for (auto [client, helper] : {std::pair{&discarding, &receiver}, std::pair{&storing, &server}}) {
        // The settings take the server's address from the environment.
        qputenv("PORVALO_SERVER", helper->address);
        client->settings = std::make_unique<AppSettings>(log);
        client->settings->RefreshSettings();
        client->settings->setUsername(QStringLiteral("bench@porvalo.test"));
        client->settings->setPassword(QStringLiteral("bench"));
        client->communicator = std::make_unique<ServerCommunicator>(*client->settings, log, boxes);
        client->communicator->SetSocket(&client->socket);
    }

    // The three runs of a round take turns, so that a drift of the machine's
    // speed touches all of them; the medians are compared.
    QList<double> plainRates, plainPace, plainCpu, ownRates, endRates, ownCpu, endCpu, receiverCpu, serverCpu, ownPace, endPace;
    long idleKiB = 0, peakGrowthKiB = 0;
    const double gib = static_cast<double>(bytes) / (1024.0 * kMiB);
    const auto rate = [&](double seconds) { return static_cast<double>(bytes) / kMiB / seconds; };
    const auto range = [](QList<double> values) {
        if (values.isEmpty())
            return QStringLiteral("-");
        std::sort(values.begin(), values.end());
        return QStringLiteral("%1-%2").arg(values.first(), 0, 'f', 0).arg(values.last(), 0, 'f', 0);
    };
    for (int round = 1; round <= rounds; ++round) {
        double senderCpu = 0;
        const MachineTimes plainStart = MachineTimes::now();
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        const double childrenBefore = toSeconds(children.ru_utime) + toSeconds(children.ru_stime);
        QList<double> plainTenths;
        const double plainSeconds = plainTcpSeconds(bytes, senderCpu, pinned, plainTenths);
        const MachineTimes plainEnd = MachineTimes::now();
        getrusage(RUSAGE_CHILDREN, &children);
        const double readerCpu = toSeconds(children.ru_utime) + toSeconds(children.ru_stime) - childrenBefore;
        if (plainSeconds <= 0) {
            std::fprintf(stderr, "round %d: the plain TCP run failed\n", round);
            return 1;
        }
        plainRates << rate(plainSeconds);
        plainPace << plainTenths;
        plainCpu << senderCpu / gib;

        Upload runs[2];
        QString loads[2];
        for (int i = 0; i < 2; ++i) {
            Client &client = i == 0 ? discarding : storing;
            auto email = std::make_shared<Email>(*client.settings);
            email->set_ID(QStringLiteral("00000000-0000-4000-8000-%1%2").arg(i).arg(round, 11, 10, QLatin1Char('0')));
            email->set_EmailSource(Email::ComposeWindow);
            email->set_Subject(QStringLiteral("throughput"));
            auto attachment = std::make_shared<EmailAttachment>();
            attachment->set_FilePath(filePath);
            email->AddAttachment(attachment);
            const double serverCpuBefore = processCpuSeconds(server.process->processId());
            runs[i] = upload(client, email);
            double receiverSeconds = 0;
            if (runs[i].seconds <= 0) {
                std::fprintf(stderr, "round %d: the upload to the %s failed\n", round, qPrintable(client.name));
                return 1;
            }
            if (i == 0) {
                // The receiver's verdict on the bytes, and its CPU time.
                if (!receiver.process->canReadLine())
                    receiver.process->waitForReadyRead(10000);
                const QList<QByteArray> verdict = receiver.process->readLine().trimmed().split(' ');
                if (verdict.size() != 5 || verdict.at(1).toLongLong() != bytes || verdict.at(2) != "ok") {
                    std::fprintf(stderr, "round %d: the discard receiver did not confirm the file\n", round);
                    return 1;
                }
                receiverSeconds = verdict.at(4).toDouble();
                receiverCpu << receiverSeconds / gib;
            } else {
                receiverSeconds = processCpuSeconds(server.process->processId()) - serverCpuBefore;
                serverCpu << receiverSeconds / gib;
                // Keep the disk from filling with finished copies.
                QDir(root.path() + QStringLiteral("/storage/done/") + email->get_ID()).removeRecursively();
            }
            loads[i] = otherLoad(runs[i].machineAtStart, runs[i].machineAtEnd, runs[i].cpuSeconds + receiverSeconds,
                                 runs[i].seconds);
            if (idleKiB == 0)
                idleKiB = runs[i].idleKiB;
            peakGrowthKiB = std::max(peakGrowthKiB, runs[i].peakGrowthKiB);
        }
        ownRates << rate(runs[0].seconds);
        endRates << rate(runs[1].seconds);
        ownCpu << runs[0].cpuSeconds / gib;
        endCpu << runs[1].cpuSeconds / gib;
        ownPace << runs[0].tenths;
        endPace << runs[1].tenths;
        std::printf("round %d:\n  plain TCP         %5.0f MiB/s, 100 ms pace %s; CPU/GiB sender %.2f s; %s\n"
                    "  discard receiver  %5.0f MiB/s, 100 ms pace %s; CPU/GiB client %.2f s, receiver %.2f s; %s\n"
                    "  reference server  %5.0f MiB/s, 100 ms pace %s; CPU/GiB client %.2f s, server %.2f s; %s\n"
                    "  client peak resident growth %.2f MiB\n",
                    round, plainRates.last(), qPrintable(range(plainTenths)), plainCpu.last(),
                    qPrintable(otherLoad(plainStart, plainEnd, senderCpu + readerCpu, plainSeconds)),
                    ownRates.last(), qPrintable(range(runs[0].tenths)), ownCpu.last(), receiverCpu.last(),
                    qPrintable(loads[0]), endRates.last(), qPrintable(range(runs[1].tenths)), endCpu.last(),
                    serverCpu.last(), qPrintable(loads[1]),
                    static_cast<double>(std::max(runs[0].peakGrowthKiB, runs[1].peakGrowthKiB)) / 1024.0);
        std::fflush(stdout);
    }

    std::printf("file: %lld MiB, %d rounds; medians (range over rounds; range of the 100 ms pace):\n",
                static_cast<long long>(bytes / kMiB), rounds);
    std::printf("plain TCP (64 KiB writes):   %6.0f MiB/s (%s; pace %s)\n", median(plainRates),
                qPrintable(range(plainRates)), qPrintable(range(plainPace)));
    std::printf("client -> discard receiver:  %6.0f MiB/s (%s; pace %s)\n", median(ownRates),
                qPrintable(range(ownRates)), qPrintable(range(ownPace)));
    std::printf("client -> reference server:  %6.0f MiB/s (%s; pace %s)\n", median(endRates),
                qPrintable(range(endRates)), qPrintable(range(endPace)));
    std::printf("ratio, client's own speed (discard receiver / plain TCP): %.2f\n", median(ownRates) / median(plainRates));
    std::printf("ratio, end to end (reference server / plain TCP):        %.2f\n", median(endRates) / median(plainRates));
    std::printf("CPU time per GiB: client %.2f s to the discard receiver, %.2f s to the reference server; "
                "plain TCP sender %.2f s\n",
                median(ownCpu), median(endCpu), median(plainCpu));
    std::printf("receiver CPU time per GiB: discard receiver %.2f s, reference server %.2f s\n", median(receiverCpu),
                median(serverCpu));
    std::printf("client resident memory: %.1f MiB idle, peak growth during an upload %.2f MiB\n",
                static_cast<double>(idleKiB) / 1024.0, static_cast<double>(peakGrowthKiB) / 1024.0);
    return 0;
}
