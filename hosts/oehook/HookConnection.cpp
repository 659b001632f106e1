/*
 * Runs the connection behind every hook handle. The retry timer calls knock() until the endpoint
 * answers, and connected() then sends a hello. The hello's OK reply starts a new numbered run and
 * queues Init. call() writes a request and blocks on the socket until its reply is parked in
 * m_replies, the deadline passes or the run ends. Incoming events become Pending entries that
 * dispatch() delivers one per event-loop pass. endRun() drops parked replies, queues Shutdown for
 * an attached run and restarts the retry timer unless close() was called.
 */
#include "HookConnection.h"

#include "OEHookObjects.h"
#include "OEHookWire.h"

#include <QCborValue>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// A missing or non-integer result counts as refused; so does any code outside OK..NO_MEMORY, e.g.
// 99 or -5.
oehook_result resultOf(const QCborMap &reply)
{
    const qint64 code = reply.value(OEHookWire::kResult).toInteger(OEHOOK_E_REFUSED);
    // Only the codes this interface knows may reach the plug-in.
    if (code < OEHOOK_OK || code > OEHOOK_E_NO_MEMORY)
        return OEHOOK_E_REFUSED;
    return static_cast<oehook_result>(code);
}

} // namespace

HookConnection::HookConnection(const oehook_init_events &events)
    : m_events(events)
    , m_socket(new QLocalSocket(this))
    , m_retry(new QTimer(this))
{
    // Parented to this object, the socket and timer are deleted with it.
    m_retry->setInterval(kRetryMs);
    connect(m_retry, &QTimer::timeout, this, &HookConnection::knock);
    connect(m_socket, &QLocalSocket::connected, this, &HookConnection::connected);
    connect(m_socket, &QLocalSocket::disconnected, this, &HookConnection::disconnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &HookConnection::readAvailable);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        // A refused or missing endpoint: Outlook Express is not there (yet).
        if (m_socket->state() == QLocalSocket::UnconnectedState && !m_closed)
            m_retry->start();
    });
}

// m_closed is set before the abort so the error handler starts no retry, and the signals are cut
// so no Shutdown is queued from a dying object.
HookConnection::~HookConnection()
{
    m_closed = true;
    m_socket->disconnect(this);
    m_socket->abort();
}

void HookConnection::start()
{
    // A connect that fails at once leaves the socket unconnected; the timer then knocks again
    // every kRetryMs.
    knock();
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        m_retry->start();
}

void HookConnection::close()
{
    m_closed = true;
    m_retry->stop();
    m_pending.clear();
    m_attached = false;
    // Signals are cut before the abort, so this end raises no Shutdown event.
    m_socket->disconnect(this);
    m_socket->abort();
}

void HookConnection::knock()
{
    if (m_closed || m_socket->state() != QLocalSocket::UnconnectedState)
        return;
    // Bytes left from the previous connection must not prefix the new stream.
    m_buffer.clear();
    m_socket->connectToServer(OEHookWire::endpointPath());
}

void HookConnection::connected()
{
    m_retry->stop();
    QCborMap hello;
    hello.insert(OEHookWire::kKind, OEHookWire::Request);
    // The hello's sequence is remembered so handleFrame can tell its reply from all others.
    m_helloSequence = ++m_lastSequence;
    hello.insert(OEHookWire::kSequence, m_helloSequence);
    hello.insert(OEHookWire::kOperation, QStringLiteral("hello"));
    hello.insert(QStringLiteral("v"), OEHOOK_API_VERSION);
    write(hello);
}

void HookConnection::disconnected()
{
    if (!m_ending)
        endRun(false);
}

void HookConnection::endRun(bool abortSocket)
{
    // Read before clearing, so Shutdown is queued only for a run that had passed the greeting.
    const bool wasAttached = m_attached;
    m_attached = false;
    // Replies of the ended run can never answer a call of a later one.
    m_replies.clear();
    if (abortSocket && m_socket->state() != QLocalSocket::UnconnectedState) {
        // The abort reports back through disconnected(); this run is wound up here.
        m_ending = true;
        m_socket->abort();
        m_ending = false;
    }
    m_buffer.clear();
    // A late reply to the old hello is then ignored.
    m_helloSequence = -1;
    if (wasAttached)
        queue({Pending::Shutdown, m_run});
    if (!m_closed)
        m_retry->start();
}

bool HookConnection::write(const QCborMap &message)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray bytes = OEHookWire::frame(message);
    // A short write counts as failure; callers end the run.
    if (m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    return true;
}

void HookConnection::readAvailable()
{
    // The handler stops taking frames once a frame has closed the socket; a broken stream aborts
    // the connection.
    const bool whole = OEHookWire::readFrames(*m_socket, m_buffer, [this](const QCborMap &frame) {
        handleFrame(frame);
        return m_socket->state() == QLocalSocket::ConnectedState;
    });
    if (!whole)
        endRun(true);
}

