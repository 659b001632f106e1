// The reference server's data phase: the zero block, file bytes in pieces of
// any size, markers anywhere. Whatever arrives, the stored part is never
// longer than the file bytes received.
#include "AttachmentReceiver.h"
#include "FuzzEnvironment.h"

#include <QFileInfo>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment &environment = FuzzEnvironment::instance();
    static AttachmentReceiver receiver(50, true);
    static const QString part = environment.root() + QStringLiteral("/fuzz.part");
    if (size < 2)
        return 0;
    // The first two bytes: the piece size (1..65536) and whether a limit applies.
    const qsizetype piece = qsizetype(data[0]) * 256 + 1;
    const bool limited = data[1] & 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    QFile::remove(part);
    auto attachment = std::make_shared<MessageStore::Attachment>();
    attachment->id = QStringLiteral("A");
    QString error;
    if (!receiver.begin(attachment, part, &error))
        __builtin_trap();
    if (limited)
        receiver.setStoreLimit(100);
    for (qsizetype offset = 0; offset < bytes.size(); offset += piece) {
        if (receiver.receive(bytes.mid(offset, piece)) != AttachmentReceiver::Outcome::Continue)
            break;
    }
    receiver.abandon();
    const qint64 stored = QFileInfo(part).size();
    if (stored > qMax<qint64>(0, bytes.size() - 1024) || (limited && stored > 100))
        __builtin_trap();
    return 0;
}
