#pragma once

#include <QStringList>

// The agent's windows as the main form sees them. Each arrives with its own
// piece of work; until then the agent says in its log that it is missing.
class AgentWindows
{
public:
    virtual ~AgentWindows() = default;

    virtual void showOutbox() = 0;
    // The one shared compose window (the "showcreateemail" command).
    virtual void showCompose() = 0;
    // Another compose window each time (the tray menu).
    virtual void createCompose() = 0;
    // Another compose window with these files attached (files handed to the
    // agent); the user is told about any that cannot be attached.
    virtual void createComposeWithFiles(const QStringList &paths) = 0;
    // Shows the account settings window and gives it the focus.
    virtual void showSettings() = 0;
    virtual bool settingsVisible() const = 0;
    virtual void showAbout() = 0;
    // The data-limit notice, unless it is already shown.
    virtual void showDataLimit() = 0;
    virtual void showProgress() = 0;
    virtual bool progressVisible() const = 0;
    virtual void hideProgress() = 0;
    // True when a newer version is offered: no transfer starts then.
    virtual bool CheckForUpdates() = 0;
    virtual void CheckForHeaderImageUpdates() = 0;
};
