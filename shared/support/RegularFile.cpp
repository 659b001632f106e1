/*
 * Reads a small file through one descriptor, so the checks and the read see the same object. open
 * refuses links and does not block, fstat rejects anything but a regular file, and both the stat
 * size and the running total are held to maxBytes. The bytes reach content only on success, and on
 * any failure content is left as it was. The two lstat helpers test a path without following a
 * final link.
 */
#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::Status RegularFile::read(const QString &path, qint64 maxBytes, QByteArray &content, QString *why)
{
    auto fail = [why](Status status, const QString &text) {
        if (why)
            *why = text;
        return status;
    };
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOFOLLOW: a
    // link planted in our folder is refused rather than followed.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once because the calls that follow may overwrite it.
        const int error = errno;
        if (error == ENOENT)
            return fail(Status::Missing, QStringLiteral("file not found"));
        if (error == ELOOP)
            return fail(Status::NotRegular, QStringLiteral("a symbolic link, not a file"));
        return fail(Status::Failed, QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat info {};
    // Testing the open descriptor rather than the path means a file swapped in after a path check
    // cannot slip through.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(Status::NotRegular, QStringLiteral("not a regular file"));
    }
    // A file of exactly maxBytes passes, and one byte more fails here before anything is read.
    if (info.st_size > maxBytes) {
        ::close(fd);
        return fail(Status::TooLarge, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return fail(Status::Failed, QString::fromLocal8Bit(std::strerror(error)));
        }
        if (got == 0)
            break;
        // The file may grow while we read it; the bound holds all the same.
        if (bytes.size() + got > maxBytes) {
            ::close(fd);
            return fail(Status::TooLarge, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        }
        bytes.append(buffer, got);
    }
    ::close(fd);
    content = std::move(bytes);
    return Status::Read;
}

bool RegularFile::existsButIsNotRegular(const QString &path)
{
    struct stat info {};
    // lstat looks at a link itself, so a symbolic link to a regular file counts as not regular.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool RegularFile::existsAtAll(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}
