#pragma once

#include "DirectAppendFile.h"
#include "MessageStore.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <functional>

class QIODevice;

// The data phase of one attachment: 1024 zero bytes, the file's bytes, then
// the six bytes "FINA\r\n".
//
// No length travels with the file and the file may itself contain
// "FINA\r\n", so the end is recognised only by timing: the data received so
// far ends with "FINA\r\n" and nothing else arrives for the quiet period.
// The client sends nothing after its FINA until it has our reply, so the
// quiet period costs one short wait per attachment; more data within it means
// the six bytes belonged to the file.
//
// Bytes that could be the beginning of "FINA\r\n" (at most six) are kept back
// and written only once later data shows that they were file content. If the
// connection breaks meanwhile they are forgotten: the held count is then a
// little lower and the client simply sends those bytes again on resume, which
// is always correct, whereas writing them could store a FINA in the file.
class AttachmentReceiver : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Continue, DropLimit, Fault };

    AttachmentReceiver(int quietMs, bool hashing, QObject *parent = nullptr);

    bool begin(MessageStore::AttachmentPtr attachment, const QString &partPath, QString *error);
    bool isActive() const { return m_active; }

    // Test switch: after this many more file bytes, stop and report DropLimit
    // if gate() agrees. -1: no limit.
    void setDropLimit(qint64 bytes, std::function<bool()> gate);
    // At most this many file bytes are stored in this phase (the account's
    // data limit); more is a fault. -1: no limit.
    void setStoreLimit(qint64 bytes) { m_storeLimit = bytes; }

    // Takes everything the socket has; or bytes that were already read.
    // Takes what `socket` has buffered, then reads `descriptor` (the socket's
    // own, non-blocking) directly until it is empty: file data then crosses
    // one copy fewer. -1 reads through `socket` only.
    Outcome receive(QIODevice &socket, qintptr descriptor = -1);
    Outcome receive(const QByteArray &bytes);

    // The connection is gone: keep what was written, forget the rest.
    void abandon();

    qint64 bytesReceived() const { return m_received; }
    QString faultText() const { return m_fault; }

signals:
    // The attachment is complete; fileBytes is what arrived in this phase
    // (without the zero block and the FINA).
    void completed(qint64 fileBytes);
    // The last bytes could not be written (faultText() says why); the
    // attachment is not complete.
    void failed();

private:
    Outcome consume(qint64 fresh);
    bool store(const char *data, qint64 length);
    bool catchUpHash();
    void finishAttachment();

    static constexpr qint64 kBlockSize = 1 << 20;
    static constexpr int kDirectReadsPerCall = 16;
    static constexpr int kZeroBlock = 1024;
    static constexpr int kFinaLength = 6;

    const bool m_hashing;
    QTimer m_quiet;
    DirectAppendFile m_file;
    MessageStore::AttachmentPtr m_attachment;
    bool m_active = false;
    bool m_wroteData = false;
    int m_zerosLeft = 0;
    qint64 m_received = 0;
    qint64 m_dropBudget = -1;
    qint64 m_storeLimit = -1;
    qint64 m_stored = 0;
    std::function<bool()> m_dropGate;
    QString m_fault;

    // Read buffer: the held-back bytes are copied to its front before each
    // read, so the file gets one contiguous write per read.
    QByteArray m_buffer;
    char m_tail[kFinaLength] = {};
    int m_tailLength = 0;
};
