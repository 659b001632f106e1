#pragma once

#include "AgentWindows.h"
#include "DesktopUrlOpener.h"

#include <QPointer>

#include <memory>

class AppSettings;
class ApplicationLog;
class MessageBoxService;
class frmAbout;
class frmCreateEmail;
class frmDataLimit;
class frmMain;
class frmOutbox;
class frmProgress;
class frmSettings;
class frmUpdater;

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
    void createComposeWithFiles(const QStringList &paths) override;
    void showSettings() override;
    bool settingsVisible() const override;
    void showAbout() override;
    void showDataLimit() override;
    void showProgress() override;
    bool progressVisible() const override;
    void hideProgress() override;
    // Progress window: created on first use, for the life of the agent.
    frmProgress &progressWindow();
    bool CheckForUpdates() override;
    void CheckForHeaderImageUpdates() override;

    // A new compose window, shown and in front; it deletes itself when it closes.
    frmCreateEmail *openCompose();
    // The outbox window while it is loaded (closing it unloads it), or null.
    frmOutbox *outboxWindow() const;

private:
    void missing(const char *window);

    AppSettings &m_settings;
    ApplicationLog &m_log;
    MessageBoxService &m_messageBoxes;
    frmMain *m_main = nullptr;

    // The outbox: loaded on first show, unloaded when the user closes it.
    QPointer<frmOutbox> m_frmOutbox;

    // The compose window the "showcreateemail" command shows; the others are on their own.
    QPointer<frmCreateEmail> m_sharedCompose;

    // Progress window.
    std::unique_ptr<frmProgress> m_frmProgress;

    // Account settings window, update check and notices.
    DesktopUrlOpener m_urlOpener;
    std::unique_ptr<frmSettings> m_frmSettings;
    std::unique_ptr<frmUpdater> m_frmUpdater;
    std::unique_ptr<frmAbout> m_frmAbout;
    std::unique_ptr<frmDataLimit> m_frmDataLimit;
};
