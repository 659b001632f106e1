#include "EmailAttachment.h"

#include <QFileInfo>

void EmailAttachment::set_FilePath(const QString &FilePath)
{
    m_filePath = FilePath;
    m_filename = FilePath.mid(FilePath.lastIndexOf(QLatin1Char('/')) + 1);
}

qint64 EmailAttachment::get_Size()
{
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
    return info.isFile() ? info.size() : 0;
}
