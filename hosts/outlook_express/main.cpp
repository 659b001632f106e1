// The simulated Outlook Express: message windows a plug-in can hook into
// through liboehook.so. Options: --driven (commands on standard input, see
// HostDriver), --sent-items DIR (where sent messages are kept).
#include "HostDriver.h"
#include "OutlookExpressHost.h"
#include "frmOutlookExpress.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outlook Express"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser options;
    const QCommandLineOption driven(QStringLiteral("driven"), QStringLiteral("Take commands on standard input."));
    const QCommandLineOption sentItems(QStringLiteral("sent-items"), QStringLiteral("Folder of the sent messages."),
                                       QStringLiteral("DIR"));
    options.addOptions({driven, sentItems});
    options.addHelpOption();
    options.process(app);

    OutlookExpressHost host(options.value(sentItems));
    if (!host.start()) {
        std::fprintf(stderr, "Outlook Express is running already (or its endpoint cannot be opened).\n");
        return 1;
    }
    frmOutlookExpress mainWindow(host);
    mainWindow.show();
    HostDriver driver(host, mainWindow);
    if (options.isSet(driven))
        driver.start();
    return QApplication::exec();
}
