#pragma once

#include "Email.h"

#include <QList>
#include <QString>
#include <QStringList>

class AppSettings;
class ApplicationLog;
class ProcessStarter;

// The queue of outgoing e-mails on disk, shared by every program of the client:
// one text file per e-mail in the queue directory, no index and no lock. The
// directory's content is the queue; a file appears whole or not at all.
class EmailQueue
{
public:
    static constexpr const char *kAgentTitle = "Kestrun";

    EmailQueue(AppSettings &settings, ApplicationLog &log);

    // The directory must end in "/", since file names are appended directly.
    // Until one is set, the queue follows the settings' queue directory.
    void setQueuePath(const QString &directoryPath) { m_queueDirectory = directoryPath; }
    // Raises AppError while no directory is known (settings not refreshed yet).
    QString queuePath() const;
    // Tests replace the real process start with one they can watch.
    void setProcessStarter(ProcessStarter &starter) { m_starter = &starter; }

    // Re-reads the queue. Damaged files are logged and left out, so the list
    // may hold fewer e-mails than getNumberOfEmails counts; an empty list is
    // one null slot.
    QList<EmailPtr> getEmails();
    // Writes the e-mail's queue file in one step and makes sure the agent runs.
    bool AddEmail(Email &objEmail);
    void RemoveEmail(const Email &objEmail);
    void RemoveEmailWithID(const QString &strEmailID);
    void RemoveAllEmails();
    // Starts "Kestrun -o" beside the calling program unless the agent answers.
    void StartEmailTransfers();
    // Every file of the queue directory counts, whatever its name.
    int getNumberOfEmails() const;
    // Total bytes of the files of the queued e-mails.
    qint64 Size();
    // The e-mail queued last; raises AppError when no e-mail can be read.
    EmailPtr MostRecentEmail();

    // Names of the files the last read could not understand.
    QStringList damagedFiles() const { return m_damagedFiles; }

    // The reader of one queue file's content, read from `path`; raises
    // AppError for anything it cannot take.
    EmailPtr readQueueContent(QByteArray content, const QString &path) const;

private:
    void readQueue();
    EmailPtr readQueueFile(const QString &path) const;
    QStringList queueFileNames() const;
    QString stagingDirectory() const;

    AppSettings &m_settings;
    ApplicationLog &m_log;
    ProcessStarter *m_starter;
    QString m_queueDirectory;
    QList<EmailPtr> m_loaded;
    QStringList m_damagedFiles;
};
