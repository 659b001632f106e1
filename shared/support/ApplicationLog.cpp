/*
 * Writes timestamped lines to one log file per day, mirrors them to an optional display window,
 * and removes old log files. Both constructors build the path from directory, product name and day
 * and open it for appending. The nothrow constructor only opens the file when the directory
 * exists, and otherwise leaves it closed. AddMessage writes and flushes each line, then feeds the
 * display set by LogDisplayList and trims it. DeleteOldLogfiles never removes the file this object
 * has open.
 */
#include "ApplicationLog.h"

#include "AppError.h"
#include "LogDisplay.h"
#include "SystemDateTime.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// Adds a slash only when one is missing, so "logs" and "logs/" give the same path.
QString withTrailingSlash(const QString &directory)
{
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

// When the file system reports no valid birth time, the last modification date is used instead.
QDate creationDate(const QFileInfo &info)
{
    const QDateTime born = info.birthTime();
    return (born.isValid() ? born : info.lastModified()).date();
}

} // namespace

// Members initialize in declaration order: the path is built from m_logDirectory, and m_file is
// built from the path, so directory "logs" and product "App" give "logs/App_YYYY-MM-DD.log".
ApplicationLog::ApplicationLog(const QString &productName, const QString &logDirectory, const QDate &day)
    : m_logDirectory(withTrailingSlash(logDirectory))
    , m_logFilePath(m_logDirectory + productName + QLatin1Char('_') + day.toString(QStringLiteral("yyyy-MM-dd"))
                    + QStringLiteral(".log"))
    , m_file(m_logFilePath)
{
    if (!QFileInfo(m_logDirectory).isDir())
        throw AppError(AppError::PathNotFound, QStringLiteral("ApplicationLog.Class_Initialize"),
                       QStringLiteral("Path not found: %1").arg(m_logDirectory));
    // Append mode keeps the lines of an earlier run on the same day.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw AppError(AppError::PathFileAccessError, QStringLiteral("ApplicationLog.Class_Initialize"),
                       QStringLiteral("Cannot open %1: %2").arg(m_logFilePath, m_file.errorString()));
}

ApplicationLog::ApplicationLog(const QString &productName, const QString &logDirectory, const QDate &day,
                               std::nothrow_t)
    : m_logDirectory(withTrailingSlash(logDirectory))
    , m_logFilePath(m_logDirectory + productName + QLatin1Char('_') + day.toString(QStringLiteral("yyyy-MM-dd"))
                    + QStringLiteral(".log"))
    , m_file(m_logFilePath)
{
    // If the file was never opened, each later write fails and is counted in m_lostLines.
    if (QFileInfo(m_logDirectory).isDir())
        m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

ApplicationLog::~ApplicationLog()
{
    m_display = nullptr;
    m_file.close();
}

void ApplicationLog::AddMessage(const QString &strMessage)
{
    const QString line = SystemDateTime::toText(QDateTime::currentDateTime()) + QStringLiteral(" - ") + strMessage;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // Flushed line by line: the log is most wanted after a crash. A line that
    // cannot be written (a full disk) is lost, and only that: the log is
    // called from socket and timer handlers, and a program must not end, nor
    // an upload stop, because its diary is full.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        ++m_lostLines;
        // Clearing the error lets the next line be tried again.
        m_file.unsetError();
    }

    if (m_display) {
        m_display->appendLine(line);
        // Past the limit, the oldest line is dropped and the new first line is replaced by "....",
        // which shows that earlier lines are gone.
        if (m_display->lineCount() > kMaxDisplayLines) {
            m_display->removeFirstLine();
            m_display->setFirstLine(QStringLiteral("...."));
        }
        m_display->showWindow();
    }
}

void ApplicationLog::AddDebugMessage(const QString &strMessage)
{
    AddMessage(strMessage);
}

void ApplicationLog::LogDisplayList(LogDisplay *objList)
{
    m_display = objList;
}

void ApplicationLog::DeleteOldLogfiles(const QDate &today)
{
    const QDir directory(m_logDirectory);
    if (!directory.exists())
        throw AppError(AppError::PathNotFound, QStringLiteral("ApplicationLog.DeleteOldLogfiles"),
                       QStringLiteral("Path not found: %1").arg(m_logDirectory));
    const QFileInfoList files = directory.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    const QString ownFile = QFileInfo(m_logFilePath).absoluteFilePath();
    for (const QFileInfo &file : files) {
        // The open log of this process is in use and stays, however old.
        if (file.absoluteFilePath() == ownFile)
            continue;
        // daysTo counts calendar days, so with kKeepDays at 14 a file created 15 or more days
        // before today is removed, and a failed removal is ignored.
        if (creationDate(file).daysTo(today) > kKeepDays)
            QFile::remove(file.absoluteFilePath());
    }
}
