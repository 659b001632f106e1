/*
 * Creates the agent's windows on demand and routes requests from the main form and from commands
 * to them. The settings, about, data-limit and updater windows are built once, and when shown
 * again after being hidden they reload with Form_Load. The outbox and the shared compose window
 * are held by QPointer, which goes null once the window is destroyed, so the next request builds a
 * new one. Callbacks into the main form check m_main when they run, so setMainForm may come after
 * the windows exist.
 */
#include "KestrunWindows.h"

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "MessageBoxService.h"
#include "frmMain.h"

// Outbox and compose windows.
#include "FilesCommand.h"
#include "SingletonServer.h"
#include "frmOutbox.h"
#include "frmCreateEmail.h"

// Progress window.
#include "AppError.h"
#include "frmProgress.h"

// Account settings window, update check and notices.
#include "HttpFetch.h"
#include "TransferControl.h"
#include "TransferProgress.h"
#include "UpdateCheck.h"
#include "WindowCommon.h"
#include "frmAbout.h"
#include "frmDataLimit.h"
#include "frmSettings.h"
#include "frmUpdater.h"

KestrunWindows::KestrunWindows(AppSettings &settings, ApplicationLog &log, MessageBoxService &messageBoxes)
    : m_settings(settings)
    , m_log(log)
    , m_messageBoxes(messageBoxes)
{
}

KestrunWindows::~KestrunWindows()
{
    // It refers to the windows and the main form: it goes first.
    delete m_frmOutbox.data();
}

void KestrunWindows::missing(const char *window)
{
    // Logs instead of raising; showProgress uses it when there is no main form.
    m_log.AddMessage(QStringLiteral("Kestrun: the %1 window is not there yet").arg(QLatin1String(window)));
}

// Outbox and compose windows.
frmOutbox *KestrunWindows::outboxWindow() const { return m_frmOutbox; }

void KestrunWindows::showOutbox()
{
    if (!m_frmOutbox) {
        // Logged only when the outbox is built, not each time it is shown.
        const QString reason = OutboxBrowser::defaultBrowserReason();
        if (!reason.isEmpty())
            m_log.AddMessage(QStringLiteral("Kestrun: the outbox opens its pages in the default browser: ") + reason);
        m_frmOutbox = new frmOutbox(m_settings, SingletonServer::SharedQueue(), *this, m_urlOpener, m_log,
                                    m_main ? &m_main->transfer() : nullptr, m_main ? &m_main->progress() : nullptr);
        if (m_main) {
            frmOutbox *outbox = m_frmOutbox;
            // The progress window's percentage shows on the button only while the outbox is visible.
            QObject::connect(&m_main->progress(), &TransferProgress::outboxSendingStatus, outbox,
                             [outbox](const QString &caption) {
                                 if (outbox->isVisible())
                                     outbox->SetStatusButtonLabel(caption);
                             });
            // Both connections use the outbox as their context, so they end when that window is
            // destroyed.
            QObject::connect(&m_main->progress(), &TransferProgress::outboxNeedsUpdate, outbox,
                             &frmOutbox::UpdateOutbox);
        }
    }
    m_frmOutbox->show();
    WindowCommon::BringWindowToFront(m_frmOutbox);
}
void KestrunWindows::showCompose()
{
    // A new window is made only when the shared one has been destroyed; a window that is still
    // open is just brought to the front, as it stands.
    if (!m_sharedCompose)
        m_sharedCompose = openCompose();
    WindowCommon::BringWindowToFront(m_sharedCompose);
}
void KestrunWindows::createCompose() { openCompose(); }
void KestrunWindows::createComposeWithFiles(const QStringList &paths)
{
    // The paths are sorted before the window opens. The window opens even when nothing is
    // attachable, and the message about the rest comes after it.
    const FilesCommand::Sorted sorted = FilesCommand::sort(paths);
    frmCreateEmail *window = openCompose();
    window->AttachFiles(sorted.attachable);
    const QString problems = FilesCommand::problemText(sorted);
    if (!problems.isEmpty())
        m_messageBoxes.show(problems, MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Exclamation,
                            QStringLiteral("Porvalo"));
}
frmCreateEmail *KestrunWindows::openCompose()
{
    // No parent is given, so each compose window is top-level; this object keeps no pointer to it
    // apart from the shared one.
    auto *window = new frmCreateEmail(m_settings, SingletonServer::SharedQueue(), m_messageBoxes);
    window->show();
    WindowCommon::BringWindowToFront(window);
    return window;
}

