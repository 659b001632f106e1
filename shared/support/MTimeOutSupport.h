#pragma once

#include <QtGlobal>

class CTimeout;

// The timer service behind CTimeout: one hidden object for all timers of the
// process, delivering each tick through the event loop to the CTimeout it
// belongs to. A timer is known by its owner's identity; an owner that is gone
// never gets a tick.
namespace MTimeOutSupport {

// Makes sure the hidden timer object exists; raises 17001 when it cannot.
void CreateTimer();
// Starts a periodic timer of `seconds` for `owner`; returns its identifier.
// Raises 6 (overflow) when the interval does not fit and 17002 when the
// platform refuses the timer.
quintptr RegisterTimer(qint32 seconds, CTimeout *owner);
// Restarts the countdown of the timer `id` with `seconds` (starting it again
// if it was stopped); an interval that overflows is ignored.
void RearmTimer(quintptr id, qint32 seconds);
void KillTimer(quintptr id);
// Forgets `id` entirely: its owner is being destroyed.
void ReleaseTimer(quintptr id);

} // namespace MTimeOutSupport
