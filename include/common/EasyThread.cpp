#include "common/EasyThread.h"

#include "common/ThreadHandle.h"
#include "common/Tick.h"

#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int32_t STATE_IDLE = 0;
constexpr int32_t STATE_STARTING = 1;
constexpr int32_t STATE_SUSPENDED = 2;
constexpr int32_t STATE_RUNNING = 3;
constexpr int32_t STATE_ENDING = 4;
constexpr uint32_t POLL_MS = 10;

// Marks the handle ended however the thread leaves: by returning or by being
// cancelled (cancellation unwinds the stack and runs this destructor).
class EndMarker {
public:
    explicit EndMarker(std::shared_ptr<CThreadHandle> handle)
        : m_handle(std::move(handle))
    {
    }
    ~EndMarker() { m_handle->MarkEnded(); }
    EndMarker(const EndMarker&) = delete;
    EndMarker& operator=(const EndMarker&) = delete;

private:
    std::shared_ptr<CThreadHandle> m_handle;
};

} // namespace

struct CEasyThread::LaunchArgs {
    CEasyThread* pThread;
    std::shared_ptr<CThreadHandle> handle;
};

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

    auto handle = std::make_shared<CThreadHandle>();
    auto* pArgs = new LaunchArgs { this, handle };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int nError = pthread_create(&thread, &attributes, &CEasyThread::ThreadProc, pArgs);
    pthread_attr_destroy(&attributes);
    if (nError != 0) {
        delete pArgs;
        return false;
    }
    handle->SetThread(thread);
    // The new thread waits for Release, so it cannot end (and clear the
    // fields) before they are stored here.
    m_dwThreadId.store(handle->WaitAnnounced());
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

void* CEasyThread::ThreadProc(void* pArgs)
{
    std::unique_ptr<LaunchArgs> args(static_cast<LaunchArgs*>(pArgs));
    const std::shared_ptr<CThreadHandle> handle = args->handle;
    EndMarker endMarker(handle);
    const auto dwThreadId = static_cast<uint32_t>(gettid());
    handle->AnnounceStarted(dwThreadId);
    handle->WaitReleased();

    CEasyThread* self = args->pThread;
    if (self->OnThreadStart() != 0) {
        self->m_nState.exchange(STATE_RUNNING);
        self->ThreadMain();
    }
    self->m_nState.exchange(STATE_ENDING);
    self->OnThreadEnd();
    // The id and handle are cleared before the idle state is published: once
    // the owner sees state 0 it may delete this object.
    self->ForgetThread(handle, dwThreadId);
    self->m_nState.exchange(STATE_IDLE);
    return nullptr;
}

void CEasyThread::ForgetThread(const std::shared_ptr<CThreadHandle>& handle, uint32_t dwThreadId)
{
    // A newer Start may already have stored its own thread: leave that alone.
    uint32_t dwExpected = dwThreadId;
    m_dwThreadId.compare_exchange_strong(dwExpected, 0);
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_hThread == handle)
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
    while (nState != STATE_IDLE && !m_nState.compare_exchange_weak(nState, STATE_ENDING)) {
    }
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