// Progress window.
frmProgress &KestrunWindows::progressWindow()
{
    // Created lazily, so the agent can run without ever showing it.
    if (!m_frmProgress) {
        // The window renders the main form's transfer state: no main form, no window.
        if (!m_main)
            throw AppError(AppError::ObjectRequired, QStringLiteral("KestrunWindows.progressWindow"),
                           QStringLiteral("The progress window needs the main form"));
        m_frmProgress = std::make_unique<frmProgress>(m_main->progress(), m_settings);
    }
    return *m_frmProgress;
}
void KestrunWindows::showProgress()
{
    // Checked here so that a missing main form is logged instead of raising progressWindow's
    // AppError.
    if (!m_main) {
        missing("progress");
        return;
    }
    progressWindow().show();
    m_frmProgress->ForceSetFocus();
}
bool KestrunWindows::progressVisible() const { return m_frmProgress && m_frmProgress->isVisible(); }
void KestrunWindows::hideProgress()
{
    // Hiding never creates the window.
    if (m_frmProgress)
        m_frmProgress->hide();
}

// Account settings window.
void KestrunWindows::showSettings()
{
    if (!m_frmSettings) {
        SettingsLogin::MainWindow main;
        // These callbacks read m_main when they fire, so a main form set after the window is built
        // is still used, and without one they do nothing.
        main.emailBeingSent = [this] { return m_main && m_main->transfer().isSendingEmail(); };
        main.accountStored = [this] {
            if (m_main) {
                m_main->updateHeaderImage();
                // An upload that failed for the old account goes now, not at the next retry.
                m_main->transfer().RetryNow();
            }
        };
        main.loginFailed = [this] {
            if (m_main)
                m_main->DisplayFailedIcon();
        };
        m_frmSettings = std::make_unique<frmSettings>(m_settings, m_log, m_messageBoxes, m_urlOpener, std::move(main));
    } else if (!m_frmSettings->isVisible()) {
        m_frmSettings->Form_Load();
    }
    m_frmSettings->show();
    m_frmSettings->ForceSetFocus();
}
bool KestrunWindows::settingsVisible() const { return m_frmSettings && m_frmSettings->isVisible(); }

// Update check and notices.
void KestrunWindows::showAbout()
{
    if (!m_frmAbout)
        m_frmAbout = std::make_unique<frmAbout>(m_settings, m_urlOpener);
    else if (!m_frmAbout->isVisible())
        m_frmAbout->Form_Load();
    m_frmAbout->show();
    WindowCommon::BringWindowToFront(m_frmAbout.get());
}

void KestrunWindows::showDataLimit()
{
    // A notice already on screen is left untouched, so repeated limits do not reload it.
    if (m_frmDataLimit && m_frmDataLimit->isVisible())
        return;
    if (!m_frmDataLimit) {
        // The cancel goes through the main form's transfer, and only when there is a main form.
        m_frmDataLimit = std::make_unique<frmDataLimit>(m_settings, m_urlOpener, [this] {
            if (m_main)
                m_main->transfer().CancelCurrentEmail();
        });
    } else {
        m_frmDataLimit->Form_Load();
    }
    m_frmDataLimit->show();
    WindowCommon::BringWindowToFront(m_frmDataLimit.get());
}

bool KestrunWindows::CheckForUpdates()
{
    // Each call builds a fresh UpdateCheck; when no newer version is found, no window is built or
    // shown.
    if (!UpdateCheck(m_settings, m_log, HttpFetch::kDefaultTimeoutMs).newerVersionAvailable())
        return false;
    if (!m_frmUpdater) {
        // The updater's exit callback calls the main form's exit handler when a main form is set.
        m_frmUpdater = std::make_unique<frmUpdater>(m_settings, m_urlOpener, [this] {
            if (m_main)
                m_main->mnuExit_Click();
        });
    } else if (!m_frmUpdater->isVisible()) {
        m_frmUpdater->Form_Load();
    }
    m_frmUpdater->show();
    return true;
}

void KestrunWindows::CheckForHeaderImageUpdates()
{
    // No window is involved here; what the check finds goes through UpdateCheck and the log.
    UpdateCheck(m_settings, m_log, HttpFetch::kDefaultTimeoutMs).CheckForHeaderImageUpdates();
}
