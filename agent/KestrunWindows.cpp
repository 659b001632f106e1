#include "KestrunWindows.h"

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "MessageBoxService.h"
#include "frmMain.h"

KestrunWindows::KestrunWindows(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes)
    : m_settings(settings)
    , m_log(log)
    , m_messageBoxes(messageBoxes)
{
}

KestrunWindows::~KestrunWindows() = default;

void KestrunWindows::missing(const char *window)
{
    m_log.AddMessage(QStringLiteral("Kestrun: the %1 window is not there yet").arg(QLatin1String(window)));
}

// Outbox and compose windows.
void KestrunWindows::showOutbox() { missing("outbox"); }
void KestrunWindows::showCompose() { missing("compose"); }
void KestrunWindows::createCompose() { missing("compose"); }

// Progress window.
void KestrunWindows::showProgress() { missing("progress"); }
bool KestrunWindows::progressVisible() const { return false; }
void KestrunWindows::hideProgress() {}

// Account settings window.
void KestrunWindows::showSettings() { missing("account settings"); }
bool KestrunWindows::settingsVisible() const { return false; }

// Update check and notices.
void KestrunWindows::showAbout() { missing("About"); }
void KestrunWindows::showDataLimit() { missing("data limit"); }
bool KestrunWindows::CheckForUpdates() { return false; }
void KestrunWindows::CheckForHeaderImageUpdates() {}
