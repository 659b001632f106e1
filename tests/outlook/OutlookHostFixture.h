/*
 * Sets up a private program directory inside the test environment, copies the add-in library, the
 * mail item library, two face bitmaps and the resource tree into it, and registers both libraries
 * through the external registration command. Each test then starts a simulated host whose add-in
 * manager connects every add-in found in the registry. Tests compose message windows, find the
 * add-in's button by its tag, and drive the attachment chooser with a synthetic drag and drop.
 * They check results in the add-in's log files and in the mail queue directory. `startHost` must
 * run before `compose`, `addinConnected` or `chooseFiles`, because these dereference `app` and
 * `addins`.
 */
#pragma once

#include "AddinManager.h"
#include "AppSettings.h"
#include "ComFactory.h"
#include "EmailQueue.h"
#include "EventLoop.h"
#include "HostApplication.h"
#include "HostCommandBar.h"
#include "HostCommandBarButton.h"
#include "HostCommandBars.h"
#include "HostMessageWindow.h"
#include "HostMessageWindowList.h"
#include "HostMailItem.h"
#include "MailStore.h"
#include "RegistryFile.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

// The simulated Outlook's model in the test process with the real add-in:
// a private copy of libOlvandin.so (its log and faces are the test's own)
// and of the safe mail item library, registered with the regsvr command in
// the test's own registry, and loaded by the host through that registration.
class OutlookHostFixture : public ::testing::Test
{
protected:
    static constexpr const char *kAddinProgId = "Olvandin.Connect";

