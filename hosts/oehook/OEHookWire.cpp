/*
 * Implements the framing of the hook wire. frame() prefixes a CBOR map with its length, and
 * takeFrame() cuts such frames off a buffer. readFrames() feeds socket bytes through takeFrame,
 * and endpointPath() names the per-user socket.
 */
#include "OEHookWire.h"

#include "oehook.h"

#include <QCborValue>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <unistd.h>

// The room above OEHOOK_MAX_TEXT leaves space for the frame's other keys.
const qsizetype OEHookWire::kMaxPayload = OEHOOK_MAX_TEXT + 64 * 1024;

QString OEHookWire::endpointPath()
{
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        // Keyed by user id and created with owner-only permissions, so each user gets a separate
        // folder.
        directory = QDir::tempPath() + QStringLiteral("/oehook-%1").arg(::getuid());
        QDir().mkdir(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return directory + QStringLiteral("/oehook-outlook-express");
}

QByteArray OEHookWire::frame(const QCborMap &message)
{
    const QByteArray payload = QCborValue(message).toCbor();
    QByteArray out(4, Qt::Uninitialized);
    // A 300-byte payload gets the prefix 00 00 01 2C.
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    return out + payload;
}

OEHookWire::Take OEHookWire::takeFrame(QByteArray &buffer, QCborMap &out)
{
    if (buffer.size() < 4)
        return Take::Nothing;
    const quint32 size = qFromBigEndian<quint32>(buffer.constData());
    // The size is checked before waiting for the payload, so an oversized header breaks the stream
    // at once instead of buffering.
    if (size > static_cast<quint32>(kMaxPayload))
        return Take::Broken;
    if (buffer.size() < 4 + qsizetype(size))
        return Take::Nothing;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(buffer.mid(4, size), &error);
    // The frame's bytes are removed even when it then proves broken.
    buffer.remove(0, 4 + size);
    if (error.error != QCborError::NoError || !value.isMap())
        return Take::Broken;
    out = value.toMap();
    return Take::Frame;
}

bool OEHookWire::readFrames(QIODevice &device, QByteArray &buffer, const std::function<bool(const QCborMap &)> &handle)
{
    while (device.bytesAvailable() > 0) {
        // Reads at most enough to fill the buffer to kMaxPayload + 5 bytes, one largest frame plus
        // a byte.
        buffer += device.read(kMaxPayload + 4 - buffer.size() + 1);
        for (;;) {
            QCborMap frame;
            const Take taken = takeFrame(buffer, frame);
            if (taken == Take::Nothing)
                break;
            if (taken == Take::Broken)
                return false;
            // Stopping is not breakage: unread bytes stay in the buffer and the device.
            if (!handle(frame))
                return true;
        }
    }
    return true;
}
