#include "channel/ProcCallbackThread.h"

#include "channel/CallbackQueue.h"
#include "channel/ProcProxyManager.h"
#include "common/BurstHint.h"

#include <chrono>

namespace {

constexpr uint32_t kStopWaitMs = 5000;
// After a command the main client's next one often follows within tens of
// microseconds (it answers our event): the queue is watched this long before
// the thread sleeps (see BoundedSpin.h). Only after data records, so an idle
// or merely connected endpoint never spins, and only while the commands come
// that soon (see BurstHint.h).
constexpr std::chrono::microseconds kWatchAfterData { 200 };

} // namespace

CProcCallbackThread::CProcCallbackThread(CProcProxyManager& endpoint, CallbackQueue& queue)
    : m_endpoint(endpoint)
    , m_queue(queue)
{
}

CProcCallbackThread::~CProcCallbackThread()
{
    Stop(kStopWaitMs);
}

int CProcCallbackThread::OnThreadStart()
{
    return 1;
}

void CProcCallbackThread::ThreadMain()
{
    bool bAfterData = false;
    BurstHint burst(kWatchAfterData);
    while (!m_endpoint.IsStopping()) {
        const auto waitStart = std::chrono::steady_clock::now();
        const std::optional<ChannelRecord> record
            = m_queue.WaitPop(m_endpoint.m_lStop, bAfterData ? burst.Watch() : std::chrono::microseconds(0));
        if (!record)
            return;
        if (bAfterData)
            burst.Waited(std::chrono::steady_clock::now() - waitStart);
        m_endpoint.Deliver(*record);
        bAfterData = record->nType == vanduProcClient::REC_DATA;
    }
}
