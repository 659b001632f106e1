#pragma once

#include <QString>

#include <memory>

// One file of an outgoing e-mail. Sizes are byte counts in 64 bits: large files
// are the reason the product exists.
class EmailAttachment
{
public:
    QString get_FilePath() const { return m_filePath; }
    // Also sets the file name to the text after the last "/".
    void set_FilePath(const QString &FilePath);
    QString get_Filename() const { return m_filename; }
    void set_Filename(const QString &Filename) { m_filename = Filename; }
    // The transfer server's identifier of this file; empty until its upload began.
    QString get_ID() const { return m_id; }
    void set_ID(const QString &ID) { m_id = ID; }

    // The stored size; a stored 0 is first re-read from disk.
    qint64 get_Size();
    void set_Size(qint64 Size) { m_size = Size; }
    // True when the file on disk no longer has the stored size (a missing file counts as 0).
    bool FileSizeHasChanged() const;
    bool Exists() const;

    // Current size of the file at `path`; 0 when it cannot be read.
    static qint64 sizeOnDisk(const QString &path);

private:
    QString m_filePath;
    QString m_filename;
    QString m_id;
    qint64 m_size = 0;
};

using EmailAttachmentPtr = std::shared_ptr<EmailAttachment>;