void HookConnection::handleFrame(const QCborMap &frame)
{
    // A frame without a kind reads as 0 and matches nothing.
    const qint64 kind = frame.value(OEHookWire::kKind).toInteger();
    const qint64 sequence = frame.value(OEHookWire::kSequence).toInteger(-1);
    if (kind == OEHookWire::Reply) {
        if (sequence == m_helloSequence && m_helloSequence >= 0) {
            m_helloSequence = -1;
            if (resultOf(frame) != OEHOOK_OK) {
                endRun(true);
                return;
            }
            m_attached = true;
            // The run number grows with each accepted hello, so objects made in an earlier run
            // stop passing isRun().
            ++m_run;
            queue({Pending::Init, m_run});
        } else if (m_attached && sequence > 0 && sequence <= m_lastSequence) {
            m_replies.insert(sequence, frame);
        }
        return;
    }
    if (kind != OEHookWire::Event || !m_attached)
        return;
    const QString operation = frame.value(OEHookWire::kOperation).toString();
    Pending event{Pending::NewWindow, m_run};
    event.window = static_cast<qint32>(frame.value(OEHookWire::kWindow).toInteger());
    if (operation == QLatin1String("newwnd")) {
        event.type = Pending::NewWindow;
    } else if (operation == QLatin1String("click")) {
        event.type = Pending::Click;
        event.button = static_cast<quint32>(frame.value(OEHookWire::kButton).toInteger());
    } else if (operation == QLatin1String("send")) {
        event.type = Pending::Send;
        // The event's sequence is kept so the decision notice can name it.
        event.sequence = sequence;
    } else {
        return;
    }
    queue(event);
}

oehook_result HookConnection::call(quint64 run, QCborMap request, QCborMap *reply)
{
    if (!isRun(run))
        return OEHOOK_E_NOT_ATTACHED;
    // The request gets a fresh sequence from the same counter as the hello.
    const qint64 sequence = ++m_lastSequence;
    request.insert(OEHookWire::kKind, OEHookWire::Request);
    request.insert(OEHookWire::kSequence, sequence);
    if (!write(request)) {
        endRun(true);
        return OEHOOK_E_NOT_ATTACHED;
    }
    const QDeadlineTimer deadline(kCallTimeoutMs);
    for (;;) {
        // Frames already buffered are handled first; events among them are only queued, so no
        // callback runs during a call.
        readAvailable();
        const auto found = m_replies.find(sequence);
        if (found != m_replies.end()) {
            const QCborMap answer = found.value();
            m_replies.erase(found);
            if (reply)
                *reply = answer;
            return resultOf(answer);
        }
        // Handling frames can end the run, e.g. on a broken stream.
        if (!isRun(run))
            return OEHOOK_E_NOT_ATTACHED;
        if (deadline.hasExpired()) {
            endRun(true);
            return OEHOOK_E_TIMEOUT;
        }
        // Waits at least 1 ms; a timeout while still connected just loops back to the deadline
        // check.
        if (!m_socket->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))
            && m_socket->state() != QLocalSocket::ConnectedState) {
            // A reply that arrived just before the close still counts.
            readAvailable();
            if (m_replies.contains(sequence))
                continue;
            endRun(true);
            return OEHOOK_E_NOT_ATTACHED;
        }
    }
}

void HookConnection::notice(quint64 run, QCborMap message)
{
    if (!isRun(run))
        return;
    message.insert(OEHookWire::kKind, OEHookWire::Notice);
    if (!write(message))
        endRun(true);
}

void HookConnection::queue(const Pending &event)
{
    // After close() no event is queued.
    if (m_closed)
        return;
    m_pending.append(event);
    scheduleDispatch();
}

void HookConnection::scheduleDispatch()
{
    // At most one zero-delay timer is pending at a time.
    if (m_dispatchScheduled || m_pending.isEmpty())
        return;
    m_dispatchScheduled = true;
    QTimer::singleShot(0, this, &HookConnection::dispatch);
}

void HookConnection::dispatch()
{
    m_dispatchScheduled = false;
    // A handler that shows a modal dialog runs the event loop again; its events wait.
    if (m_dispatching || m_pending.isEmpty() || m_closed)
        return;
    // The handler may release the last object that holds this connection.
    const std::shared_ptr<HookConnection> keep = shared_from_this();
    m_dispatching = true;
    const Pending event = m_pending.takeFirst();
    deliver(event);
    m_dispatching = false;
    // One event per pass; the next gets its own turn of the event loop.
    scheduleDispatch();
}

void HookConnection::deliver(const Pending &event)
{
    switch (event.type) {
    case Pending::Init:
        if (m_events.on_init_oex)
            m_events.on_init_oex(m_events.context);
        break;
    case Pending::Shutdown:
        if (m_events.on_shutdown_oex)
            m_events.on_shutdown_oex(m_events.context);
        break;
    case Pending::NewWindow:
        // Iterates a copy and rechecks membership, because a callback may release a root; roots of
        // an older run are skipped.
        for (oehook_oe *root : QList<oehook_oe *>(m_roots)) {
            if (m_roots.contains(root) && root->run == event.run && root->events.on_new_msg_wnd)
                root->events.on_new_msg_wnd(root->events.context, event.window);
        }
        break;
    case Pending::Click: {
        oehook_button *button = m_buttons.value(event.button);
        if (button && button->run == event.run && button->events.on_msg_wnd_click)
            button->events.on_msg_wnd_click(button->events.context, event.window);
        break;
    }
    case Pending::Send: {
        qint32 holdBack = 0;
        // Any root that asks to hold wins: holds of 0 and 5 from two roots send hold true. With no
        // root the decision is still sent.
        for (oehook_oe *root : QList<oehook_oe *>(m_roots)) {
            if (!m_roots.contains(root) || root->run != event.run || !root->events.on_send_button_msg_wnd_clicked)
                continue;
            qint32 hold = 0;
            root->events.on_send_button_msg_wnd_clicked(root->events.context, event.window, &hold);
            if (hold != 0)
                holdBack = 1;
        }
        QCborMap decision;
        decision.insert(OEHookWire::kOperation, QStringLiteral("decision"));
        decision.insert(OEHookWire::kSequence, event.sequence);
        decision.insert(OEHookWire::kWindow, event.window);
        decision.insert(QStringLiteral("hold"), holdBack != 0);
        notice(event.run, decision);
        break;
    }
    }
}
