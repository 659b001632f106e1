// porvalo-server: the reference transfer server for development, tests and
// benchmarks of the Porvalo client.

#include "ServerOptions.h"
#include "TransferServer.h"
#include "WebServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <climits>
#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket pair between the signal handler and the event loop: the handler writes into element 1
// and the QSocketNotifier watches element 0. Both stay -1 until socketpair succeeds.
int g_signalSockets[2] = {-1, -1};

// Only write is called, which is allowed inside a signal handler. One byte is enough to wake the
// notifier, and the result is ignored because nothing more could be done from here.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[1], &byte, 1);
}

// Ctrl-C and SIGTERM end the event loop, so that files are closed and the
// process ends like any other (and the sanitizers get to report). A signal
// handler may do next to nothing, hence the socket pair into the event loop.
void quitOnTerminationSignals(QCoreApplication &app)
{
    // If the pair cannot be made, no handlers are installed and the signals keep their default
    // action of ending the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSockets) != 0)
        return;
    // Parented to the application so it lives as long as the event loop; activated calls quit,
    // which makes app.exec return.
    auto *notifier = new QSocketNotifier(g_signalSockets[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    // The handlers go in only after the notifier is connected, so a signal arriving right away
    // already reaches quit.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool parseListen(const QString &text, QHostAddress &listenAddress, quint16 &listenPort)
{
    // The last colon splits host from port, so IPv6 works in brackets: "[::1]:8080" gives host
    // "::1" and port 8080. Text without any colon fails.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    // An empty or non-numeric port fails toUInt; 0 passes and lets the system choose the port,
    // which main then prints.
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    if (!portOk || port > 65535)
        return false;
    QHostAddress address;
    // "localhost" is the only name accepted; every other host must be a numeric IPv4 or IPv6
    // address for setAddress to take it.
    if (host == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host))
        return false;
    // The outputs are written only after every check has passed, so on failure they keep the
    // values they had.
    listenAddress = address;
    listenPort = quint16(port);
    return true;
}

bool parseOptions(const QStringList &arguments, ServerOptions &options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference transfer server for the Porvalo client."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1:0)."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption storage(QStringLiteral("storage"), QStringLiteral("Directory for everything received (required)."), QStringLiteral("DIR"));
    const QCommandLineOption accounts(QStringLiteral("accounts"), QStringLiteral("Accounts: user<TAB>password<TAB>GUID<TAB>data limit in bytes."), QStringLiteral("FILE"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Log one line per command (passwords masked)."), QStringLiteral("FILE"));
    const QCommandLineOption dropAfter(QStringLiteral("drop-after-bytes"), QStringLiteral("Test: abort a connection once N file bytes arrived on it."), QStringLiteral("N"));
    const QCommandLineOption dropCount(QStringLiteral("drop-count"), QStringLiteral("Test: how many connections --drop-after-bytes applies to (default 1)."), QStringLiteral("K"));
    const QCommandLineOption stallAfter(QStringLiteral("stall-after-bytes"), QStringLiteral("Test: stop reading, once, after N file bytes arrived on a connection."), QStringLiteral("N"));
    const QCommandLineOption muteAfter(QStringLiteral("mute-after"), QStringLiteral("Test: from command CMD on, never reply again on that connection."), QStringLiteral("CMD"));
    const QCommandLineOption refuseLogin(QStringLiteral("refuse-login"), QStringLiteral("Test: refuse every login."));
    const QCommandLineOption answer320(QStringLiteral("answer-320"), QStringLiteral("Test: answer every NEWM/RESM with 320."));
    const QCommandLineOption finaQuiet(QStringLiteral("fina-quiet-ms"), QStringLiteral("Silence after FINA that ends a file (default 50)."), QStringLiteral("MS"));
    const QCommandLineOption noHash(QStringLiteral("no-hash"), QStringLiteral("Benchmarks: leave SHA-256 out of the manifests."));
    const QCommandLineOption webListen(QStringLiteral("web-listen"), QStringLiteral("Also serve the web side over HTTP here, e.g. 127.0.0.1:0."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption latestVersion(QStringLiteral("latest-version"), QStringLiteral("Latest client version the update check names (default 0.2.0)."), QStringLiteral("TEXT"));
    const QCommandLineOption headerReply(QStringLiteral("header-reply"), QStringLiteral("Reply of the header picture check: empty, or date#location."), QStringLiteral("TEXT"));
    const QCommandLineOption headerReplyFile(QStringLiteral("header-reply-file"), QStringLiteral("Like --header-reply, read from a file."), QStringLiteral("FILE"));
    const QCommandLineOption headerImage(QStringLiteral("header-image"), QStringLiteral("File served as /images/reseller_header.jpg."), QStringLiteral("FILE"));
    const QCommandLineOption webDelay(QStringLiteral("web-delay-ms"), QStringLiteral("Test: wait MS before every web answer."), QStringLiteral("MS"));
    parser.addOptions({listen, storage, accounts, log, dropAfter, dropCount, stallAfter, muteAfter, refuseLogin, answer320, finaQuiet, noHash,
                       webListen, latestVersion, headerReply, headerReplyFile, headerImage, webDelay});
    // process deals with --help and unknown options itself by printing and exiting, so only known
    // options reach the code below.
    parser.process(arguments);

    // Options that are not set leave whatever value options already held.
    if (parser.isSet(listen) && !parseListen(parser.value(listen), options.listenAddress, options.listenPort)) {
        *error = QStringLiteral("--listen wants HOST:PORT with a numeric address, e.g. 127.0.0.1:0");
        return false;
    }
    // The web side is served only when --web-listen is given; webEnabled records that for main.
    if (parser.isSet(webListen)) {
        if (!parseListen(parser.value(webListen), options.webAddress, options.webPort)) {
            *error = QStringLiteral("--web-listen wants HOST:PORT with a numeric address, e.g. 127.0.0.1:0");
            return false;
        }
        options.webEnabled = true;
    }
    if (parser.isSet(latestVersion))
        options.latestVersion = parser.value(latestVersion);
    // --header-reply-file, when given, replaces --header-reply, and its text is trimmed, so a
    // trailing newline in the file is dropped.
    options.headerReply = parser.value(headerReply);
    if (parser.isSet(headerReplyFile)) {
        QFile file(parser.value(headerReplyFile));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read --header-reply-file: ") + file.errorString();
            return false;
        }
        options.headerReply = QString::fromUtf8(file.readAll()).trimmed();
    }
    options.headerImageFile = parser.value(headerImage);
    // --storage is the only required option; an empty value counts as missing.
    options.storageDir = parser.value(storage);
    if (options.storageDir.isEmpty()) {
        *error = QStringLiteral("--storage DIR is required");
        return false;
    }
    options.accountsFile = parser.value(accounts);
    options.logFile = parser.value(log);

    // Returns true without touching the value when the option is absent, and false when the text
    // is not a number or is below minimum; on success the parsed number is already stored.
    auto number = [&parser](const QCommandLineOption &option, qint64 minimum, qint64 *value) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        *value = parser.value(option).toLongLong(&ok);
        return ok && *value >= minimum;
    };
    // The int options are parsed into qint64 temporaries first, so a value above INT_MAX is
    // rejected instead of wrapping when it is narrowed.
    qint64 count = options.dropCount;
    qint64 quiet = options.finaQuietMs;
    qint64 delay = options.webDelayMs;
    if (!number(webDelay, 0, &delay) || delay > INT_MAX) {
        *error = QStringLiteral("--web-delay-ms needs a number >= 0");
        return false;
    }
    options.webDelayMs = int(delay);
    // All four checks share one error text. dropAfterBytes and stallAfterBytes are parsed straight
    // into options, and parsing stops with false on the first failure.
    if (!number(dropAfter, 1, &options.dropAfterBytes) || !number(stallAfter, 0, &options.stallAfterBytes) || !number(dropCount, 0, &count) || !number(finaQuiet, 1, &quiet)
        || count > INT_MAX || quiet > INT_MAX) {
        *error = QStringLiteral("--drop-after-bytes needs a number >= 1, --drop-count >= 0, --fina-quiet-ms >= 1");
        return false;
    }
    options.dropCount = int(count);
    options.finaQuietMs = int(quiet);
    // The command name is kept upper-cased; when unset it is an empty string.
    options.muteAfter = parser.value(muteAfter).toUpper();
    options.refuseLogin = parser.isSet(refuseLogin);
    options.answer320 = parser.isSet(answer320);
    options.hashFiles = !parser.isSet(noHash);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("porvalo-server"));

    ServerOptions options;
    QString error;
    // Exit code 2 marks a bad command line, and 1 a failure to listen.
    if (!parseOptions(QCoreApplication::arguments(), options, &error)) {
        std::fprintf(stderr, "porvalo-server: %s\n", qPrintable(error));
        return 2;
    }

    TransferServer server(options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "porvalo-server: %s\n", qPrintable(error));
        return 1;
    }
    // The web side shares the transfer server's options, accounts and log by reference. It is
    // declared after server, so it is destroyed first and those references never outlive their
    // objects. It is built even when the web side is off, but listens only when it is on.
    WebServer web(server.options(), server.accounts(), server.log());
    if (options.webEnabled && !web.start(&error)) {
        std::fprintf(stderr, "porvalo-server: %s\n", qPrintable(error));
        return 1;
    }
    // Whoever started us with port 0 learns the real port from this line; the
    // web side's comes second, so that readers of the first line are unaffected.
    std::printf("listening on %s:%u\n", qPrintable(server.address().toString()), unsigned(server.port()));
    if (options.webEnabled)
        std::printf("web listening on %s:%u\n", qPrintable(web.address().toString()), unsigned(web.port()));
    // Flushing matters when stdout is a pipe: it is then fully buffered, and a reader waiting for
    // the port lines would otherwise see nothing until the process exits.
    std::fflush(stdout);
    // Signal handling is set up only once both servers listen; a signal before that keeps its
    // default action.
    quitOnTerminationSignals(app);
    // exec runs until quit is called, by a termination signal or otherwise, and its result becomes
    // the exit code.
    return app.exec();
}
