/*
 * A test double for AgentWindows. Each window request appends a fixed name to `shown` instead of
 * opening anything, so tests can check what was asked for and how often. settingsVisible turns
 * true once settings were requested, progressVisible is always false, and CheckForUpdates returns
 * `updateOffered` as the test sets it.
 */
#pragma once

#include "AgentWindows.h"

#include <QStringList>

// Remembers which windows the agent asked for.
class RecordingWindows : public AgentWindows
{
public:
    QStringList shown;
    bool updateOffered = false;

    void showOutbox() override { shown << "outbox"; }
    void showCompose() override { shown << "compose"; }
    void createCompose() override { shown << "new compose"; }
    void createComposeWithFiles(const QStringList &paths) override
    {
        shown << "new compose with files";
        // Only the paths of the latest createComposeWithFiles call are kept.
        handedFiles = paths;
    }
    QStringList handedFiles;
    void showSettings() override { shown << "settings"; }
    bool settingsVisible() const override { return shown.contains("settings"); }
    void showAbout() override { shown << "about"; }
    void showDataLimit() override { shown << "data limit"; }
    void showProgress() override { shown << "progress"; }
    bool progressVisible() const override { return false; }
    void hideProgress() override { shown << "progress hidden"; }
    bool CheckForUpdates() override { return updateOffered; }
    void CheckForHeaderImageUpdates() override {}
};
