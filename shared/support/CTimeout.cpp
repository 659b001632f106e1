/*
 * Runs a periodic CTimeout through MTimeOutSupport. The first StartTimer registers the timer under
 * this object's identity, later starts and Reset re-arm it, StopTimer only halts it, and
 * destruction releases it.
 */
#include "CTimeout.h"

#include "MTimeOutSupport.h"

CTimeout::CTimeout(QObject *parent)
    : QObject(parent)
{
    MTimeOutSupport::CreateTimer();
}

CTimeout::~CTimeout()
{
    if (m_timerId != 0)
        MTimeOutSupport::ReleaseTimer(m_timerId);
}

void CTimeout::StartTimer()
{
    if (m_timeOutValue <= 0)
        return;
    // StopTimer keeps m_timerId, so a start after a stop re-arms the existing entry instead of
    // registering it a second time.
    if (m_timerId == 0)
        m_timerId = MTimeOutSupport::RegisterTimer(m_timeOutValue, this);
    else
        MTimeOutSupport::RearmTimer(m_timerId, m_timeOutValue);
}

void CTimeout::StopTimer()
{
    if (m_timerId != 0)
        MTimeOutSupport::KillTimer(m_timerId);
}

void CTimeout::Reset()
{
    if (m_timerId != 0)
        MTimeOutSupport::RearmTimer(m_timerId, m_timeOutValue);
}
