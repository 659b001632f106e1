#pragma once

#include <QDate>
#include <QFile>
#include <QString>

#include <new>

class LogDisplay;

// One plain-text log per program and day under temp/logs/ beside the program
// file. The file stays open for the object's life; a process that runs past
// midnight keeps writing into the file of the day it started.
class ApplicationLog
{
public:
    static constexpr int kMaxDisplayLines = 250;
    static constexpr int kKeepDays = 14;

    // Opens (creating when missing) logDirectory + productName + "_YYYY-MM-DD.log".
    // Raises AppError when the directory is missing or the file cannot be opened.
    ApplicationLog(const QString &productName, const QString &logDirectory, const QDate &day = QDate::currentDate());
    // The same, but a log that cannot be opened is no error: its lines are lost.
    ApplicationLog(const QString &productName, const QString &logDirectory, const QDate &day, std::nothrow_t);
    ~ApplicationLog();

    ApplicationLog(const ApplicationLog &) = delete;
    ApplicationLog &operator=(const ApplicationLog &) = delete;

    // Never raises: a line that cannot be written is counted in lostLines().
    void AddMessage(const QString &strMessage);
    void AddDebugMessage(const QString &strMessage);
    void LogDisplayList(LogDisplay *objList);
    // Deletes every file of the log directory created more than kKeepDays
    // calendar days before `today`; single failures are ignored.
    void DeleteOldLogfiles(const QDate &today = QDate::currentDate());

    const QString &logDirectory() const { return m_logDirectory; }
    const QString &logFilePath() const { return m_logFilePath; }
    qint64 lostLines() const { return m_lostLines; }

private:
    QString m_logDirectory;
    QString m_logFilePath;
    QFile m_file;
    LogDisplay *m_display = nullptr;
    qint64 m_lostLines = 0;
};
