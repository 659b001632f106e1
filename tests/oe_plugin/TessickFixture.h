#pragma once

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "DrivenOutlookExpress.h"
#include "EventLoop.h"
#include "FileDropList.h"
#include "FilesChooser.h"
#include "MessageBoxService.h"
#include "OEMailProcessor.h"
#include "RecordingProcessStarter.h"
#include "TestEnvironment.h"
#include "frmFiles.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <functional>

#include <gtest/gtest.h>

// Message boxes answered at once and remembered; a test may act while one is
// up, as a user could (or as Outlook Express could die meanwhile).
class WatchedMessageBoxes : public MessageBoxService
{
public:
    QStringList texts;
    std::function<void(const QString &)> whileShown;

    Answer show(const QString &text, Buttons buttons, Icon, const QString & = QString()) override
    {
        texts.append(text);
        if (whileShown)
            whileShown(text);
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

// Tessick's form in this process, in a private program folder that holds the
// real liboehook.so and the button picture, against the simulated Outlook
// Express in a process of its own. The chooser is the real one; its file
// dialog answers with the files a test names.
class TessickFixture : public ::testing::Test
{
protected:
    TessickFixture()
        : settings(env.log())
        , chooser(settings, boxes)
    {
        program = env.path("program");
        QDir().mkpath(program + "/recources");
        QFile::copy(QStringLiteral(PORVALO_OEHOOK_LIBRARY), program + "/liboehook.so");
        QFile::copy(QCoreApplication::applicationDirPath() + "/recources/button01.bmp",
                    program + "/recources/button01.bmp");
        form = std::make_unique<frmMain>(settings, env.log(), boxes, chooser, program);
        form->setProcessStarter(&starter);
        frmFiles::setFileDialog([this](QWidget *, const QString &, const QString &, const QString &) {
            return nextFiles;
        });
    }

    ~TessickFixture() override
    {
        if (frmFiles *open = frmFiles::Current())
            delete open;
        frmFiles::setFileDialog({});
        form.reset();
        host.kill();
    }

    // Tessick running, Outlook Express started, the button in its windows.
    void attach()
    {
        if (!loaded) {
            ASSERT_EQ(form->Form_Load(), frmMain::Start::Running);
            loaded = true;
        }
        ASSERT_TRUE(host.start()) << host.errorOutput().toStdString();
        ASSERT_TRUE(host.waitForButton(frmMain::kButtonCaption));
        ASSERT_TRUE(runUntil([this] { return form->Label1() == frmMain::kLoaded; }));
    }

    qint32 openWindow()
    {
        const qint32 window = host.newMessage();
        EXPECT_TRUE(runUntil([&] { return processorOf(window) != nullptr; })) << "window " << window;
        return window;
    }

    std::shared_ptr<OEMailProcessor> processorOf(qint32 window) const
    {
        for (const auto &processor : form->processors()) {
            if (processor && processor->getMessageWindowId() == window)
                return processor;
        }
        return nullptr;
    }

    // The Porvalo button clicked in `window`; true when the chooser came up for that window's processor.
    bool chooserOpensFor(qint32 window)
    {
        const auto expected = processorOf(window);
        if (!host.click(window))
            return false;
        return runUntil([&] {
            frmFiles *open = frmFiles::Current();
            return open && open->isVisible() && expected && open->processor() == expected;
        });
    }

    // Clicks the button in `window` and adds `files` through the chooser's Add files.
    void chooseFiles(qint32 window, const QStringList &files)
    {
        ASSERT_TRUE(chooserOpensFor(window));
        nextFiles = files;
        frmFiles::Current()->cmdAdd->click();
        frmFiles::Current()->cmdOk->click();
        ASSERT_TRUE(runUntil([] { return frmFiles::Current() == nullptr || !frmFiles::Current()->isVisible(); }));
    }

    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = env.path("files/" + name);
        TestEnvironment::writeFile(path, content);
        return path;
    }

    QString tessickLog() { return QString::fromUtf8(TestEnvironment::readFile(env.log().logFilePath())); }

    TestEnvironment env;
    AppSettings settings;
    WatchedMessageBoxes boxes;
    FilesChooser chooser;
    RecordingProcessStarter starter;
    DrivenOutlookExpress host;
    QString program;
    std::unique_ptr<frmMain> form;
    QStringList nextFiles;
    bool loaded = false;
};
