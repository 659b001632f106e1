#pragma once

#include "AgentWindows.h"

// The agent's windows, none of them shown: the benchmarks time the agent's
// work, not a desktop's.
class NoWindows : public AgentWindows
{
public:
    void showOutbox() override {}
    void showCompose() override {}
    void createCompose() override {}
    void createComposeWithFiles(const QStringList &) override {}
    void showSettings() override {}
    bool settingsVisible() const override { return false; }
    void showAbout() override {}
    void showDataLimit() override {}
    void showProgress() override {}
    bool progressVisible() const override { return false; }
    void hideProgress() override {}
    bool CheckForUpdates() override { return false; }
    void CheckForHeaderImageUpdates() override {}
};
