/*
 * Keeps what is known of one attachment file: its path and display name, a cached size, and a
 * size-and-time snapshot that is compared against the file on disk to tell whether the file
 * changed.
 */
#include "EmailAttachment.h"

#include "LineValue.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

qint64 modifiedMs(const QFileInfo &info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

} // namespace

void EmailAttachment::set_FilePath(const QString &FilePath)
{
    LineValue::require(FilePath, QStringLiteral("EmailAttachment.set_FilePath"), QStringLiteral("file name"));
    m_filePath = FilePath;
    // With no "/", lastIndexOf gives -1, so the whole path becomes the name; "/tmp/a.zip" gives
    // "a.zip".
    m_filename = FilePath.mid(FilePath.lastIndexOf(QLatin1Char('/')) + 1);
}

qint64 EmailAttachment::get_Size()
{
    // A stored 0 also means "not known", so an empty file is read from disk again on every call.
    if (m_size == 0 && !m_filePath.isEmpty())
        m_size = sizeOnDisk(m_filePath);
    return m_size;
}

bool EmailAttachment::FileSizeHasChanged() const
{
    return sizeOnDisk(m_filePath) != m_size;
}

bool EmailAttachment::Exists() const
{
    return !m_filePath.isEmpty() && QFileInfo(m_filePath).isFile();
}

qint64 EmailAttachment::sizeOnDisk(const QString &path)
{
    const QFileInfo info(path);
    // A missing file or a directory reads as 0 bytes.
    return info.isFile() ? info.size() : 0;
}

bool EmailAttachment::isValidId(const QString &id)
{
    static const QRegularExpression kForm(QStringLiteral("^[A-Za-z0-9{}_.-]{0,100}$"));
    return kForm.match(id).hasMatch();
}

void EmailAttachment::setRecordedFile(qint64 size, qint64 modifiedMsSinceEpoch)
{
    m_recordedSize = size;
    m_recordedModified = modifiedMsSinceEpoch;
}

void EmailAttachment::recordFile()
{
    const QFileInfo info(m_filePath);
    if (info.isFile())
        setRecordedFile(info.size(), modifiedMs(info));
}

void EmailAttachment::clearRecordedFile()
{
    // hasRecordedFile tests only the time, so -1 there is what marks that nothing is recorded.
    m_recordedSize = -1;
    m_recordedModified = -1;
}

bool EmailAttachment::ChangedSinceRecorded() const
{
    if (!hasRecordedFile())
        return false;
    const QFileInfo info(m_filePath);
    // A file that vanished also counts as changed.
    return !info.isFile() || info.size() != m_recordedSize || modifiedMs(info) != m_recordedModified;
}
