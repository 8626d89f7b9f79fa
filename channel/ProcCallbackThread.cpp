#include "channel/ProcCallbackThread.h"

#include "channel/CallbackQueue.h"
#include "channel/ProcProxyManager.h"

namespace {

constexpr uint32_t kStopWaitMs = 5000;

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
    while (!m_endpoint.IsStopping()) {
        const std::optional<ChannelRecord> record = m_queue.WaitPop(m_endpoint.m_lStop);
        if (!record)
            return;
        m_endpoint.Deliver(*record);
    }
}
