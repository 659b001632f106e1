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
#include "ApplicationLog.h"
#include "AppSettings.h"
#include "Email.h"
#include "NoMessageBoxes.h"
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

// The part of it spent in our own code and libraries, outside the kernel.
double userCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return toSeconds(usage.ru_utime);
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

// The machine's CPU time so far, from /proc/stat's first line, in seconds
// summed over all cores.
struct MachineTimes
{
    double tasks = 0;   // user, nice and system time of all processes
    double softirq = 0; // network receive processing among it, where counted apart
    double steal = 0;   // time the hypervisor gave to others
    double idle = 0;
    double iowait = 0;  // idle while a disk request of this machine was pending
    double ksoftirqd = 0; // among tasks: the kernel's threads that finish network processing deferred from interrupts

    static MachineTimes now()
    {
        MachineTimes times;
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        for (const QString &path : softirqThreads()) {
            QFile stat(path);
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                times.ksoftirqd += (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick;
        }
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return times;
        const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
        if (fields.size() < 9)
            return times;
        const auto field = [&](int i) { return fields.at(i).toDouble() / tick; };
        times.tasks = field(1) + field(2) + field(3);
        times.softirq = field(6) + field(7);
        times.steal = field(8);
        times.idle = field(4);
        times.iowait = field(5);
        return times;
    }

    // /proc/PID/stat of every ksoftirqd thread, found once.
    static const QStringList &softirqThreads()
    {
        static const QStringList paths = [] {
            QStringList found;
            for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("ksoftirqd/"))
                    found << QStringLiteral("/proc/%1/stat").arg(pid);
            }
            return found;
        }();
        return paths;
    }
};

// The pace of a run in steps of 100 ms, with the machine's idle and stolen
// time in each: a slow step on an idle machine was spent waiting, a slow step
// on a busy one was spent computing.
class Pace
{
public:
    struct Step
    {
        double rate;  // MiB/s
        double idle;  // cores
        double iowait; // cores
        double steal;  // cores
    };

    void start()
    {
        m_clock.start();
        m_lastNs = 0;
        m_lastBytes = 0;
        m_machine = MachineTimes::now();
    }

    void sample(qint64 bytes)
    {
        const qint64 ns = m_clock.nsecsElapsed();
        if (ns - m_lastNs < 100'000'000)
            return;
        const double seconds = static_cast<double>(ns - m_lastNs) / 1e9;
        const MachineTimes machine = MachineTimes::now();
        m_steps << Step{static_cast<double>(bytes - m_lastBytes) / kMiB / seconds,
                        (machine.idle - m_machine.idle) / seconds, (machine.iowait - m_machine.iowait) / seconds,
                        (machine.steal - m_machine.steal) / seconds};
        m_lastNs = ns;
        m_lastBytes = bytes;
        m_machine = machine;
    }

    const QList<Step> &steps() const { return m_steps; }

    // "pace 120-2300 MiB/s, 3 of 40 steps of 100 ms below half the median
    // (idle 0.90, disk wait 0.05, steal 0.00 cores in them; ... in the others)"
    static QString describe(const QList<Step> &steps)
    {
        if (steps.isEmpty())
            return QStringLiteral("pace -");
        QList<double> rates;
        for (const Step &step : steps)
            rates << step.rate;
        std::sort(rates.begin(), rates.end());
        const double half = rates.at(rates.size() / 2) / 2;
        Step slow{0, 0, 0, 0}, rest{0, 0, 0, 0};
        int slowCount = 0;
        for (const Step &step : steps) {
            Step &sum = step.rate < half ? slow : rest;
            slowCount += step.rate < half ? 1 : 0;
            sum.idle += step.idle;
            sum.iowait += step.iowait;
            sum.steal += step.steal;
        }
        const int restCount = int(steps.size()) - slowCount;
        const auto machine = [](const Step &sum, int count) {
            if (count == 0)
                return QStringLiteral("-");
            return QStringLiteral("idle %1, disk wait %2, steal %3 cores")
                .arg(sum.idle / count, 0, 'f', 2)
                .arg(sum.iowait / count, 0, 'f', 2)
                .arg(sum.steal / count, 0, 'f', 2);
        };
        return QStringLiteral("pace %1-%2 MiB/s, %3 of %4 steps of 100 ms below half the median (%5 in them; %6 "
                              "in the others)")
            .arg(rates.first(), 0, 'f', 0)
            .arg(rates.last(), 0, 'f', 0)
            .arg(slowCount)
            .arg(steps.size())
            .arg(machine(slow, slowCount), machine(rest, restCount));
    }

private:
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastBytes = 0;
    MachineTimes m_machine;
    QList<Step> m_steps;
};

