#pragma once

#include <QSet>
#include <QString>

// Which names in one directory changed since they were last asked for: the
// system's change notifications for the queue directory, so that a reader can
// keep what it read and look again only at what changed.
//
// No Qt event loop is needed: changes are collected when asked for. A program
// that wants to hear of changes as they happen watches descriptor() with a
// QSocketNotifier of its own and calls collect() when it becomes readable.
class DirectoryWatch
{
public:
    struct Changes {
        // Names may have been lost (too many at once, the directory replaced,
        // no watch): the whole directory has to be looked at again.
        bool everything = false;
        QSet<QString> names;
    };

    // Past this many names waiting, the names are dropped and everything counts
    // as changed: a flood of files costs a bounded amount of memory.
    static constexpr int kMaxPendingNames = 4096;

    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch &) = delete;
    DirectoryWatch &operator=(const DirectoryWatch &) = delete;

    // Watches `directory` from now on instead of any earlier one. False, and
    // nothing watched, where notifications are not to be had or not to be
    // trusted (no inotify, its limits reached, a network file system whose
    // other clients' changes are never reported).
    bool watch(const QString &directory);
    void stop();
    // False as well once the directory went away or was replaced.
    bool isWatching() const { return m_watch >= 0; }
    // Readable while changes wait; -1 when the system gives no notifications.
    // Opened on first use: a program that only writes to the directory never
    // holds one of the system's limited notification instances.
    int descriptor();

    // Takes in what the system has queued, without waiting.
    void collect();
    // Everything since the last call; `everything` when not watching.
    Changes takeChanges();

    // Tests and benchmarks take watching away to see the fallback.
    void setAllowed(bool allowed);

private:
    void noteName(const QString &name);
    bool open();

    int m_fd = -1;
    bool m_opened = false;
    int m_watch = -1;
    bool m_allowed = true;
    Changes m_pending;
};
