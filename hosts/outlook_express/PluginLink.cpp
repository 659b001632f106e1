/*
 * Connects one plug-in's hook library to the host over a local socket. OEHookWire::readFrames
 * splits incoming bytes into frames, and handle dispatches them: each Request gets one Reply
 * carrying the same sequence, while Notices are acted on without an answer. A plug-in must say
 * "hello" with the matching interface version before any other request is served, and must send
 * "root" before it hears of windows or Send; clicks only need the hello. Each Send question gets a
 * new number, kept in m_pendingSends until a "decision" notice names it. After drop the link stays
 * dead: reads, replies and events all stop.
 */
#include "PluginLink.h"

#include "OEHookWire.h"
#include "OutlookExpressHost.h"
#include "oehook.h"

#include <QCborValue>
#include <QLocalSocket>

PluginLink::PluginLink(QLocalSocket *socket, OutlookExpressHost &host, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_host(host)
{
    // The socket is reparented to the link, so it is destroyed together with the link.
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &PluginLink::readAvailable);
    connect(m_socket, &QLocalSocket::disconnected, this, &PluginLink::drop);
}

bool PluginLink::connected() const
{
    // A dropped link counts as disconnected whatever the socket reports, so nothing more is
    // written after drop.
    return !m_gone && m_socket->state() == QLocalSocket::ConnectedState;
}

void PluginLink::drop()
{
    // m_gone is set before abort because abort can emit disconnected, which calls drop again; the
    // guard makes that second call do nothing, so gone is emitted once.
    if (m_gone)
        return;
    m_gone = true;
    m_attached = m_rooted = false;
    // Sends still waiting for a decision are forgotten, so no later decision can be matched to
    // them.
    m_pendingSends.clear();
    m_socket->abort();
    emit gone();
}

void PluginLink::readAvailable()
{
    if (m_gone)
        return;
    // The callback returns false once a frame has caused a drop, telling readFrames to stop
    // passing on the rest of the buffer.
    const bool whole = OEHookWire::readFrames(*m_socket, m_buffer, [this](const QCborMap &frame) {
        handle(frame);
        return !m_gone;
    });
    // When readFrames reports false, the stream is treated as unusable and the link ends.
    if (!whole)
        drop();
}

void PluginLink::reply(qint64 sequence, int result, const QCborMap &extra)
{
    // Kind, sequence and result are inserted after the extra fields, so they override any keys of
    // the same name in extra.
    QCborMap message = extra;
    message.insert(OEHookWire::kKind, OEHookWire::Reply);
    message.insert(OEHookWire::kSequence, sequence);
    message.insert(OEHookWire::kResult, result);
    // When the link is gone the reply is silently skipped; the caller learns nothing.
    if (connected()) {
        m_socket->write(OEHookWire::frame(message));
        m_socket->flush();
    }
}

void PluginLink::event(const QCborMap &message)
{
    QCborMap out = message;
    out.insert(OEHookWire::kKind, OEHookWire::Event);
    if (connected()) {
        m_socket->write(OEHookWire::frame(out));
        m_socket->flush();
    }
}

void PluginLink::announceWindow(qint32 window)
{
    // Only a plug-in that has sent "root" is told of windows.
    if (!m_rooted)
        return;
    QCborMap message;
    message.insert(OEHookWire::kOperation, QStringLiteral("newwnd"));
    message.insert(OEHookWire::kWindow, window);
    event(message);
}

void PluginLink::announceClick(qint32 window, quint32 button)
{
    // Clicks reach any plug-in that has said hello, whether or not it sent "root".
    if (!m_attached)
        return;
    QCborMap message;
    message.insert(OEHookWire::kOperation, QStringLiteral("click"));
    message.insert(OEHookWire::kWindow, window);
    message.insert(OEHookWire::kButton, static_cast<qint64>(button));
    event(message);
}

bool PluginLink::askSend(qint32 window)
{
    // Returning false tells the host that nobody will decide, so it sends at once. Sequence
    // numbers count up per link: the first question is 1 and the second is 2, and a decision with
    // sequence 2 resolves the second window.
    if (!m_rooted || !connected())
        return false;
    const qint64 sequence = ++m_lastEvent;
    m_pendingSends.insert(sequence, window);
    QCborMap message;
    message.insert(OEHookWire::kOperation, QStringLiteral("send"));
    message.insert(OEHookWire::kSequence, sequence);
    message.insert(OEHookWire::kWindow, window);
    event(message);
    return true;
}

