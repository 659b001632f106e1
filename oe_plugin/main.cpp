// Tessick: the Outlook Express plug-in, a program without a window that
// attaches to every start of Outlook Express through the hook library.
#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "FilesChooser.h"
#include "LoggedMessageBoxService.h"
#include "ProgramLocation.h"
#include "QtMessageBoxService.h"
#include "ServiceEndpoints.h"
#include "SingletonServer.h"
#include "frmMain.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(frmMain::kTitle));
    // The chooser is the only window: closing it must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    SingletonServer::SetProductName(QLatin1String(ServiceEndpoints::kWebDomain) + QStringLiteral(" Tessick"));

    try {
        ApplicationLog &log = SingletonServer::SharedLog();
        QtMessageBoxService dialogs;
        LoggedMessageBoxService messageBoxes(log, dialogs);
        AppSettings &settings = SingletonServer::SharedSettings();
        FilesChooser chooser(settings, messageBoxes);
        frmMain form(settings, log, messageBoxes, chooser, ProgramLocation::directory());
        switch (form.Form_Load()) {
        case frmMain::Start::SecondInstance:
            return 0;
        case frmMain::Start::NoHookLibrary:
            return 1;
        case frmMain::Start::Running:
            break;
        }
        return QApplication::exec();
    } catch (const AppError &error) {
        std::fprintf(stderr, "Tessick cannot start: %s\n", error.what());
        return 1;
    }
}
