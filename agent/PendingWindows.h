#pragma once

#include "AgentWindows.h"

class ApplicationLog;

// The windows that are not built yet: asking for one writes that into the log.
class PendingWindows : public AgentWindows
{
public:
    explicit PendingWindows(ApplicationLog &log);

    void showOutbox() override;
    void showCompose() override;
    void createCompose() override;
    void showSettings() override;
    bool settingsVisible() const override { return false; }
    void showAbout() override;
    void showDataLimit() override;
    void showProgress() override;
    bool progressVisible() const override { return false; }
    void hideProgress() override {}
    bool CheckForUpdates() override { return false; }
    void CheckForHeaderImageUpdates() override {}

private:
    void missing(const char *window);

    ApplicationLog &m_log;
};
