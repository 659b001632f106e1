#include "QueueDirectory.h"

#include "AppError.h"
#include "ApplicationLog.h"
#include "RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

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
    m_emails.clear();
    m_emailNames.clear();
    m_listed = false;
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
        if (std::optional<Entry> entry = readEntry(name, stamp))
            seen.emplace_hint(seen.end(), name, std::move(*entry));
    }
    m_entries.swap(seen);
    m_emails.clear();
    m_emailNames.clear();
    for (const auto &[name, entry] : m_entries) {
        if (entry.email) {
            m_emails.append(entry.email);
            m_emailNames.append(name);
        }
    }
    m_listed = true;
}

void QueueDirectory::lookAgainAt(const QString &name)
{
    Stamp stamp;
    std::optional<Entry> entry;
    if (listed(m_directory + name, stamp))
        entry = readEntry(name, stamp);
    setListedEmail(name, entry ? entry->email : EmailPtr());
    if (entry)
        m_entries[name] = std::move(*entry);
    else
        m_entries.erase(name);
}

// Keeps the list of readable e-mails in step with one changed file, without
// going over the whole queue: a change costs the same however long it is.
void QueueDirectory::setListedEmail(const QString &name, const EmailPtr &email)
{
    const auto at = std::lower_bound(m_emailNames.cbegin(), m_emailNames.cend(), name);
    const qsizetype index = at - m_emailNames.cbegin();
    const bool listedBefore = at != m_emailNames.cend() && *at == name;
    if (email && listedBefore) {
        m_emails[index] = email;
    } else if (email) {
        m_emailNames.insert(index, name);
        m_emails.insert(index, email);
    } else if (listedBefore) {
        m_emailNames.removeAt(index);
        m_emails.removeAt(index);
    }
}

EmailPtr QueueDirectory::readEmail(const QString &path, const Stamp &stamp)
{
    ++m_filesRead;
    EmailPtr email = m_reader(path);
    if (stamp.exists)
        email->setQueuedAt(QDateTime::fromMSecsSinceEpoch(stamp.modifiedNs / 1000000));
    return email;
}

std::optional<QueueDirectory::Entry> QueueDirectory::readEntry(const QString &name, const Stamp &stamp)
{
    const QString path = m_directory + name;
    // Taken before the read: a change during the read then differs from it.
    const qint64 readAt = nowNs();
    Entry entry;
    entry.stamp = stamp;
    entry.settled = stamp.exists && stamp.changedNs < readAt - kSettleSeconds * kNsPerSecond
                    && stamp.modifiedNs < readAt - kSettleSeconds * kNsPerSecond;
    try {
        entry.email = readEmail(path, stamp);
    } catch (const AppError &error) {
        if (!RegularFile::existsAtAll(path))
            return std::nullopt; // taken away meanwhile by the agent or the user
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

QStringList QueueDirectory::damagedFiles() const
{
    QStringList names;
    for (const auto &[name, entry] : m_entries) {
        if (!entry.email)
            names.append(name);
    }
    return names;
}

EmailPtr QueueDirectory::readFresh(const QString &name)
{
    const QString path = m_directory + name;
    return readEmail(path, stampOf(path));
}
