#pragma once

#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "EmailQueue.h"
#include "RecordingProcessStarter.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// A refreshed AppSettings in a private application directory, and a queue
// whose agent starts are recorded instead of carried out.
class MailFixture : public ::testing::Test
{
protected:
    MailFixture()
        : settings(env.log())
        , queue((settings.RefreshSettings(), settings), env.log())
    {
        queue.setProcessStarter(starter);
        QDir().mkpath(env.path(QStringLiteral("files")));
    }

    QString queueDir() const { return settings.getMailQueueDirectory(); }

    // A file of `size` bytes under the test's files folder.
    QString makeFile(const QString &name, const QByteArray &content)
    {
        const QString path = env.path(QStringLiteral("files/") + name);
        TestEnvironment::writeFile(path, content);
        return path;
    }

    EmailPtr newEmail(const QString &id)
    {
        auto email = std::make_shared<Email>(settings);
        email->set_ID(id);
        return email;
    }

    TestEnvironment env;
    AppSettings settings;
    EmailQueue queue;
    RecordingProcessStarter starter;
};
