/*
 * Wraps another MessageBoxService: show logs each message, then either forwards it or, in
 * unattended runs, answers by itself.
 */
#include "LoggedMessageBoxService.h"

#include "ApplicationLog.h"

LoggedMessageBoxService::LoggedMessageBoxService(ApplicationLog &log, MessageBoxService &shown)
    : m_log(log)
    , m_shown(shown)
{
}

bool LoggedMessageBoxService::unattended()
{
    // Only the exact value "1" counts.
    return qEnvironmentVariable("PORVALO_UNATTENDED") == QLatin1String("1");
}

MessageBoxService::Answer LoggedMessageBoxService::show(const QString &text, Buttons buttons, Icon icon,
                                                        const QString &title)
{
    try {
        // Line breaks become " | " so the entry stays on one log line; an exception from the log
        // never stops the box.
        m_log.AddMessage(QStringLiteral("MessageBox: ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" | ")));
    } catch (...) {
    }
    if (unattended()) {
        switch (buttons) {
        case Buttons::YesNo: return Answer::No;
        case Buttons::OkCancel: return Answer::Cancel;
        case Buttons::Ok: break;
        }
        return Answer::Ok;
    }
    return m_shown.show(text, buttons, icon, title);
}
