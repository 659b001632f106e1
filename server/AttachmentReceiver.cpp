/*
 * Runs the data phase of one attachment: it checks and skips the leading zero block, writes file
 * bytes through DirectAppendFile while holding back any tail that could start the FINA marker, and
 * completes once the marker is followed by the quiet period. begin must come before receive. Both
 * receive overloads copy the held tail to the front of m_buffer, add fresh bytes after it and pass
 * them to consume, which decides what is written and whether the quiet timer runs. The timer's
 * timeout calls finishAttachment, which closes the file, settles the SHA-256 and emits completed
 * or failed.
 */
#include "AttachmentReceiver.h"

#include <cerrno>
#include <unistd.h>

#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

const char kFina[] = "FINA\r\n";

// How many bytes at the end of data could be the beginning of "FINA\r\n".
// The marker has no border (its first letter does not occur again), so at
// most one of these lengths can match.
int finaPrefixAtEnd(const char *data, qint64 length)
{
    // Tries the longest candidate first, at most six bytes; data ending in "xFIN" matches k = 3,
    // so those three bytes are held back.
    for (int k = int(std::min<qint64>(length, 6)); k > 0; --k) {
        if (std::memcmp(data + length - k, kFina, size_t(k)) == 0)
            return k;
    }
    return 0;
}

} // namespace

AttachmentReceiver::AttachmentReceiver(int quietMs, bool hashing, QObject *parent)
    : QObject(parent)
    , m_hashing(hashing)
{
    // Single shot, and started by consume only when the last six bytes are exactly the marker.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, &AttachmentReceiver::finishAttachment);
}

bool AttachmentReceiver::begin(MessageStore::AttachmentPtr attachment, const QString &partPath, QString *error)
{
    // Closes any previous file first and drops its held-back tail.
    abandon();
    if (!m_file.open(partPath)) {
        *error = QStringLiteral("cannot open %1: %2").arg(partPath, m_file.errorString());
        return false;
    }
    // One block plus six bytes, so a full read still fits after the tail is copied to the front.
    if (m_buffer.size() != kBlockSize + kFinaLength)
        m_buffer.resize(kBlockSize + kFinaLength);
    m_attachment = std::move(attachment);
    m_active = true;
    m_wroteData = false;
    m_zerosLeft = kZeroBlock;
    m_received = 0;
    m_stored = 0;
    // The store limit goes back to none here, so setStoreLimit only takes effect when called after
    // begin.
    m_storeLimit = -1;
    m_tailLength = 0;
    m_fault.clear();
    return true;
}

void AttachmentReceiver::setDropLimit(qint64 bytes, std::function<bool()> gate)
{
    m_dropBudget = bytes;
    m_dropGate = std::move(gate);
}

AttachmentReceiver::Outcome AttachmentReceiver::receive(QIODevice &socket, qintptr descriptor)
{
    // Drains what the QIODevice has already buffered first, because reading the descriptor
    // directly would skip those bytes.
    while (m_active && socket.bytesAvailable() > 0) {
        std::memcpy(m_buffer.data(), m_tail, size_t(m_tailLength));
        const qint64 got = socket.read(m_buffer.data() + m_tailLength, kBlockSize);
        if (got <= 0)
            break;
        const Outcome outcome = consume(got);
        if (outcome != Outcome::Continue)
            return outcome;
    }
    // Bounded, so that one fast sender leaves the event loop its turns.
    for (int reads = 0; descriptor >= 0 && m_active && reads < kDirectReadsPerCall; ++reads) {
        std::memcpy(m_buffer.data(), m_tail, size_t(m_tailLength));
        const ssize_t got = ::read(int(descriptor), m_buffer.data() + m_tailLength, size_t(kBlockSize));
        // An interrupted read is retried, but it still counts toward kDirectReadsPerCall.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // empty for now, or closed: the socket's own notifier reports a close
        const Outcome outcome = consume(got);
        if (outcome != Outcome::Continue)
            return outcome;
    }
    return Outcome::Continue;
}

AttachmentReceiver::Outcome AttachmentReceiver::receive(const QByteArray &bytes)
{
    qint64 offset = 0;
    while (m_active && offset < bytes.size()) {
        // Cuts the bytes into pieces of at most kBlockSize, so each piece fits in the buffer
        // behind the tail.
        const qint64 n = std::min<qint64>(kBlockSize, bytes.size() - offset);
        std::memcpy(m_buffer.data(), m_tail, size_t(m_tailLength));
        std::memcpy(m_buffer.data() + m_tailLength, bytes.constData() + offset, size_t(n));
        offset += n;
        const Outcome outcome = consume(n);
        if (outcome != Outcome::Continue)
            return outcome;
    }
    return Outcome::Continue;
}

