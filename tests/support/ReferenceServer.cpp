/*
 * Runs the reference transfer server as a child process for tests. start writes the accounts file
 * into a private temporary folder. launch then starts the binary with listen addresses, storage,
 * accounts and log paths plus the extra arguments, and reads standard output until two lines name
 * the transfer and web ports. Port 0 lets the server choose, and restart passes the ports found
 * earlier so configured clients still reach it. Finished e-mails are read back from
 * storage/done/<id>/ through their manifest.
 */
#include "ReferenceServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

// Gives an empty array when the file cannot be opened, so logText and manifest return empty
// results before the server has written anything.
QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The data limit 10 << 30 is 10 × 1073741824 bytes, 10 GiB.
ReferenceServer::Account ReferenceServer::defaultAccount()
{
    return {QStringLiteral("alice@example.test"), QStringLiteral("secret"),
            QStringLiteral("5f0c3b9e-7d2a-4e61-9a38-0c7b2d4e8f11"), qint64(10) << 30};
}

ReferenceServer::ReferenceServer(const QList<Account> &accounts, const QStringList &extraArguments)
    : m_accounts(accounts)
    , m_extraArguments(extraArguments)
{
}

ReferenceServer::~ReferenceServer()
{
    // Kills and waits for the server so the child does not outlive the test object.
    stop();
}

QString ReferenceServer::storageDir() const
{
    return m_root.filePath(QStringLiteral("storage"));
}

QString ReferenceServer::logPath() const
{
    return m_root.filePath(QStringLiteral("server.log"));
}

QString ReferenceServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString ReferenceServer::webRoot() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_webPort);
}

bool ReferenceServer::isRunning() const
{
    // False before start and after stop, when m_process is null.
    return m_process && m_process->state() == QProcess::Running;
}

bool ReferenceServer::start()
{
    // QTemporaryDir can fail to create its folder, and then nothing can be written.
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary directory: ") + m_root.errorString();
        return false;
    }
    QFile accounts(m_root.filePath(QStringLiteral("accounts.tsv")));
    if (!accounts.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write the accounts file: ") + accounts.errorString();
        return false;
    }
    // Tab-separated, one account per line, after a header line starting with #.
    accounts.write("# user\tpassword\taccount GUID\tdata limit in bytes\n");
    for (const Account &account : m_accounts) {
        // The three-string arg fills %1 to %3 in one pass, so a % in a password is not taken as a
        // marker; the limit then fills %4.
        accounts.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                           .arg(account.user, account.password, account.guid)
                           .arg(account.dataLimit)
                           .toUtf8());
    }
    accounts.close();
    // Ports of 0 let the server choose free ones.
    return launch(0, 0);
}

bool ReferenceServer::restart()
{
    stop();
    // Reuses the ports learned at start; before any start both are 0 and new ports are chosen.
    return launch(m_port, m_webPort);
}

bool ReferenceServer::restart(const QStringList &extraArguments)
{
    // Replaces the extra options rather than adding to them.
    m_extraArguments = extraArguments;
    return restart();
}

void ReferenceServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // kill gives the server no chance to clean up; storage and log stay on disk.
        m_process->kill();
        m_process->waitForFinished(kStopTimeoutMs);
    }
    m_process.reset();
}

bool ReferenceServer::launch(quint16 port, quint16 webPort)
{
    // Any previous process is ended first, so only one child runs.
    stop();
    m_process = std::make_unique<QProcess>();
    // The server's own complaints (and sanitizer reports) go to the test's output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                          QStringLiteral("--storage"), storageDir(),
                          QStringLiteral("--accounts"), m_root.filePath(QStringLiteral("accounts.tsv")),
                          QStringLiteral("--log"), logPath(),
                          QStringLiteral("--web-listen"), QStringLiteral("127.0.0.1:%1").arg(webPort)};
    arguments += m_extraArguments;
    // The program path comes from a build-time macro.
    m_process->start(QStringLiteral(PORVALO_SERVER_BINARY), arguments);

    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray output;
    // Two lines: the transfer port, then the web side's.
    while (output.count('\n') < 2) {
        // Each wait uses what remains of one 10-second deadline, so several partial reads cannot
        // stretch the total; a false return means either that the process ended or that time ran
        // out, told apart by its state.
        if (!m_process->waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = m_process->state() == QProcess::NotRunning
                          ? QStringLiteral("the server ended with exit code %1 (its message is above)").arg(m_process->exitCode())
                          : QStringLiteral("the server did not report a listening port within %1 ms").arg(kStartTimeoutMs);
            stop();
            return false;
        }
        output += m_process->readAllStandardOutput();
    }

    static const QByteArray kPrefix = "listening on ";
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    bool portOk = false;
    const uint listening = line.mid(line.lastIndexOf(':') + 1).toUInt(&portOk);
    if (!line.startsWith(kPrefix) || !portOk || listening == 0 || listening > 65535) {
        m_error = QStringLiteral("unexpected first line from the server: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    static const QByteArray kWebPrefix = "web listening on ";
    // The second line is the text between the first and second newline; toUInt sets portOk afresh.
    const QByteArray webLine = output.mid(output.indexOf('\n') + 1).split('\n').value(0).trimmed();
    const uint webListening = webLine.mid(webLine.lastIndexOf(':') + 1).toUInt(&portOk);
    if (!webLine.startsWith(kWebPrefix) || !portOk || webListening == 0 || webListening > 65535) {
        m_error = QStringLiteral("unexpected second line from the server: ") + QString::fromUtf8(webLine);
        stop();
        return false;
    }
    m_port = quint16(listening);
    m_webPort = quint16(webListening);
    // A successful launch clears the message of an earlier failure.
    m_error.clear();
    return true;
}

QString ReferenceServer::logText() const
{
    return QString::fromUtf8(readWholeFile(logPath()));
}

QJsonObject ReferenceServer::manifest(const QString &emailId) const
{
    // A missing or unreadable file parses as an invalid document whose object is empty.
    const QString path = storageDir() + QStringLiteral("/done/") + emailId + QStringLiteral("/manifest.json");
    return QJsonDocument::fromJson(readWholeFile(path)).object();
}

QString ReferenceServer::finishedFilePath(const QString &emailId, const QString &name) const
{
    const QString folder = storageDir() + QStringLiteral("/done/") + emailId + QLatin1Char('/');
    // Names are made safe and unique on the server; the manifest says how.
    for (const QJsonValue &file : manifest(emailId).value(QLatin1String("files")).toArray()) {
        const QJsonObject entry = file.toObject();
        if (entry.value(QLatin1String("name")).toString() == name)
            return folder + entry.value(QLatin1String("storedName")).toString();
    }
    // A name not listed, or no manifest yet, falls back to the name as given.
    return folder + name;
}
