#pragma once

#include "AgentWindows.h"

class AppSettings;
class ApplicationLog;
class MessageBoxService;
class frmMain;

// The agent's real windows. Each is created on first use and lives as long
// as the agent; a window that is not built yet says so in the log.
class KestrunWindows : public AgentWindows
{
public:
    KestrunWindows(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes);
    ~KestrunWindows() override;

    // The main form the windows report to; set once it exists.
    void setMainForm(frmMain *main) { m_main = main; }

    void showOutbox() override;
    void showCompose() override;
    void createCompose() override;
    void showSettings() override;
    bool settingsVisible() const override;
    void showAbout() override;
    void showDataLimit() override;
    void showProgress() override;
    bool progressVisible() const override;
    void hideProgress() override;
    bool CheckForUpdates() override;
    void CheckForHeaderImageUpdates() override;

private:
    void missing(const char *window);

    AppSettings &m_settings;
    ApplicationLog &m_log;
    MessageBoxService &m_messageBoxes;
    frmMain *m_main = nullptr;
};
