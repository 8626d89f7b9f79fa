/*
 * Runs a loop of one check and one sleep, where the check decides how long the sleep lasts. Each
 * check asks the endpoint for its state and sends whatever packet that state calls for. Two events
 * cut the sleep short: one ends the loop, the other only brings the next check forward.
 */
#include "channel/ProcGuardThread.h"

#include "channel/ProcProxyManager.h"
#include "channel/WakeEvent.h"
#include "common/Tick.h"

#include <poll.h>

namespace {

constexpr uint32_t kStopWaitMs = 5000;

} // namespace

CProcGuardThread::CProcGuardThread(CProcProxyManager& endpoint, WakeEvent& stop, WakeEvent& checkNow)
    : m_endpoint(endpoint)
    , m_stop(stop)
    , m_checkNow(checkNow)
{
}

CProcGuardThread::~CProcGuardThread()
{
    Stop(kStopWaitMs);
}

int CProcGuardThread::OnThreadStart()
{
    m_dwLastBeatTick = GetTickCount();
    m_dwBeatSeq = 0;
    return 1;
}

void CProcGuardThread::ThreadMain()
{
    m_dwLastBeatTick = GetTickCount();
    while (!m_endpoint.IsStopping()) {
        if (!Sleep(Pass()))
            return;
    }
}

bool CProcGuardThread::Sleep(uint32_t dwMs)
{
    pollfd waits[2] = { { m_stop.Fd(), POLLIN, 0 }, { m_checkNow.Fd(), POLLIN, 0 } };
    if (poll(waits, 2, static_cast<int>(dwMs)) > 0) {
        if (waits[0].revents & POLLIN)
            return false;
        // The stop event is left signalled, since the socket thread polls the same one and must
        // see it too.
        m_checkNow.Reset();
    }
    return true;
}

uint32_t CProcGuardThread::Pass()
{
    switch (m_endpoint.CheckConnection()) {
    case CProcProxyManager::STATE_CONNECTED: {
        const uint32_t dwInterval = m_endpoint.HeartbeatIntervalMs();
        const uint32_t dwSinceBeat = TickElapsed(m_dwLastBeatTick, GetTickCount());
        // With an interval of 1000 and 400 ms gone this sleeps 601 ms, so the next pass finds 1001
        // and sends.
        if (dwSinceBeat <= dwInterval)
            return dwInterval + 1 - dwSinceBeat;
        m_endpoint.SendHeartbeat(m_dwBeatSeq);
        m_dwBeatSeq += 1;
        m_dwLastBeatTick = GetTickCount();
        // The next pass looks at the miss count right after this heartbeat,
        // as a pass every 10 ms would.
        return kPassMs;
    }
    default: // STATE_CONNECTING, or just lost and connecting again
        m_endpoint.SendConnect();
        return kConnectIntervalMs;
    }
}
