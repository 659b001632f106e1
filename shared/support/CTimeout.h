#pragma once

#include <QObject>

// Raises TimeOut every TimeOutValue seconds while it runs, through the event
// loop. Reset postpones the next tick by a whole interval; ticks repeat until
// StopTimer. Destroying a CTimeout stops only its own timer.
class CTimeout : public QObject
{
    Q_OBJECT
public:
    explicit CTimeout(QObject *parent = nullptr);
    ~CTimeout() override;

    void setTimeOutValue(qint32 NewValue) { m_timeOutValue = NewValue; }
    qint32 TimeOutValue() const { return m_timeOutValue; }

    void StartTimer();
    void StopTimer();
    void Reset();

    // Called by the timer service for each tick.
    void deliverTick() { emit TimeOut(); }

signals:
    void TimeOut();

private:
    qint32 m_timeOutValue = 0;
    quintptr m_timerId = 0;
};