// The buffer holds the held-back tail followed by `fresh` new bytes.
AttachmentReceiver::Outcome AttachmentReceiver::consume(qint64 fresh)
{
    char *data = m_buffer.data() + m_tailLength;
    qint64 n = fresh;
    // The first 1024 bytes after begin must all be zero; they are counted off across calls and are
    // neither written nor counted in m_received.
    if (m_zerosLeft > 0) {
        // Nothing is held back before the zero block has passed.
        const qint64 k = std::min<qint64>(n, m_zerosLeft);
        if (std::any_of(data, data + k, [](char c) { return c != 0; })) {
            m_fault = QStringLiteral("non-zero byte in the zero block before the file data");
            return Outcome::Fault;
        }
        m_zerosLeft -= int(k);
        data += k;
        n -= k;
    }
    // Every fresh byte belonged to the zero block.
    if (n == 0)
        return Outcome::Continue;

    bool drop = false;
    // When the remaining budget fits in this chunk, the gate decides: if it agrees, only the
    // budget's bytes are kept and the phase stops; if it refuses, the limit is switched off for
    // the rest of the phase.
    if (m_dropBudget >= 0 && n >= m_dropBudget) {
        if (m_dropGate && m_dropGate()) {
            n = m_dropBudget;
            drop = true;
        } else {
            m_dropBudget = -1;
        }
    }
    if (m_dropBudget >= 0)
        m_dropBudget -= n;

    m_received += n;
    m_quiet.stop();

    // Steps back over the held tail, so the tail and the fresh bytes are examined as one run.
    char *start = data - m_tailLength;
    const qint64 length = m_tailLength + n;
    // A held "FI" followed by 100 new bytes ending in "FINA\r\n" gives length 102 and keep 6: 96
    // bytes are stored and six are held back.
    const int keep = finaPrefixAtEnd(start, length);
    if (length > keep && !store(start, length - keep))
        return Outcome::Fault;
    std::memcpy(m_tail, start + length - keep, size_t(keep));
    m_tailLength = keep;

    if (drop)
        return Outcome::DropLimit;
    // Only a complete marker at the very end starts the timer; any later bytes stop it again at
    // the m_quiet.stop call above.
    if (keep == kFinaLength)
        m_quiet.start();
    return Outcome::Continue;
}

bool AttachmentReceiver::store(const char *data, qint64 length)
{
    // Counts only bytes stored in this phase; with a limit of 100 and 90 already stored, a 20-byte
    // write is refused and none of it is written.
    if (m_storeLimit >= 0 && m_stored + length > m_storeLimit) {
        m_fault = QStringLiteral("the account's data limit is reached after %1 bytes of this file").arg(m_stored);
        return false;
    }
    m_stored += length;
    // On the first write the attachment is marked incomplete; with hashing on, the hash is first
    // brought up to what the file already holds from earlier phases.
    if (!m_wroteData) {
        m_wroteData = true;
        m_attachment->complete = false;
        if (m_hashing && !catchUpHash()) {
            m_fault = QStringLiteral("cannot read %1 to hash it").arg(m_file.fileName());
            return false;
        }
    }
    if (!m_file.append(data, length)) {
        m_fault = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    if (m_hashing) {
        m_attachment->hash->addData(QByteArrayView(data, length));
        m_attachment->hashedBytes += length;
    }
    return true;
}

// Brings the attachment's running hash up to the bytes already in the file;
// needed after a restart, when only the file survived.
bool AttachmentReceiver::catchUpHash()
{
    const qint64 onDisk = QFileInfo(m_file.fileName()).size();
    // Skips the re-read when the running hash already covers every byte on disk.
    if (m_attachment->hash && m_attachment->hashedBytes == onDisk)
        return true;
    auto hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    QFile existing(m_file.fileName());
    // Hashes the whole file from its start into a fresh SHA-256; the attachment's hash is replaced
    // only when this succeeds.
    if (!existing.open(QIODevice::ReadOnly) || !hash->addData(&existing))
        return false;
    m_attachment->hash = std::move(hash);
    m_attachment->hashedBytes = onDisk;
    return true;
}

void AttachmentReceiver::finishAttachment()
{
    // The held-back tail is the FINA itself.
    m_tailLength = 0;
    m_active = false;
    if (!m_file.close()) {
        // The file holds less than arrived: it stays incomplete, and the
        // client's resume (430 with what the file holds) sends the rest again.
        m_fault = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        emit failed();
        return;
    }
    MessageStore::Attachment &attachment = *m_attachment;
    // A stored digest is reused only when the attachment was already complete and no byte was
    // written in this phase.
    const bool hashKnown = attachment.complete && !attachment.sha256.isEmpty() && !m_wroteData;
    if (m_hashing && !hashKnown) {
        if (catchUpHash()) {
            attachment.sha256 = attachment.hash->result().toHex();
        } else {
            qWarning("cannot read %s to hash it", qPrintable(m_file.fileName()));
            attachment.sha256.clear();
        }
        // The running hash is dropped once the digest is set, so a later phase rebuilds it from
        // the file.
        attachment.hash.reset();
        attachment.hashedBytes = 0;
    }
    // Taken from the file on disk, so it includes bytes stored in earlier phases.
    attachment.size = QFileInfo(m_file.fileName()).size();
    attachment.complete = true;
    // m_received includes the six marker bytes, so 500 received reports 494 file bytes.
    emit completed(m_received - kFinaLength);
}

void AttachmentReceiver::abandon()
{
    m_quiet.stop();
    m_tailLength = 0;
    // Closing flushes the bytes already staged, so they stay in the file; the held tail is lost.
    m_file.close();
    m_active = false;
}