void PluginLink::handle(const QCborMap &frame)
{
    // Missing fields read as kind 0, sequence -1 and window 0. A request without a sequence is
    // therefore ignored below.
    const qint64 kind = frame.value(OEHookWire::kKind).toInteger();
    const qint64 sequence = frame.value(OEHookWire::kSequence).toInteger(-1);
    const QString operation = frame.value(OEHookWire::kOperation).toString();
    const qint32 windowId = static_cast<qint32>(frame.value(OEHookWire::kWindow).toInteger());

    // A decision for an unknown sequence is ignored, whether it was already decided or never
    // asked. Notices never get a reply.
    if (kind == OEHookWire::Notice) {
        if (operation == QLatin1String("decision")) {
            const auto pending = m_pendingSends.find(sequence);
            if (pending != m_pendingSends.end()) {
                const qint32 window = pending.value();
                m_pendingSends.erase(pending);
                // "hold" true means the host holds the message back instead of sending it.
                m_host.sendDecided(window, frame.value(QStringLiteral("hold")).toBool());
            }
        } else if (operation == QLatin1String("unplace")) {
            m_host.removeButton(static_cast<quint32>(frame.value(OEHookWire::kButton).toInteger()));
        }
        return;
    }
    if (kind != OEHookWire::Request || sequence < 0)
        return;

    if (operation == QLatin1String("hello")) {
        // A wrong version gets REFUSED and leaves the plug-in unattached. A repeated correct hello
        // gets OK but does not emit attachedNow again.
        const bool fits = frame.value(QStringLiteral("v")).toInteger() == OEHOOK_API_VERSION;
        reply(sequence, fits ? OEHOOK_OK : OEHOOK_E_REFUSED);
        if (fits && !m_attached) {
            m_attached = true;
            emit attachedNow();
        }
        return;
    }
    // Every operation other than hello requires a successful hello first.
    if (!m_attached) {
        reply(sequence, OEHOOK_E_NOT_ATTACHED);
        return;
    }
    if (operation == QLatin1String("root")) {
        reply(sequence, OEHOOK_OK);
        // m_rooted must be set before the loop, because announceWindow returns early while it is
        // false. The reply is written first, so the plug-in receives its answer before the newwnd
        // events.
        m_rooted = true;
        // The windows that are open already are new to this plug-in.
        for (qint32 id : m_host.windowIds())
            announceWindow(id);
        return;
    }
    if (operation == QLatin1String("toolbar")) {
        // Only kind 2, the message toolbar, exists; its answer is the fixed id 40002.
        if (frame.value(OEHookWire::kInteger).toInteger() != OutlookExpressHost::kMessageToolbarKind) {
            reply(sequence, OEHOOK_E_INVALID_ARGUMENT);
            return;
        }
        QCborMap extra;
        extra.insert(OEHookWire::kInteger, OutlookExpressHost::kMessageToolbarId);
        reply(sequence, OEHOOK_OK, extra);
        return;
    }
    if (operation == QLatin1String("toolbar-set")) {
        const bool done = m_host.toolbarSetting(static_cast<qint32>(frame.value(OEHookWire::kInteger).toInteger()),
                                                frame.value(QStringLiteral("n")).toString(),
                                                frame.value(QStringLiteral("v")).toBool());
        reply(sequence, done ? OEHOOK_OK : OEHOOK_E_INVALID_ARGUMENT);
        return;
    }
    if (operation == QLatin1String("place")) {
        const bool done = m_host.placeButton(static_cast<quint32>(frame.value(OEHookWire::kButton).toInteger()),
                                             static_cast<qint32>(frame.value(OEHookWire::kInteger).toInteger()),
                                             frame.value(QStringLiteral("c")).toString(),
                                             frame.value(QStringLiteral("p")).toString(),
                                             frame.value(QStringLiteral("h")).toString());
        reply(sequence, done ? OEHOOK_OK : OEHOOK_E_INVALID_ARGUMENT);
        return;
    }

    // Everything else is about one message window.
    const OutlookExpressHost::Window *window = m_host.window(windowId);
    // An unknown id, including a window closed in the meantime, gets NO_SUCH_WINDOW.
    if (!window) {
        reply(sequence, OEHOOK_E_NO_SUCH_WINDOW);
        return;
    }
    QCborMap extra;
    // "message" only confirms that the window exists.
    if (operation == QLatin1String("message")) {
        reply(sequence, OEHOOK_OK);
    } else if (operation == QLatin1String("style")) {
        extra.insert(OEHookWire::kInteger, window->style);
        reply(sequence, OEHOOK_OK, extra);
    } else if (operation == QLatin1String("recipients")) {
        extra.insert(OEHookWire::kText, window->to.toUtf8());
        reply(sequence, OEHOOK_OK, extra);
    } else if (operation == QLatin1String("subject")) {
        extra.insert(OEHookWire::kText, window->subject.toUtf8());
        reply(sequence, OEHOOK_OK, extra);
    } else if (operation == QLatin1String("body")) {
        const QByteArray html = window->html.toUtf8();
        // The limit counts UTF-8 bytes, not characters.
        if (html.size() > OEHOOK_MAX_TEXT) {
            reply(sequence, OEHOOK_E_TOO_LARGE);
            return;
        }
        extra.insert(OEHookWire::kText, html);
        reply(sequence, OEHOOK_OK, extra);
    } else if (operation == QLatin1String("set-body")) {
        const QCborValue text = frame.value(OEHookWire::kText);
        // The new body must arrive as a CBOR byte string holding UTF-8; any other type is an
        // invalid argument.
        if (!text.isByteArray()) {
            reply(sequence, OEHOOK_E_INVALID_ARGUMENT);
            return;
        }
        const bool done = m_host.setBodyFromPlugin(windowId, QString::fromUtf8(text.toByteArray()));
        // When the host declines the change, the plug-in gets REFUSED rather than
        // INVALID_ARGUMENT.
        reply(sequence, done ? OEHOOK_OK : OEHOOK_E_REFUSED);
    } else {
        reply(sequence, OEHOOK_E_INVALID_ARGUMENT);
    }
}
