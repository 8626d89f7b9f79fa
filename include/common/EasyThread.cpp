#include "common/EasyThread.h"

#include "common/ThreadHandle.h"
#include "common/Tick.h"

namespace {

constexpr int32_t STATE_IDLE = 0;
constexpr int32_t STATE_STARTING = 1;
constexpr int32_t STATE_SUSPENDED = 2;
constexpr int32_t STATE_RUNNING = 3;
constexpr int32_t STATE_ENDING = 4;
constexpr uint32_t POLL_MS = 10;

} // namespace

CEasyThread::CEasyThread()
    : m_dwThreadId(0)
    , m_nState(STATE_IDLE)
    , m_bStop(0)
{
}

CEasyThread::~CEasyThread()
{
    Stop(5000);
}

bool CEasyThread::Start(bool bSuspended, uint32_t dwWaitMs)
{
    if (m_nState.load() == STATE_RUNNING)
        return false;
    m_nState.store(STATE_STARTING);
    m_bStop.store(0);

    // The body waits at the gate, so the thread cannot end (and clear the
    // fields) before they are stored here.
    auto handle = CThreadHandle::Launch([this](CThreadHandle& self) {
        self.WaitReleased();
        RunThread(self);
    });
    if (!handle)
        return false;
    m_dwThreadId.store(handle->ThreadId());
    {
        std::lock_guard<std::mutex> guard(m_handleLock);
        m_hThread = handle;
    }
    if (bSuspended) {
        m_nState.exchange(STATE_SUSPENDED);
        return true;
    }
    handle->Release();
    WaitStarted(dwWaitMs);
    return true;
}

void CEasyThread::RunThread(CThreadHandle& handle)
{
    const uint32_t dwThreadId = handle.ThreadId();
    if (OnThreadStart() != 0) {
        m_nState.exchange(STATE_RUNNING);
        ThreadMain();
    }
    m_nState.exchange(STATE_ENDING);
    OnThreadEnd();
    // The id and handle are cleared before the idle state is published: once
    // the owner sees state 0 it may delete this object.
    ForgetThread(&handle, dwThreadId);
    m_nState.exchange(STATE_IDLE);
}

void CEasyThread::ForgetThread(const CThreadHandle* pHandle, uint32_t dwThreadId)
{
    // A newer Start may already have stored its own thread: leave that alone.
    uint32_t dwExpected = dwThreadId;
    m_dwThreadId.compare_exchange_strong(dwExpected, 0);
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_hThread.get() == pHandle)
        m_hThread.reset();
}

void CEasyThread::Stop(uint32_t dwWaitMs)
{
    RequestStop();
    if (!WaitStopped(dwWaitMs))
        Terminate();
}

void CEasyThread::RequestStop()
{
    m_bStop.exchange(1);
    // Only a thread that is not idle moves to "ending"; done as one atomic
    // step so a thread turning idle meanwhile is not pushed back to 4.
    int32_t nState = m_nState.load();
    while (nState != STATE_IDLE && !m_nState.compare_exchange_weak(nState, STATE_ENDING)) { }
}

bool CEasyThread::WaitForState(uint32_t dwWaitMs, bool (*isDone)(int32_t nState)) const
{
    if (dwWaitMs == WAIT_FOREVER) {
        while (!isDone(m_nState.load()))
            Sleep(POLL_MS);
        return true;
    }
    const uint32_t dwStart = timeGetTime();
    for (;;) {
        if (TickElapsed(dwStart, timeGetTime()) >= dwWaitMs)
            return false;
        if (isDone(m_nState.load()))
            return true;
        Sleep(POLL_MS);
    }
}

bool CEasyThread::WaitStarted(uint32_t dwWaitMs)
{
    return WaitForState(dwWaitMs, [](int32_t nState) { return nState != STATE_STARTING; });
}

bool CEasyThread::WaitStopped(uint32_t dwWaitMs)
{
    return WaitForState(dwWaitMs, [](int32_t nState) { return nState == STATE_IDLE; });
}

std::shared_ptr<CThreadHandle> CEasyThread::CurrentHandle()
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    return m_hThread;
}

void CEasyThread::Terminate()
{
    if (const auto handle = CurrentHandle())
        handle->Cancel();
}

bool CEasyThread::IsRunning() const
{
    return m_nState.load() == STATE_RUNNING;
}

int CEasyThread::OnThreadStart()
{
    return 1;
}

void CEasyThread::ThreadMain()
{
    for (;;) {
        if (m_bStop.load() != 0)
            return;
        if (ThreadStep() == 0)
            return;
    }
}

int CEasyThread::ThreadStep()
{
    return 1;
}

void CEasyThread::OnThreadEnd()
{
}
