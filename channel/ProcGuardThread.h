// CProcGuardThread is the endpoint's guard thread: it sends connect packets
// about every 600 ms while not connected, a heartbeat once more than a second
// has passed while connected, and reports loss of the peer and the connect
// time-out. Between actions it sleeps until the next one is due instead of
// waking every 10 ms; Release wakes it to end, and the socket thread wakes it
// to look at the connection at once (an echo that means loss).
#pragma once

#include "common/EasyThread.h"

#include <cstdint>

class CProcProxyManager;
class WakeEvent;

class CProcGuardThread : public CEasyThread {
public:
    static constexpr uint32_t kConnectIntervalMs = 610; // one check, then 60 skipped 10 ms passes
    static constexpr uint32_t kPassMs = 10;

    CProcGuardThread(CProcProxyManager& endpoint, WakeEvent& stop, WakeEvent& checkNow);
    ~CProcGuardThread() override;

protected:
    int OnThreadStart() override;
    void ThreadMain() override;
    void OnThreadEnd() override { }

private:
    // One check of the connection; returns how long to sleep before the next.
    uint32_t Pass();
    // Sleeps up to dwMs or until woken; false when the thread is to end.
    bool Sleep(uint32_t dwMs);

    CProcProxyManager& m_endpoint;
    WakeEvent& m_stop;
    WakeEvent& m_checkNow;
    uint32_t m_dwLastBeatTick = 0;
    uint32_t m_dwBeatSeq = 0;
};
