#pragma once

#include <QString>

#include <memory>

// One file of an outgoing e-mail. Sizes are byte counts in 64 bits: large files
// are the reason the product exists.
class EmailAttachment
{
public:
    QString get_FilePath() const { return m_filePath; }
    // Also sets the file name to the text after the last "/". A path with a
    // line break cannot be stored in the queue file and raises AppError.
    void set_FilePath(const QString &FilePath);
    QString get_Filename() const { return m_filename; }
    void set_Filename(const QString &Filename) { m_filename = Filename; }
    // The transfer server's identifier of this file; empty until its upload began.
    QString get_ID() const { return m_id; }
    void set_ID(const QString &ID) { m_id = ID; }
    // The form of identifier the transfer server hands out: 1 to 100 letters,
    // digits and "{}_.-". The empty text (no identifier yet) is valid too.
    static bool isValidId(const QString &id);

    // The size and modification time the file had when its upload began,
    // kept beside the server's identifier: a file that changed between two
    // connections must be sent afresh, not continued.
    bool hasRecordedFile() const { return m_recordedModified >= 0; }
    qint64 recordedSize() const { return m_recordedSize; }
    qint64 recordedModified() const { return m_recordedModified; } // ms since the epoch, UTC
    void setRecordedFile(qint64 size, qint64 modifiedMs);
    // Records the file as it is on disk now.
    void recordFile();
    void clearRecordedFile();
    // True when a recorded size or time no longer matches the file.
    bool ChangedSinceRecorded() const;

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
    qint64 m_recordedSize = -1;
    qint64 m_recordedModified = -1;
};

using EmailAttachmentPtr = std::shared_ptr<EmailAttachment>;
