#pragma once

#include "Email.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppSettings;
class ApplicationLog;
class ProcessStarter;
class QueueDirectory;

// The queue of outgoing e-mails on disk, shared by every program of the client:
// one text file per e-mail in the queue directory, no index and no lock. The
// directory's content is the queue; a file appears whole or not at all.
//
// What was read is kept and only files that changed are read again, so the
// agent, its progress window and the outbox can ask a queue of thousands of
// e-mails as often as they like. Writing a file and waking the agent are
// separate steps: the front ends call StartEmailTransfers after AddEmail, and
// the agent's own progress saves wake nobody.
class EmailQueue
{
public:
    static constexpr const char *kAgentTitle = "Kestrun";

    EmailQueue(AppSettings &settings, ApplicationLog &log);
    ~EmailQueue();
    EmailQueue(const EmailQueue &) = delete;
    EmailQueue &operator=(const EmailQueue &) = delete;

    // The directory must end in "/", since file names are appended directly.
    // Until one is set, the queue follows the settings' queue directory.
    void setQueuePath(const QString &directoryPath) { m_queueDirectory = directoryPath; }
    // Raises AppError while no directory is known (settings not refreshed yet).
    QString queuePath() const;
    // Tests replace the real process start with one they can watch.
    void setProcessStarter(ProcessStarter &starter) { m_starter = &starter; }
    // What StartEmailTransfers does; the agent itself sets one that does
    // nothing, since it watches the queue directory anyway.
    void setWaker(std::function<void()> waker) { m_waker = std::move(waker); }

    // The queue as it is now. Damaged files are logged (once, until they
    // change) and left out, so the list may hold fewer e-mails than
    // getNumberOfEmails counts; an empty list is one null slot. The e-mails
    // are shared with the next caller: read them, and take readAgain() for
    // one to change.
    QList<EmailPtr> getEmails();
    // The e-mail's queue file read afresh, attachments looked at as they are
    // now; null when the file is gone. Raises AppError for a damaged file.
    EmailPtr readAgain(const Email &objEmail);
    // Writes the e-mail's queue file in one step. Nobody is woken: that is
    // StartEmailTransfers, the caller's next step.
    bool AddEmail(Email &objEmail);
    void RemoveEmail(const Email &objEmail);
    void RemoveEmailWithID(const QString &strEmailID);
    void RemoveAllEmails();
    // Wakes the agent: starts "Kestrun -o" beside the calling program unless
    // the agent answers (or whatever setWaker put in its place).
    void StartEmailTransfers();
    // Every file of the queue directory counts, whatever its name.
    int getNumberOfEmails();
    // Total bytes of the files of the queued e-mails.
    qint64 Size();
    // The e-mail queued last; raises AppError when no e-mail can be read.
    EmailPtr MostRecentEmail();

    // Names of the files the last read could not understand.
    QStringList damagedFiles() const;

    // Readable while the queue directory changed since the last read; -1
    // where the system gives no notifications. The agent watches it to send
    // an e-mail as soon as it is queued; collectChanges() when it is readable.
    int changeDescriptor();
    void collectChanges();
    // True once a read began watching the queue directory.
    bool isWatched() const;
    // Tests and benchmarks: a queue that is never watched, as on a file
    // system without notifications.
    void setDirectoryWatch(bool allowed);
    // Queue files read so far by this queue, for the benchmarks.
    qint64 filesRead() const;

    // The reader of one queue file's content, read from `path`; raises
    // AppError for anything it cannot take.
    EmailPtr readQueueContent(QByteArray content, const QString &path) const;

private:
    // The readable e-mails, brought up to date; empty when there are none.
    QList<EmailPtr> readQueue();
    // True for a path inside the queue directory.
    bool isQueueFile(const QString &path) const;
    EmailPtr readQueueFile(const QString &path) const;
    QString stagingDirectory() const;
    void wakeAgent();

    AppSettings &m_settings;
    ApplicationLog &m_log;
    ProcessStarter *m_starter;
    std::function<void()> m_waker;
    QString m_queueDirectory;
    std::unique_ptr<QueueDirectory> m_directory;
};
