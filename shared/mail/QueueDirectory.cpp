#include "QueueDirectory.h"

#include "AppError.h"
#include "ApplicationLog.h"
#include "RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

constexpr qint64 kNsPerSecond = 1000000000LL;

qint64 nanoseconds(const timespec &time)
{
    return static_cast<qint64>(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

qint64 nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

} // namespace

bool QueueDirectory::Stamp::operator==(const Stamp &other) const
{
    return exists == other.exists && size == other.size && modifiedNs == other.modifiedNs
           && changedNs == other.changedNs && inode == other.inode && device == other.device
           && mode == other.mode;
}

QueueDirectory::QueueDirectory(Reader reader, ApplicationLog &log)
    : m_reader(std::move(reader))
    , m_log(log)
{
}

void QueueDirectory::setDirectory(const QString &directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    m_watch.stop();
    m_entries.clear();
    m_listed = false;
    m_emailsCurrent = false;
}

QueueDirectory::Stamp QueueDirectory::stampOf(const QString &path)
{
    Stamp stamp;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = info.st_size;
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.changedNs = nanoseconds(info.st_ctim);
    stamp.inode = info.st_ino;
    stamp.device = info.st_dev;
    stamp.mode = info.st_mode;
    return stamp;
}

// Whether `path` is one of the queue's files the way the directory listing
// counts them: anything but a directory or a link to one.
bool QueueDirectory::listed(const QString &path, Stamp &stamp)
{
    stamp = stampOf(path);
    if (!stamp.exists || S_ISDIR(stamp.mode))
        return false;
    struct stat target {};
    if (S_ISLNK(stamp.mode) && ::stat(QFile::encodeName(path).constData(), &target) == 0 && S_ISDIR(target.st_mode))
        return false;
    return true;
}

void QueueDirectory::startLook()
{
    m_damagedThisLook = 0;
}

void QueueDirectory::endLook()
{
    if (m_damagedThisLook > kDamagedLoggedPerLook)
        m_log.AddMessage(QStringLiteral("EmailQueue: %1 more damaged queue files left in place")
                             .arg(m_damagedThisLook - kDamagedLoggedPerLook));
}

void QueueDirectory::refresh()
{
    if (m_directory.isEmpty())
        throw AppError(AppError::PathNotFound, QStringLiteral("EmailQueue.ReadQueue"),
                       QStringLiteral("The queue directory is not known yet"));
    // Watching begins before the directory is read, so that nothing changed
    // during the read goes unnoticed.
    if (!m_watch.isWatching())
        m_watch.watch(m_directory);
    const DirectoryWatch::Changes changes = m_watch.takeChanges();
    startLook();
    if (changes.everything || !m_listed) {
        fullScan();
    } else {
        for (const QString &name : changes.names)
            lookAgainAt(name);
    }
    endLook();
}

void QueueDirectory::fullScan()
{
    m_listed = false;
    m_emailsCurrent = false;
    QDir directory(m_directory);
    if (!directory.exists())
        throw AppError(AppError::PathNotFound, QStringLiteral("EmailQueue.ReadQueue"),
                       QStringLiteral("Path not found: %1").arg(m_directory));
    const QStringList names = directory.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    std::map<QString, Entry> seen;
    for (const QString &name : names) {
        const QString path = m_directory + name;
        const Stamp stamp = stampOf(path);
        if (!stamp.exists)
            continue; // gone since the listing
        const auto known = m_entries.find(name);
        if (known != m_entries.end() && known->second.settled && known->second.stamp == stamp) {
            seen.emplace_hint(seen.end(), name, std::move(known->second));
            continue;
        }
        Entry entry = readEntry(name, stamp);
        if (entry.email || !entry.damage.isEmpty())
            seen.emplace_hint(seen.end(), name, std::move(entry));
    }
    m_entries.swap(seen);
    m_listed = true;
}

void QueueDirectory::lookAgainAt(const QString &name)
{
    m_emailsCurrent = false;
    const QString path = m_directory + name;
    Stamp stamp;
    if (!listed(path, stamp)) {
        m_entries.erase(name);
        return;
    }
    Entry entry = readEntry(name, stamp);
    if (entry.email || !entry.damage.isEmpty())
        m_entries[name] = std::move(entry);
    else
        m_entries.erase(name);
}

QueueDirectory::Entry QueueDirectory::readEntry(const QString &name, const Stamp &stamp)
{
    const QString path = m_directory + name;
    // Taken before the read: a change during the read then differs from it.
    const qint64 readAt = nowNs();
    Entry entry;
    entry.stamp = stamp;
    entry.settled = stamp.exists && stamp.changedNs < readAt - kSettleSeconds * kNsPerSecond
                    && stamp.modifiedNs < readAt - kSettleSeconds * kNsPerSecond;
    ++m_filesRead;
    try {
        entry.email = m_reader(path);
        entry.email->setQueuedAt(QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000));
    } catch (const AppError &error) {
        if (!RegularFile::existsAtAll(path))
            return Entry(); // taken away meanwhile by the agent or the user
        // One bad file must not stop the whole queue: it stays where it is
        // for a person to look at, and the others are still sent. It is read
        // (and logged) again only when it changes.
        entry.damage = error.description();
        if (++m_damagedThisLook <= kDamagedLoggedPerLook)
            m_log.AddMessage(QStringLiteral("EmailQueue: damaged queue file %1 left in place: %2")
                                 .arg(path, entry.damage));
    }
    return entry;
}

QList<EmailPtr> QueueDirectory::emails()
{
    if (!m_emailsCurrent) {
        m_emails.clear();
        m_emails.reserve(static_cast<qsizetype>(m_entries.size()));
        for (const auto &[name, entry] : m_entries) {
            if (entry.email)
                m_emails.append(entry.email);
        }
        m_emailsCurrent = true;
    }
    return m_emails;
}

QStringList QueueDirectory::damagedFiles() const
{
    QStringList names;
    for (const auto &[name, entry] : m_entries) {
        if (!entry.email)
            names.append(name);
    }
    return names;
}

QDateTime QueueDirectory::queuedAt(const QString &name) const
{
    const auto known = m_entries.find(name);
    if (known == m_entries.end())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(known->second.stamp.modifiedNs / 1000000);
}

EmailPtr QueueDirectory::readFresh(const QString &name)
{
    const QString path = m_directory + name;
    const Stamp stamp = stampOf(path);
    ++m_filesRead;
    EmailPtr email = m_reader(path);
    if (stamp.exists)
        email->setQueuedAt(QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000));
    return email;
}
