#include "MTimeOutSupport.h"

#include "AppError.h"
#include "CTimeout.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <limits>

namespace {

// The hidden object that owns every platform timer of the process.
class TimerWindow : public QObject
{
public:
    TimerWindow() { setObjectName(QStringLiteral("TIMER_WINDOW")); }

    // Owner identity -> running Qt timer (0 while stopped).
    QHash<quintptr, int> running;
    QHash<int, quintptr> owners;
    QHash<quintptr, QPointer<CTimeout>> registered;

    void stop(quintptr id)
    {
        const int qtTimer = running.value(id, 0);
        if (qtTimer != 0) {
            killTimer(qtTimer);
            owners.remove(qtTimer);
        }
        running.insert(id, 0);
    }

    bool start(quintptr id, int milliseconds)
    {
        stop(id);
        const int qtTimer = startTimer(milliseconds, Qt::PreciseTimer);
        if (qtTimer == 0)
            return false;
        running.insert(id, qtTimer);
        owners.insert(qtTimer, id);
        return true;
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        const quintptr id = owners.value(event->timerId(), 0);
        CTimeout *owner = registered.value(id);
        if (!owner)
            return;
        try {
            owner->deliverTick();
        } catch (...) {
            // A failing subscriber must not take the event loop down with it.
        }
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
    window()->registered.insert(id, owner);
    if (!window()->start(id, ms)) {
        window()->registered.remove(id);
        throw AppError(17002, QStringLiteral("MTimeOutSupport.RegisterTimer"), QStringLiteral("Cannot create the timer"));
    }
    return id;
}

void MTimeOutSupport::RearmTimer(quintptr id, qint32 seconds)
{
    int ms = 0;
    if (!window() || !window()->registered.contains(id) || !milliseconds(seconds, ms))
        return;
    window()->start(id, ms);
}

void MTimeOutSupport::KillTimer(quintptr id)
{
    if (window() && window()->registered.contains(id))
        window()->stop(id);
}

void MTimeOutSupport::ReleaseTimer(quintptr id)
{
    if (!window())
        return;
    window()->stop(id);
    window()->running.remove(id);
    window()->registered.remove(id);
}