    void SetUp() override
    {
        program = env.path(QStringLiteral("program"));
        // `mkpath` creates `program` and its `temp/logs` folder in one call; `addinLog` later
        // reads every file in that folder.
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/temp/logs")));
        // The built library's own directory is where the face bitmaps (under `temp`) and the
        // `recources` tree are taken from.
        const QFileInfo addin(QStringLiteral(PORVALO_OLVANDIN_LIBRARY));
        addinPath = program + QStringLiteral("/libOlvandin.so");
        safeMailPath = program + QStringLiteral("/libSafeMailLib.so");
        // `QFile::copy` refuses to overwrite an existing file, so these asserts hold only because
        // each test gets a fresh environment directory.
        ASSERT_TRUE(QFile::copy(addin.filePath(), addinPath));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PORVALO_SAFEMAIL_LIBRARY), safeMailPath));
        for (const char *face : {"add_file_icon.bmp", "add_file_icon_XP.bmp"})
            ASSERT_TRUE(QFile::copy(addin.absolutePath() + QStringLiteral("/temp/") + QLatin1String(face),
                                    program + QStringLiteral("/temp/") + QLatin1String(face)));
        TestEnvironment::copyTree(addin.absolutePath() + QStringLiteral("/recources"), program + QStringLiteral("/recources"));
        // Set before `regsvr` starts, so the child process inherits it; `TearDown` removes it
        // again.
        qputenv("PORVALO_UNATTENDED", "1");
        // Both libraries are registered in one run, with the mail item library first; a timeout
        // (-1) or any nonzero exit code fails the setup.
        ASSERT_EQ(regsvr({safeMailPath, addinPath}), 0);
        settings.RefreshSettings();
    }

    void TearDown() override
    {
        // A no-op when no host was started, since `stopHost` returns early while `addins` is null.
        stopHost();
        qunsetenv("PORVALO_UNATTENDED");
    }

    // Runs the registration command; its exit code.
    static int regsvr(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(PORVALO_REGSVR_BINARY), arguments);
        // After 30 seconds without finishing, -1 is returned, which cannot match the 0 that
        // `SetUp` asserts.
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitCode();
    }

    void startHost(const QString &version = QStringLiteral("16.0"))
    {
        // For "16.0" the first dot-separated section is "16", so `major` is 16; the store and the
        // add-in manager both receive it.
        const int major = version.section(QLatin1Char('.'), 0, 0).toInt();
        store = std::make_unique<MailStore>(env.path(QStringLiteral("sent")), major);
        app = std::make_shared<HostApplication>(version, *store);
        registry = std::make_unique<RegistryFile>();
        addins = std::make_unique<AddinManager>(*registry, major);
        addins->connectAll(app);
    }

    void stopHost()
    {
        if (!addins)
            return;
        // The explorer is closed while the add-ins are still connected, and only then are they
        // disconnected.
        app->closeExplorer();
        addins->disconnectAll();
        // Resetting `addins` makes a second `stopHost` (the one from `TearDown` after a test
        // already stopped the host) return at once.
        addins.reset();
    }

    bool addinConnected() const
    {
        for (const auto &addin : addins->connected()) {
            if (addin.progId == QLatin1String(kAddinProgId))
                return true;
        }
        return false;
    }

    // A new message window with the given content, shown and activated.
    std::shared_ptr<HostMessageWindow> compose(const QString &to, const QString &subject)
    {
        auto item = app->newMailItem();
        item->setTo(to);
        item->setSubject(subject);
        return app->display(item);
    }

    static std::shared_ptr<HostMailItem> mailOf(const std::shared_ptr<HostMessageWindow> &inspector)
    {
        return HostMailItem::from(inspector->item());
    }

    // The Porvalo button of the window, or null.
    static std::shared_ptr<HostCommandBarButton> porvaloButton(const std::shared_ptr<HostMessageWindow> &inspector)
    {
        // Every button of every bar is searched; the first one with the matching tag is returned.
        for (const auto &bar : inspector->bars()->bars()) {
            for (const auto &button : bar->buttons()) {
                if (button->Tag() == QLatin1String("PorvaloAttachmentsControl"))
                    return button;
            }
        }
        return nullptr;
    }

    // The add-in's attachment chooser when it is shown.
    static QWidget *chooser()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // A chooser that exists but is hidden counts as closed, which is what the wait at the
            // end of `chooseFilesInOpenChooser` relies on.
            if (widget->windowTitle() == QLatin1String("Porvalo attachments") && widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // Picks files for the window as a user does: the Porvalo button, the
    // files dropped onto the chooser's list, OK; then the window is active again.
    void chooseFiles(const std::shared_ptr<HostMessageWindow> &window, const QStringList &paths)
    {
        auto button = porvaloButton(window);
        ASSERT_NE(button, nullptr) << addinLog().toStdString();
        // The window is made active before the click and again afterwards, because the chooser was
        // shown in between.
        app->activate(window);
        button->click();
        ASSERT_NE(chooser(), nullptr) << addinLog().toStdString();
        chooseFilesInOpenChooser(paths);
        app->activate(window);
    }

    // Drops the files onto the open chooser's list and confirms with OK.
    void chooseFilesInOpenChooser(const QStringList &paths)
    {
        QWidget *files = chooser();
        ASSERT_NE(files, nullptr);
        auto *list = files->findChild<QTreeWidget *>();
        ASSERT_NE(list, nullptr);
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        // Drag and drop events go to the list's viewport, the widget that receives them in Qt item
        // views.
        QWidget *target = list->viewport();
        // For a 200 by 100 viewport the drop point is (100, 50).
        const QPointF at(target->width() / 2, target->height() / 2);
        // A drag-enter is sent before the drop, because Qt widgets accept a drop only after
        // accepting the drag-enter.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        auto *ok = files->findChild<QPushButton *>(QStringLiteral("cmdOk"));
        ASSERT_NE(ok, nullptr);
        ok->click();
        // The OK click must close the chooser within 5 seconds.
        ASSERT_TRUE(runUntil([] { return chooser() == nullptr; }, 5000));
    }

    QString addinLog() const
    {
        QString all;
        // Concatenates every log file in the order `entryInfoList` returns them, so a failure
        // message shows all of them together.
        for (const QFileInfo &file : QDir(program + QStringLiteral("/temp/logs")).entryInfoList(QDir::Files))
            all += QString::fromUtf8(TestEnvironment::readFile(file.filePath()));
        return all;
    }

    QStringList queueFiles() const
    {
        return QDir(settings.getMailQueueDirectory()).entryList(QDir::Files);
    }

    QString makeFile(const QString &name, qint64 size)
    {
        const QString path = env.path(QStringLiteral("files/") + name);
        // Writes `size` bytes of 'x'; a size of zero gives an empty file.
        TestEnvironment::writeFile(path, QByteArray(size, 'x'));
        return path;
    }

    TestEnvironment env;
    AppSettings settings{env.log()};
    QString program, addinPath, safeMailPath;
    std::unique_ptr<MailStore> store;
    std::shared_ptr<HostApplication> app;
    std::unique_ptr<RegistryFile> registry;
    std::unique_ptr<AddinManager> addins;
};
