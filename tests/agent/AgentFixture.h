#pragma once

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "RecordingProcessStarter.h"
#include "RecordingWindows.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedSocket.h"
#include "ServerCommunicator.h"
#include "TestEnvironment.h"
#include "frmMain.h"

#include <gtest/gtest.h>

// The agent's main form in a private home with a stored account, a queue
// whose agent starts are recorded, a scripted connection and recorded windows.
class AgentFixture : public ::testing::Test
{
public:
    AgentFixture()
        : settings(env.log())
        , queue((storeAccount(), settings), env.log())
        , communicator(settings, env.log(), boxes)
        , form(settings, env.log(), queue, communicator, boxes, windows, &socket)
    {
        queue.setProcessStarter(starter);
    }

    void storeAccount()
    {
        settings.RefreshSettings();
        settings.setUsername(QStringLiteral("ann@mail.test"));
        settings.setPassword(QStringLiteral("secret"));
        settings.SaveSettings();
    }

    QString queueFile(const QString &id) const { return settings.getMailQueueDirectory() + id + ".txt"; }

    TestEnvironment env;
    AppSettings settings;
    EmailQueue queue;
    ScriptedMessageBoxes boxes;
    ServerCommunicator communicator;
    RecordingWindows windows;
    ScriptedSocket socket;
    RecordingProcessStarter starter;
    frmMain form;
};
