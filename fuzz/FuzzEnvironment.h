/*
 * Builds, once per process, the setting every fuzz target runs in. instance() constructs a
 * function-local static on its first call. That call creates the application object and points the
 * XDG variables into a temporary folder. It then sends the log file to /dev/null and builds the
 * log and the settings that live in that home. Targets call instance() first and borrow log() and
 * settings() by reference.
 */
#pragma once

#include "AppSettings.h"
#include "ApplicationLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// What every fuzz target needs once per process: an application object, a
// private home in a temporary folder, and a log that goes nowhere (a fuzz
// run writes millions of lines).
class FuzzEnvironment
{
public:
    static FuzzEnvironment &instance()
    {
        static FuzzEnvironment environment;
        return environment;
    }

    QString root() const { return m_dir.path(); }
    ApplicationLog &log() { return *m_log; }
    AppSettings &settings() { return *m_settings; }

private:
    FuzzEnvironment()
    {
        // QCoreApplication keeps argc and argv by reference for its whole life, so they are static
        // rather than locals of the constructor.
        static int argc = 1;
        static char name[] = "porvalo-fuzz";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        const QString home = m_dir.path();
        // These are set before the log and settings are built, so anything that resolves these
        // variables afterwards lands under the temporary home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
        QDir().mkpath(home + QStringLiteral("/logs"));
        QDir().mkpath(home + QStringLiteral("/runtime"));
        // The link is placed before the log is built, under a name made of the prefix and date the
        // log is then given, so its writes end in /dev/null.
        QFile::link(QStringLiteral("/dev/null"), home + QStringLiteral("/logs/fuzz_2000-01-01.log"));
        m_log = std::make_unique<ApplicationLog>(QStringLiteral("fuzz"), home + QStringLiteral("/logs/"),
                                                 QDate(2000, 1, 1));
        m_settings = std::make_unique<AppSettings>(*m_log);
        m_settings->RefreshSettings();
    }

    std::unique_ptr<QCoreApplication> m_app;
    // Declared after m_app, so the folder is created before the constructor body reads its path
    // and is removed before the application object goes.
    QTemporaryDir m_dir;
    std::unique_ptr<ApplicationLog> m_log;
    std::unique_ptr<AppSettings> m_settings;
};
