#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>

#include <functional>

class QIODevice;

// How the hook library and the simulated Outlook Express talk: frames of a
// 4-byte big-endian length and a CBOR map, over a per-user local endpoint that
// Outlook Express holds while it runs. Only the library and the host know it.
//
// Every frame has a kind ("k") and a sequence number ("s"). The library sends
// requests and notices, the host replies (same "s", result code "r") and
// raises events; an event that wants an answer (Send) gets a notice back with
// its "s".
class OEHookWire
{
public:
    enum Kind : int { Request = 1, Reply = 2, Event = 3, Notice = 4 };

    // The keys of a frame's map.
    static inline const QString kKind = QStringLiteral("k");
    static inline const QString kSequence = QStringLiteral("s");
    static inline const QString kOperation = QStringLiteral("o");
    static inline const QString kResult = QStringLiteral("r");
    static inline const QString kWindow = QStringLiteral("w");
    static inline const QString kButton = QStringLiteral("b");
    static inline const QString kInteger = QStringLiteral("i");
    static inline const QString kText = QStringLiteral("t");

    // A frame's payload may carry one text of OEHOOK_MAX_TEXT and a little more.
    static const qsizetype kMaxPayload;

    // The endpoint in the user's runtime directory (a private folder under the
    // temporary directory when there is none).
    static QString endpointPath();

    static QByteArray frame(const QCborMap &message);

    enum class Take { Nothing, Frame, Broken };
    // Takes the first whole frame off `buffer`. Broken: an announced size
    // above the limit or a payload that is no CBOR map; the stream is then
    // beyond repair and the connection must go.
    static Take takeFrame(QByteArray &buffer, QCborMap &out);
    // Reads what `device` holds, never more than one frame's worth beyond
    // what `buffer` is assembling, and hands each whole frame to `handle` for
    // as long as it returns true. False when the stream broke.
    static bool readFrames(QIODevice &device, QByteArray &buffer, const std::function<bool(const QCborMap &)> &handle);
};
