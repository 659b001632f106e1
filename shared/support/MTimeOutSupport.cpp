#include "MTimeOutSupport.h"

#include "AppError.h"
#include "CTimeout.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <limits>

namespace {

// The hidden object that owns every platform timer of the process.
//
// A reply timeout is re-armed for every piece of an upload, hundreds of
// thousands of times a second. Re-arming therefore only moves the timer's
// due time; the Qt timer behind it is touched when it fires, when it would
// fire too late, or when the timer stops.
class TimerWindow : public QObject
{
public:
    TimerWindow() { setObjectName(QStringLiteral("TIMER_WINDOW")); }

    struct Timer {
        QPointer<CTimeout> owner;
        int intervalMs = 0;
        QDeadlineTimer due{QDeadlineTimer::Forever};
        int qtTimer = 0;          // 0 while stopped
        qint64 qtDueMs = 0;       // when the running Qt timer fires, in the deadline's clock
    };

    QHash<quintptr, Timer> timers;
    QHash<int, quintptr> byQtTimer;

    void stop(Timer &timer)
    {
        if (timer.qtTimer != 0) {
            killTimer(timer.qtTimer);
            byQtTimer.remove(timer.qtTimer);
            timer.qtTimer = 0;
        }
        timer.due = QDeadlineTimer(QDeadlineTimer::Forever);
    }

    // Arms `timer` to fire `milliseconds` from now; false when the platform refuses.
    bool arm(quintptr id, Timer &timer, int milliseconds)
    {
        timer.intervalMs = milliseconds;
        timer.due = QDeadlineTimer(milliseconds, Qt::PreciseTimer);
        if (timer.qtTimer != 0 && timer.qtDueMs <= timer.due.deadline())
            return true; // fires early and is moved on then
        return schedule(id, timer, milliseconds);
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        const quintptr id = byQtTimer.value(event->timerId(), 0);
        auto it = timers.find(id);
        if (it == timers.end()) {
            killTimer(event->timerId());
            return;
        }
        Timer &timer = *it;
        const qint64 remaining = timer.due.remainingTime();
        if (remaining > 0) {
            schedule(id, timer, static_cast<int>(remaining));
            return;
        }
        // Ticks repeat every interval until stopped.
        timer.due = QDeadlineTimer(timer.intervalMs, Qt::PreciseTimer);
        schedule(id, timer, timer.intervalMs);
        CTimeout *owner = timer.owner;
        if (!owner)
            return;
        try {
            owner->deliverTick();
        } catch (...) {
            // A failing subscriber must not take the event loop down with it.
        }
    }

private:
    bool schedule(quintptr id, Timer &timer, int milliseconds)
    {
        if (timer.qtTimer != 0) {
            killTimer(timer.qtTimer);
            byQtTimer.remove(timer.qtTimer);
        }
        timer.qtTimer = startTimer(milliseconds, Qt::PreciseTimer);
        if (timer.qtTimer == 0)
            return false;
        timer.qtDueMs = QDeadlineTimer(milliseconds, Qt::PreciseTimer).deadline();
        byQtTimer.insert(timer.qtTimer, id);
        return true;
    }
};

TimerWindow *&window()
{
    static TimerWindow *instance = nullptr;
    return instance;
}

bool milliseconds(qint32 seconds, int &result)
{
    const qint64 ms = static_cast<qint64>(seconds) * 1000;
    if (ms > std::numeric_limits<int>::max() || ms < std::numeric_limits<int>::min())
        return false;
    result = static_cast<int>(ms);
    return true;
}

} // namespace

void MTimeOutSupport::CreateTimer()
{
    if (window())
        return;
    try {
        window() = new TimerWindow;
    } catch (...) {
        throw AppError(17001, QStringLiteral("MTimeOutSupport.CreateTimer"),
                       QStringLiteral("Cannot create the timer window."));
    }
}

quintptr MTimeOutSupport::RegisterTimer(qint32 seconds, CTimeout *owner)
{
    int ms = 0;
    if (!milliseconds(seconds, ms))
        throw AppError(AppError::Overflow, QStringLiteral("MTimeOutSupport.RegisterTimer"), QStringLiteral("Overflow"));
    CreateTimer();
    const auto id = reinterpret_cast<quintptr>(owner);
    TimerWindow::Timer &timer = window()->timers[id];
    timer.owner = owner;
    if (!window()->arm(id, timer, ms)) {
        window()->timers.remove(id);
        throw AppError(17002, QStringLiteral("MTimeOutSupport.RegisterTimer"), QStringLiteral("Cannot create the timer"));
    }
    return id;
}

void MTimeOutSupport::RearmTimer(quintptr id, qint32 seconds)
{
    int ms = 0;
    if (!window() || !milliseconds(seconds, ms))
        return;
    auto it = window()->timers.find(id);
    if (it != window()->timers.end())
        window()->arm(id, *it, ms);
}

void MTimeOutSupport::KillTimer(quintptr id)
{
    if (!window())
        return;
    auto it = window()->timers.find(id);
    if (it != window()->timers.end())
        window()->stop(*it);
}

void MTimeOutSupport::ReleaseTimer(quintptr id)
{
    if (!window())
        return;
    auto it = window()->timers.find(id);
    if (it == window()->timers.end())
        return;
    window()->stop(*it);
    window()->timers.erase(it);
}
