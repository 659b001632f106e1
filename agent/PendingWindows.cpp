/*
 * Stands in for every agent window not built yet: each show or create request writes one log line
 * naming that window, and nothing is shown.
 */
#include "PendingWindows.h"

#include "ApplicationLog.h"

PendingWindows::PendingWindows(ApplicationLog &log)
    : m_log(log)
{
}

void PendingWindows::missing(const char *window)
{
    // The name is inserted as Latin-1, so it must be plain ASCII text such as the literals below.
    m_log.AddMessage(QStringLiteral("Kestrun: the %1 window is not there yet").arg(QLatin1String(window)));
}

void PendingWindows::showOutbox() { missing("outbox"); }
void PendingWindows::showCompose() { missing("compose"); }
void PendingWindows::createCompose() { missing("compose"); }
void PendingWindows::showSettings() { missing("account settings"); }
void PendingWindows::showAbout() { missing("About"); }
void PendingWindows::showDataLimit() { missing("data limit"); }
void PendingWindows::showProgress() { missing("progress"); }
