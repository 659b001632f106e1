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
    : m_staging(static_cast<char *>(std::aligned_alloc(kAlignment, kStagingSize)))
{
}

DirectAppendFile::~DirectAppendFile()
{
    close();
    std::free(m_staging);
}

bool DirectAppendFile::open(const QString &path)
{
    close();
    m_path = path;
    m_error.clear();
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
    m_size = info.st_size;
    m_staged = 0;
    m_directWorks = m_staging != nullptr;
    m_directOn = false;
    return true;
}

bool DirectAppendFile::setDirect(bool on)
{
    if (on == m_directOn)
        return true;
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, on ? (flags | O_DIRECT) : (flags & ~O_DIRECT)) != 0)
        return false;
    m_directOn = on;
    return true;
}

bool DirectAppendFile::writeAt(const char *data, qint64 length, bool direct)
{
    if (direct && !setDirect(true))
        m_directWorks = false;
    if (!direct || !m_directWorks)
        setDirect(false);
    while (length > 0) {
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
            m_error = n < 0 ? lastError() : QStringLiteral("nothing written");
            return false;
        }
        data += n;
        length -= n;
        m_size += n;
    }
    return true;
}

bool DirectAppendFile::append(const char *data, qint64 length)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("not open");
        return false;
    }
    if (!m_staging)
        return writeAt(data, length, false);
    while (length > 0) {
        const qint64 take = qMin(length, kStagingSize - m_staged);
        std::memcpy(m_staging + m_staged, data, static_cast<size_t>(take));
        m_staged += take;
        data += take;
        length -= take;
        if (m_staged < kStagingSize)
            break;
        // A full staging block: bring the file to a block border with a
        // buffered write, then send the whole blocks direct.
        qint64 start = 0;
        const qint64 misaligned = m_size % kAlignment;
        if (misaligned != 0) {
            start = kAlignment - misaligned;
            if (!writeAt(m_staging, start, false))
                return false;
        }
        const qint64 whole = (m_staged - start) / kAlignment * kAlignment;
        if (start == 0) {
            if (!writeAt(m_staging, whole, m_directWorks))
                return false;
        } else if (!writeAt(m_staging + start, whole, false)) {
            // The staging buffer is aligned, an offset into it is not.
            return false;
        }
        const qint64 rest = m_staged - start - whole;
        std::memmove(m_staging, m_staging + start + whole, static_cast<size_t>(rest));
        m_staged = rest;
    }
    return true;
}

bool DirectAppendFile::flush()
{
    if (m_fd < 0 || m_staged == 0)
        return true;
    const bool written = writeAt(m_staging, m_staged, false);
    m_staged = 0;
    return written;
}

bool DirectAppendFile::close()
{
    if (m_fd < 0)
        return true;
    const bool flushed = flush();
    ::close(m_fd);
    m_fd = -1;
    return flushed;
}
