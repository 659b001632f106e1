// Kestrun: the agent that uploads the queued e-mails from the tray.
#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "LoggedMessageBoxService.h"
#include "ProgramLocation.h"
#include "KestrunWindows.h"
#include "QtMessageBoxService.h"
#include "ServerCommunicator.h"
#include "ServiceEndpoints.h"
#include "SingletonServer.h"
#include "EmailQueue.h"
#include "frmMain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(frmMain::kTitle));
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window and message box carries the agent's icon.
    QApplication::setWindowIcon(QIcon(ProgramLocation::directory() + QStringLiteral("/recources/icons/idle.ico")));
    SingletonServer::SetProductName(QLatin1String(ServiceEndpoints::kWebDomain) + QStringLiteral(" Kestrun"));

    try {
        ApplicationLog &log = SingletonServer::SharedLog();
        QtMessageBoxService dialogs;
        LoggedMessageBoxService messageBoxes(log, dialogs);
        // The communicator lives as long as the agent, but must go before the
        // application object that its timers and socket belong to.
        ServerCommunicator communicator(SingletonServer::SharedSettings(), log, messageBoxes);
        KestrunWindows windows(SingletonServer::SharedSettings(), log, messageBoxes);
        // The agent watches the queue directory itself: its compose window's
        // e-mails and its own progress saves need nobody to knock.
        SingletonServer::SharedQueue().setWaker([] {});
        frmMain form(SingletonServer::SharedSettings(), log, SingletonServer::SharedQueue(), communicator,
                     messageBoxes, windows);
        windows.setMainForm(&form);
        if (!form.Form_Load(QApplication::arguments().mid(1)))
            return 0;
        return QApplication::exec();
    } catch (const AppError &error) {
        std::fprintf(stderr, "Kestrun cannot start: %s\n", error.what());
        return 1;
    }
}
