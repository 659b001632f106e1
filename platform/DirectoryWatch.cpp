/*
 * Wraps one inotify instance that watches at most one directory at a time and turns its events
 * into a set of changed names. The descriptor is opened on first use; watch() replaces any earlier
 * watch, drains stale events and starts with everything marked changed so the first reader
 * rescans. collect() reads all queued events without blocking into m_pending, and takeChanges()
 * hands them over and starts afresh. Wherever names may have been lost (queue overflow, too many
 * names, directory deleted or moved, no watch) the result falls back to everything.
 */
#include "DirectoryWatch.h"

#include <QFile>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems on which a change made by another machine is never reported to
// this one: a watch there would say "nothing changed" when something did.
bool changesGoUnreported(const QByteArray &directory)
{
    struct statfs info {};
    // A directory that cannot be inspected counts as unreported too, so watch() refuses it rather
    // than trust silence.
    if (::statfs(directory.constData(), &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x6B414653UL: // AFS
        return true;
    default:
        return false;
    }
}

constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
                             | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

DirectoryWatch::DirectoryWatch() = default;

bool DirectoryWatch::open()
{
    if (!m_opened) {
        // Set before the call, so a failed inotify_init1 is not retried: every later open()
        // reports the same failure.
        m_opened = true;
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return m_fd >= 0;
}

int DirectoryWatch::descriptor()
{
    open();
    return m_fd;
}

DirectoryWatch::~DirectoryWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DirectoryWatch::setAllowed(bool allowed)
{
    m_allowed = allowed;
    if (!allowed)
        stop();
}

bool DirectoryWatch::watch(const QString &directory)
{
    // Stopping first means a refused watch leaves nothing watched.
    stop();
    if (!m_allowed || !open())
        return false;
    const QByteArray path = QFile::encodeName(directory);
    if (changesGoUnreported(path))
        return false;
    // Whatever waits belongs to the directory watched before.
    collect();
    // A failure here (limits reached, or not a directory under IN_ONLYDIR) leaves m_watch
    // negative, so takeChanges() keeps answering everything.
    m_watch = ::inotify_add_watch(m_fd, path.constData(), kEvents);
    m_pending = Changes();
    m_pending.everything = true;
    return m_watch >= 0;
}

void DirectoryWatch::stop()
{
    if (m_watch >= 0 && m_fd >= 0)
        ::inotify_rm_watch(m_fd, m_watch);
    m_watch = -1;
}

void DirectoryWatch::noteName(const QString &name)
{
    if (m_pending.everything)
        return;
    // With 4096 names held, the next name, even one already in the set, switches to everything.
    if (m_pending.names.size() >= kMaxPendingNames) {
        m_pending.names.clear();
        m_pending.everything = true;
        return;
    }
    m_pending.names.insert(name);
}

void DirectoryWatch::collect()
{
    if (m_fd < 0)
        return;
    // The descriptor is non-blocking, so the loop ends when read reports nothing queued.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        // Each record is the fixed header plus event->len bytes of padded name; with len 16 the
        // next record starts sizeof(inotify_event) + 16 bytes on.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                m_pending.names.clear();
                m_pending.everything = true;
                continue;
            }
            if (event->wd != m_watch)
                continue; // a directory watched before
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // The directory watched is not the one at the path any more.
                stop();
                m_pending.names.clear();
                m_pending.everything = true;
                continue;
            }
            if (event->len > 0)
                noteName(QFile::decodeName(QByteArray(event->name)));
        }
    }
}

DirectoryWatch::Changes DirectoryWatch::takeChanges()
{
    collect();
    Changes taken = std::move(m_pending);
    // Reset explicitly so the pending set does not depend on what a move leaves behind.
    m_pending = Changes();
    // Without a watch, nothing missed can be ruled out.
    if (!isWatching())
        taken.everything = true;
    return taken;
}
