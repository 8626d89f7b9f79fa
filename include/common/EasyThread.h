// CEasyThread: a worker-thread wrapper with a start/stop protocol built on a
// state word and a stop flag, polled in 10 ms steps. Subclasses override the
// virtual steps (OnThreadStart, ThreadMain, ThreadStep, OnThreadEnd); the
// channel's worker threads derive from it.
//
// States of m_nState: 0 idle, 1 starting, 2 created suspended, 3 running,
// 4 ending. A subclass that keeps the default ThreadMain must make ThreadStep
// wait, since the loop itself does not sleep. A subclass whose thread uses its
// own members must stop the thread in its own destructor: by the time the base
// destructor stops it, the subclass part is already gone.
//
// Forced end (Terminate): the thread is cancelled with pthread_cancel, which
// takes effect only at a cancellation point (Sleep, sleep and wait calls,
// blocking socket and file calls); a thread busy computing without one is not
// ended. Cancellation unwinds the thread's stack, so destructors of its local
// objects run (unlike a Windows forced end); a catch (...) that swallows the
// unwinding aborts the process, and a cancellation inside a noexcept function
// (a destructor, for instance) ends the process. OnThreadEnd is not called and
// the state word keeps its value, so a later Stop waits its full time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CThreadHandle;

class CEasyThread {
public:
    // Wait time meaning "no limit".
    static constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

    CEasyThread();
    virtual ~CEasyThread();
    CEasyThread(const CEasyThread&) = delete;
    CEasyThread& operator=(const CEasyThread&) = delete;

    // Starts a new thread unless one is running (state 3). A suspended thread
    // never runs its body; only a forced end removes it. Otherwise waits up to
    // dwWaitMs for the thread to leave the starting state; a slow start is not
    // reported. False only when no thread could be created.
    bool Start(bool bSuspended, uint32_t dwWaitMs);
    // RequestStop, then WaitStopped; forced end when the thread does not go idle in time.
    void Stop(uint32_t dwWaitMs);
    void RequestStop();
    bool WaitStarted(uint32_t dwWaitMs);
    bool WaitStopped(uint32_t dwWaitMs);
    void Terminate();
    bool IsRunning() const;

protected:
    // Runs first on the new thread; 0 gives up (ThreadMain is skipped).
    virtual int OnThreadStart();
    // Default: returns once m_bStop is set or ThreadStep gives 0.
    virtual void ThreadMain();
    // One pass of the default ThreadMain; 0 ends it.
    virtual int ThreadStep();
    // Runs last on the new thread, also when OnThreadStart gave up.
    virtual void OnThreadEnd();

    std::atomic<uint32_t> m_dwThreadId;
    std::shared_ptr<CThreadHandle> m_hThread; // guarded by m_handleLock
    std::atomic<int32_t> m_nState;
    std::atomic<int32_t> m_bStop;

private:
    void RunThread(CThreadHandle& handle);
    bool WaitForState(uint32_t dwWaitMs, bool (*isDone)(int32_t nState)) const;
    std::shared_ptr<CThreadHandle> CurrentHandle();
    void ForgetThread(const CThreadHandle* pHandle, uint32_t dwThreadId);

    std::mutex m_handleLock;
};
