#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

class ApplicationLog;

// A private home for one test: XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR point into a fresh temporary folder (restored afterwards),
// and a log of its own is written there.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString path(const QString &relative) const { return root() + QLatin1Char('/') + relative; }
    ApplicationLog &log() { return *m_log; }

    static QByteArray readFile(const QString &path);
    static void writeFile(const QString &path, const QByteArray &content);
    // Copies a folder with everything below it (a private copy of a program
    // with its pictures, say).
    static bool copyTree(const QString &from, const QString &to);

private:
    QTemporaryDir m_dir;
    QByteArray m_savedData, m_savedConfig, m_savedRuntime;
    std::unique_ptr<ApplicationLog> m_log;
};

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