// What else the machine did during a run of `seconds`: CPU time of other
// processes (everything but `ours`), softirq and steal, in cores.
QString otherLoad(const MachineTimes &before, const MachineTimes &after, double ours, double seconds)
{
    return QStringLiteral("others %1 (ksoftirqd %2), softirq %3, steal %4 cores")
        .arg(std::max(0.0, after.tasks - before.tasks - ours) / seconds, 0, 'f', 2)
        .arg((after.ksoftirqd - before.ksoftirqd) / seconds, 0, 'f', 2)
        .arg((after.softirq - before.softirq) / seconds, 0, 'f', 2)
        .arg((after.steal - before.steal) / seconds, 0, 'f', 2);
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
double plainTcpSeconds(qint64 bytes, double &cpu, bool pinned, Pace &pace)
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
    pace.start();
    for (qint64 sent = 0; sent < bytes;) {
        const ssize_t n = ::write(connection, block.constData(), static_cast<size_t>(qMin<qint64>(block.size(), bytes - sent)));
        if (n <= 0)
            return -1;
        sent += n;
        pace.sample(sent);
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
    double userCpuSeconds = 0;
    Pace pace;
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
    double userCpuAtStart = 0;
    const qint64 total = email->Size();
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Once the last piece is out, the client waits for the server's
        // replies: that is no part of the pace.
        const qint64 bytes = communicator.totalBytesTransferred();
        if (bytes < total)
            result.pace.sample(bytes);
    });
    QEventLoop loop;
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&communicator, &ServerCommunicator::ConnectedToServer, [&] {
        result.machineAtStart = MachineTimes::now();
        cpuAtStart = cpuSeconds();
        userCpuAtStart = userCpuSeconds();
        clock.start();
        result.pace.start();
        sampler.start();
        communicator.SendEmail(email);
    });
    connections << QObject::connect(&communicator, &ServerCommunicator::EmailFinished, [&] {
        result.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        result.cpuSeconds = cpuSeconds() - cpuAtStart;
        result.userCpuSeconds = userCpuSeconds() - userCpuAtStart;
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
    QList<double> plainRates, plainCpu, ownRates, endRates, ownCpu, endCpu, ownUserCpu, endUserCpu, receiverCpu, serverCpu;
    QList<Pace::Step> plainPace, ownPace, endPace;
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
        Pace plainRun;
        const double plainSeconds = plainTcpSeconds(bytes, senderCpu, pinned, plainRun);
        const MachineTimes plainEnd = MachineTimes::now();
        getrusage(RUSAGE_CHILDREN, &children);
        const double readerCpu = toSeconds(children.ru_utime) + toSeconds(children.ru_stime) - childrenBefore;
        if (plainSeconds <= 0) {
            std::fprintf(stderr, "round %d: the plain TCP run failed\n", round);
            return 1;
        }
        plainRates << rate(plainSeconds);
        plainPace << plainRun.steps();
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
        ownUserCpu << runs[0].userCpuSeconds / gib;
        endUserCpu << runs[1].userCpuSeconds / gib;
        ownPace << runs[0].pace.steps();
        endPace << runs[1].pace.steps();
        std::printf("round %d:\n  plain TCP         %5.0f MiB/s; CPU/GiB sender %.2f s; %s\n    %s\n"
                    "  discard receiver  %5.0f MiB/s; CPU/GiB client %.2f s (user %.3f s), receiver %.2f s; %s\n    %s\n"
                    "  reference server  %5.0f MiB/s; CPU/GiB client %.2f s (user %.3f s), server %.2f s; %s\n    %s\n"
                    "  client peak resident growth %.2f MiB\n",
                    round, plainRates.last(), plainCpu.last(),
                    qPrintable(otherLoad(plainStart, plainEnd, senderCpu + readerCpu, plainSeconds)),
                    qPrintable(Pace::describe(plainRun.steps())), ownRates.last(), ownCpu.last(), ownUserCpu.last(), receiverCpu.last(),
                    qPrintable(loads[0]), qPrintable(Pace::describe(runs[0].pace.steps())), endRates.last(),
                    endCpu.last(), endUserCpu.last(), serverCpu.last(), qPrintable(loads[1]),
                    qPrintable(Pace::describe(runs[1].pace.steps())),
                    static_cast<double>(std::max(runs[0].peakGrowthKiB, runs[1].peakGrowthKiB)) / 1024.0);
        std::fflush(stdout);
    }

    std::printf("file: %lld MiB, %d rounds; medians (range over rounds):\n",
                static_cast<long long>(bytes / kMiB), rounds);
    std::printf("plain TCP (64 KiB writes):   %6.0f MiB/s (%s)\n    %s\n", median(plainRates),
                qPrintable(range(plainRates)), qPrintable(Pace::describe(plainPace)));
    std::printf("client -> discard receiver:  %6.0f MiB/s (%s)\n    %s\n", median(ownRates),
                qPrintable(range(ownRates)), qPrintable(Pace::describe(ownPace)));
    std::printf("client -> reference server:  %6.0f MiB/s (%s)\n    %s\n", median(endRates),
                qPrintable(range(endRates)), qPrintable(Pace::describe(endPace)));
    std::printf("ratio, client's own speed (discard receiver / plain TCP): %.2f\n", median(ownRates) / median(plainRates));
    std::printf("ratio, end to end (reference server / plain TCP):        %.2f\n", median(endRates) / median(plainRates));
    std::printf("CPU time per GiB: client %.2f s to the discard receiver (%.3f s of it outside the kernel), %.2f s "
                "to the reference server (%.3f s); plain TCP sender %.2f s\n",
                median(ownCpu), median(ownUserCpu), median(endCpu), median(endUserCpu), median(plainCpu));
    std::printf("receiver CPU time per GiB: discard receiver %.2f s, reference server %.2f s\n", median(receiverCpu),
                median(serverCpu));
    std::printf("client resident memory: %.1f MiB idle, peak growth during an upload %.2f MiB\n",
                static_cast<double>(idleKiB) / 1024.0, static_cast<double>(peakGrowthKiB) / 1024.0);
    return 0;
}
