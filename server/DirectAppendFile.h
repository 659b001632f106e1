#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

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
//
// A full block is written by a thread of the file's own while the caller
// fills the next one: a direct write waits for the disk, and the connection
// would otherwise not be read meanwhile. At most one block is in flight; a
// caller that fills the next one first waits for it. A failed write is
// reported by the next append, flush or close.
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
    bool writeAt(const char *data, qint64 length, bool direct, QString &error);
    bool setDirect(bool on);
    void handOver(const char *block, qint64 buffered, qint64 direct);
    bool waitForWriter();
    void writerLoop();

    QString m_path;
    QString m_error;
    int m_fd = -1;
    qint64 m_size = 0;     // bytes in the file; the writer's while a block is in flight
    qint64 m_handed = 0;   // bytes the file holds once the block in flight is written
    char *m_blocks[2] = {nullptr, nullptr};
    int m_filling = 0;     // the block append() fills; the other may be in flight
    qint64 m_staged = 0;   // bytes appended to it, not yet handed over
    bool m_directWorks = true;
    bool m_directOn = false;

    // The writer thread and the one block it may be writing.
    std::thread m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const char *m_flightData = nullptr;
    qint64 m_flightBuffered = 0; // its first bytes, up to a block border, through the page cache
    qint64 m_flightDirect = 0;   // then this many, past it where possible
    bool m_inFlight = false;
    bool m_stopping = false;
    QString m_flightError;       // set by the writer when a write failed; sticks until open()
};
