#pragma once

#include "MessageBoxService.h"

class ApplicationLog;

// Writes every message box into the log, then shows it through `shown` or,
// for unattended runs (PORVALO_UNATTENDED=1, as the end-to-end tests use),
// answers it without showing: OK, No for a question, Cancel where Cancel
// is offered (nothing the user did is thrown away).
class LoggedMessageBoxService : public MessageBoxService
{
public:
    LoggedMessageBoxService(ApplicationLog &log, MessageBoxService &shown);
    Answer show(const QString &text, Buttons buttons, Icon icon, const QString &title = QString()) override;

    static bool unattended();

private:
    ApplicationLog &m_log;
    MessageBoxService &m_shown;
};
