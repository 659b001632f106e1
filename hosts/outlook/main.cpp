// The simulated Outlook: outlook-host [--outlook-version 16.0|11.0|9.0] [--sent-items DIR] [--compose]
// Loads the add-ins registered for the current user and shows Outlook's main window.
#include "AddinManager.h"
#include "ExplorerWindow.h"
#include "HostApplication.h"
#include "HostMailItem.h"
#include "MailStore.h"
#include "RegistryFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char **argv)
{
    // Created first, as the option parser and every widget need it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Simulated Outlook"));
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("A simulated Outlook that loads Outlook add-ins."));
    options.addHelpOption();
    options.addOption({QStringLiteral("outlook-version"), QStringLiteral("The version Outlook reports (16.0, 11.0, 9.0...)."),
                       QStringLiteral("version"), QStringLiteral("16.0")});
    options.addOption({QStringLiteral("sent-items"), QStringLiteral("Folder that keeps the sent messages."),
                       QStringLiteral("dir"), MailStore::defaultDirectory()});
    options.addOption({QStringLiteral("compose"), QStringLiteral("Opens a new e-mail at start.")});
    options.process(app);

    const QString version = options.value(QStringLiteral("outlook-version"));
    // The version needs one or two digits, then up to three dot-separated parts. For example, 16.0
    // and 9 pass, while 16.0.0.0.1 and 1a fail; a failure exits with code 2.
    if (!QRegularExpression(QStringLiteral("^[0-9]{1,2}(\\.[0-9]{1,5}){0,3}$")).match(version).hasMatch()) {
        std::fprintf(stderr, "outlook-host: the version must look like 16.0, 11.0 or 9.0\n");
        return 2;
    }
    // The store and the mail item both take the major version, so 11.0 gives 11.
    MailStore store(options.value(QStringLiteral("sent-items")), version.section(QLatin1Char('.'), 0, 0).toInt());
    auto welcome = std::make_shared<HostMailItem>(version.section(QLatin1Char('.'), 0, 0).toInt());
    welcome->setTo(QStringLiteral("you@example.com"));
    welcome->setSubject(QStringLiteral("Welcome to the simulated Outlook"));
    welcome->setBody(QStringLiteral("This message was received; it opens read-only."));
    // The welcome message is marked sent, so its message window opens read-only.
    welcome->markSent(QDateTime::currentDateTime());
    store.addToInbox(welcome);

    auto application = std::make_shared<HostApplication>(version, store);
    // The explorer is created before any add-in connects, so its display and close hooks are
    // already installed when an add-in opens or closes a window.
    ExplorerWindow explorer(*application);
    RegistryFile registry;
    AddinManager addins(registry, application->majorVersion());
    // Closing the main window ends Outlook, whatever windows add-ins still show.
    explorer.onShutdown = [&addins] {
        // The add-ins get their shutdown calls before the event loop ends.
        addins.disconnectAll();
        QCoreApplication::quit();
    };
    explorer.show();
    addins.connectAll(application);
    QStringList notices = addins.problems();
    for (const QString &name : store.unreadable())
        notices.append(QStringLiteral("The sent message %1 could not be read.").arg(name));
    // Only problems and unreadable-message notices reach stderr. The loaded-add-ins line is
    // prepended afterwards, for the status bar only.
    for (const QString &notice : std::as_const(notices))
        std::fprintf(stderr, "outlook-host: %s\n", qPrintable(notice));
    QStringList loaded;
    for (const AddinManager::Addin &addin : addins.connected())
        loaded.append(addin.friendlyName.isEmpty() ? addin.progId : addin.friendlyName);
    notices.prepend(loaded.isEmpty() ? QStringLiteral("No add-in loaded.")
                                     : QStringLiteral("Add-ins loaded: ") + loaded.join(QStringLiteral(", ")) + QLatin1Char('.'));
    explorer.showNotices(notices);
    // The new e-mail opens only after the add-ins have connected.
    if (options.isSet(QStringLiteral("compose")))
        application->display(application->newMailItem());
    const int result = app.exec();
    // This also runs when the loop ends some other way. After onShutdown it finds nothing left,
    // since disconnectAll empties its list.
    addins.disconnectAll();
    return result;
}
