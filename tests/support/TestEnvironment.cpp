/*
 * Builds and tears down a test's private home. The constructor saves three XDG variables, makes
 * data, config, logs and an owner-only runtime folder in a fresh temporary directory, points the
 * variables at them and opens a log there; the destructor puts the saved values back. readFile and
 * writeFile report failures as gtest checks rather than return values, and copyTree copies a
 * folder recursively.
 */
#include "TestEnvironment.h"

#include "ApplicationLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TestEnvironment::TestEnvironment()
    : m_savedData(qgetenv("XDG_DATA_HOME"))
    , m_savedConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_savedRuntime(qgetenv("XDG_RUNTIME_DIR"))
{
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("logs"));
    // Owner-only permissions keep the runtime folder private, as one is expected to be.
    root.mkdir(QStringLiteral("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")).toUtf8());
    // The log opens in logs/, made above; a missing folder would make this constructor throw.
    m_log = std::make_unique<ApplicationLog>(QStringLiteral("TestRun"), path(QStringLiteral("logs")));
}

TestEnvironment::~TestEnvironment()
{
    auto restore = [](const char *name, const QByteArray &value) {
        // A null value, which qgetenv gives for an unset variable, is unset again; any other saved
        // value is put back.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_DATA_HOME", m_savedData);
    restore("XDG_CONFIG_HOME", m_savedConfig);
    restore("XDG_RUNTIME_DIR", m_savedRuntime);
}

QByteArray TestEnvironment::readFile(const QString &path)
{
    QFile file(path);
    // EXPECT rather than ASSERT, since ASSERT only works in functions returning void; on failure
    // the unopened file reads as empty and the test goes on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void TestEnvironment::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this helper only, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

bool TestEnvironment::copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Stops at the first entry that fails; QFile::copy does not overwrite, so copying onto an
        // existing file fails.
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}
