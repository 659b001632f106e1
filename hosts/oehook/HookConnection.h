#pragma once

#include "oehook.h"

#include <QByteArray>
#include <QCborMap>
#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class QLocalSocket;
class QTimer;

// The library's side of the endpoint that Outlook Express holds while it runs.
// It keeps knocking while Outlook Express is away; a connection that passes the
// greeting is one run (on_init_oex), its end (orderly, killed or broken) ends
// the run (on_shutdown_oex). Calls wait for their reply on the socket alone, so
// nothing else of the program runs meanwhile; events that arrive in between
// are queued and raised later from the event loop, one at a time.
class HookConnection : public QObject, public std::enable_shared_from_this<HookConnection>
{
    Q_OBJECT
public:
    // How long a call waits for Outlook Express before the run counts as ended.
    static constexpr int kCallTimeoutMs = 10000;
    static constexpr int kRetryMs = 250;

    explicit HookConnection(const oehook_init_events &events);
    ~HookConnection() override;

    void start();
    // The owner let go of the initialisation object: no more events, no more runs.
    void close();

    // The current run, 0 while none; objects remember the run they belong to.
    quint64 run() const { return m_attached ? m_run : 0; }
    bool isRun(quint64 run) const { return m_attached && run == m_run && run != 0; }

    oehook_result call(quint64 run, QCborMap request, QCborMap *reply = nullptr);
    // A message that wants no answer; dropped when the run has ended.
    void notice(quint64 run, QCborMap message);

    void addRoot(oehook_oe *root) { m_roots.append(root); }
    void removeRoot(oehook_oe *root) { m_roots.removeAll(root); }
    void addButton(quint32 id, oehook_button *button) { m_buttons.insert(id, button); }
    void removeButton(quint32 id) { m_buttons.remove(id); }
    quint32 nextButtonId() { return ++m_lastButtonId; }

private:
    struct Pending
    {
        enum Type { Init, Shutdown, NewWindow, Click, Send } type;
        quint64 run;
        qint32 window = 0;
        quint32 button = 0;
        qint64 sequence = 0;
    };

    void knock();
    void connected();
    void disconnected();
    void readAvailable();
    void handleFrame(const QCborMap &frame);
    void endRun(bool abortSocket);
    void queue(const Pending &event);
    void scheduleDispatch();
    void dispatch();
    void deliver(const Pending &event);
    bool write(const QCborMap &message);

    oehook_init_events m_events;
    QLocalSocket *m_socket;
    QTimer *m_retry;
    QByteArray m_buffer;
    bool m_closed = false;
    bool m_ending = false;
    bool m_attached = false;
    quint64 m_run = 0;
    qint64 m_lastSequence = 0;
    qint64 m_helloSequence = -1;
    QHash<qint64, QCborMap> m_replies;
    QList<Pending> m_pending;
    bool m_dispatchScheduled = false;
    bool m_dispatching = false;
    QList<oehook_oe *> m_roots;
    QHash<quint32, oehook_button *> m_buttons;
    quint32 m_lastButtonId = 0;
};
