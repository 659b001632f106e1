/*
 * Appends to a file through two aligned staging blocks and a background writer thread, so one
 * block can fill while the other is written. append copies data into the filling block. When that
 * block is full, the bytes that reach an alignment border go through the page cache, and the whole
 * aligned blocks go to the writer, which tries O_DIRECT and falls back to buffered writes. m_mutex
 * and m_changed guard the single in-flight slot shared with writerLoop, and waitForWriter must
 * return before a block is reused. Without both staging blocks, every append writes synchronously.
 */
#include "DirectAppendFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

DirectAppendFile::DirectAppendFile()
{
    // aligned_alloc can return null; such a block stays null and append then takes the synchronous
    // path.
    for (char *&block : m_blocks)
        block = static_cast<char *>(std::aligned_alloc(kAlignment, kStagingSize));
}

DirectAppendFile::~DirectAppendFile()
{
    close();
    // The writer thread exists only after the first handOver; it is told to stop under the mutex,
    // then joined before the blocks are freed.
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_writer.join();
    }
    for (char *block : m_blocks)
        std::free(block);
}

bool DirectAppendFile::open(const QString &path)
{
    close();
    m_path = path;
    m_error.clear();
    m_flightError.clear();
    // No O_APPEND and no truncation: pwrite places writes at m_size, which starts at the file's
    // current end.
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = lastError();
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_error = lastError();
        close();
        return false;
    }
    // Appends continue after the existing bytes, so a partly received file grows instead of being
    // rewritten.
    m_size = info.st_size;
    m_handed = m_size;
    m_staged = 0;
    m_directWorks = m_blocks[0] && m_blocks[1];
    m_directOn = false;
    return true;
}

bool DirectAppendFile::setDirect(bool on)
{
    if (on == m_directOn)
        return true;
    // Switches O_DIRECT in the descriptor's status flags; if either fcntl call fails, m_directOn
    // stays as it was.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, on ? (flags | O_DIRECT) : (flags & ~O_DIRECT)) != 0)
        return false;
    m_directOn = on;
    return true;
}

bool DirectAppendFile::writeAt(const char *data, qint64 length, bool direct, QString &error)
{
    // If the flag cannot be set, direct writing is given up until the next open.
    if (direct && !setDirect(true))
        m_directWorks = false;
    if (!direct || !m_directWorks)
        setDirect(false);
    while (length > 0) {
        // Writes at m_size and advances it by what pwrite reports, looping over short writes.
        const ssize_t n = ::pwrite(m_fd, data, static_cast<size_t>(length), m_size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && m_directOn) {
            // The file system takes no direct writes after all.
            m_directWorks = false;
            setDirect(false);
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? lastError() : QStringLiteral("nothing written");
            return false;
        }
        data += n;
        length -= n;
        m_size += n;
    }
    return true;
}

void DirectAppendFile::writerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Sleeps until a block is in flight or the destructor asks it to stop; stopping is checked
        // first.
        m_changed.wait(lock, [this] { return m_inFlight || m_stopping; });
        if (m_stopping)
            return;
        const char *data = m_flightData;
        const qint64 buffered = m_flightBuffered;
        const qint64 direct = m_flightDirect;
        // Unlocked during the writes, so append can keep filling the other block in the meantime.
        lock.unlock();
        QString error;
        // Past the page cache only from an aligned address at a block border.
        const bool written = writeAt(data, buffered, false, error)
                             && writeAt(data + buffered, direct, buffered == 0 && m_directWorks, error);
        lock.lock();
        if (!written)
            m_flightError = error;
        m_inFlight = false;
        m_changed.notify_all();
    }
}

void DirectAppendFile::handOver(const char *block, qint64 buffered, qint64 direct)
{
    if (!m_writer.joinable())
        m_writer = std::thread(&DirectAppendFile::writerLoop, this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flightData = block;
        m_flightBuffered = buffered;
        m_flightDirect = direct;
        m_inFlight = true;
    }
    m_changed.notify_all();
}

// Returns once no block is in flight; false (with the error) when a write failed.
bool DirectAppendFile::waitForWriter()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_inFlight; });
    if (m_flightError.isEmpty())
        return true;
    m_error = m_flightError;
    return false;
}

bool DirectAppendFile::append(const char *data, qint64 length)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("not open");
        return false;
    }
    if (!m_blocks[0] || !m_blocks[1]) {
        QString error;
        if (!writeAt(data, length, false, error)) {
            m_error = error;
            return false;
        }
        m_handed = m_size;
        return true;
    }
    while (length > 0) {
        // Copies as much as fits into the filling block; a block that is not yet full just waits
        // for more data.
        const qint64 take = qMin(length, kStagingSize - m_staged);
        std::memcpy(m_blocks[m_filling] + m_staged, data, static_cast<size_t>(take));
        m_staged += take;
        data += take;
        length -= take;
        if (m_staged < kStagingSize)
            break;
        // A full block: what brings the file to a block border goes through
        // the page cache, then the whole blocks; the rest starts the next one,
        // which must first be free.
        const qint64 start = (kAlignment - m_handed % kAlignment) % kAlignment;
        const qint64 whole = (m_staged - start) / kAlignment * kAlignment;
        const qint64 rest = m_staged - start - whole;
        // The writer must be done with the other block before it is refilled, and a failure of the
        // previous write is reported here.
        if (!waitForWriter())
            return false;
        const char *full = m_blocks[m_filling];
        m_filling ^= 1;
        std::memcpy(m_blocks[m_filling], full + start + whole, static_cast<size_t>(rest));
        m_staged = rest;
        // m_handed counts bytes given to the writer, which are not yet known to be on disk.
        m_handed += start + whole;
        handOver(full, start, whole);
    }
    return true;
}

bool DirectAppendFile::flush()
{
    if (m_fd < 0)
        return true;
    // After a failed write the staged bytes are dropped.
    if (!waitForWriter()) {
        m_staged = 0;
        return false;
    }
    if (m_staged == 0)
        return true;
    QString error;
    // The last partial block always goes through the page cache, since its length need not be
    // aligned.
    const bool written = writeAt(m_blocks[m_filling], m_staged, false, error);
    if (!written)
        m_error = error;
    m_handed = m_size;
    m_staged = 0;
    return written;
}

bool DirectAppendFile::close()
{
    if (m_fd < 0)
        return true;
    // Only the flush result is returned; the result of ::close is not checked.
    const bool flushed = flush();
    ::close(m_fd);
    m_fd = -1;
    return flushed;
}
