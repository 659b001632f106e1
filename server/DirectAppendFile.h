#pragma once

#include <QString>

#include <memory>

// Appends to a file, writing large aligned blocks past the page cache.
//
// The received files of a busy server are written once and seldom read soon;
// on machines where fresh page cache is expensive to come by, buffered writes
// of gigabytes run at a fraction of the disk's speed. Whole aligned blocks go
// out with O_DIRECT; what does not fill a block (the start of a resumed file,
// the last bytes) goes through the page cache. The file on disk is always a
// prefix of what was appended, so a crash loses only the staged tail, which a
// client resends on resume. Where the file system refuses O_DIRECT, every
// write is buffered.
class DirectAppendFile
{
public:
    DirectAppendFile();
    ~DirectAppendFile();

    DirectAppendFile(const DirectAppendFile &) = delete;
    DirectAppendFile &operator=(const DirectAppendFile &) = delete;

    bool open(const QString &path);
    bool append(const char *data, qint64 length);
    // Writes what is staged; the file then holds everything appended.
    bool flush();
    // Flushes and closes; false when the flush failed.
    bool close();

    bool isOpen() const { return m_fd >= 0; }
    const QString &fileName() const { return m_path; }
    QString errorString() const { return m_error; }

    static constexpr qint64 kAlignment = 4096;
    static constexpr qint64 kStagingSize = 4 << 20;

private:
    bool writeAt(const char *data, qint64 length, bool direct);
    bool setDirect(bool on);

    QString m_path;
    QString m_error;
    int m_fd = -1;
    qint64 m_size = 0;       // bytes in the file
    char *m_staging = nullptr;
    qint64 m_staged = 0;     // bytes appended but not yet written
    bool m_directWorks = true;
    bool m_directOn = false;
};
