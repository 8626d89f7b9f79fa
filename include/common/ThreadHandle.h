// The Linux stand-in for a Windows thread handle: it names one POSIX thread
// and stays valid after that thread has ended, so a forced end asked for late
// (CEasyThread::Stop after CEasyThread::Terminate) never reaches a thread that
// no longer exists or a reused thread id. The wrapper and the thread itself
// share it; the thread marks it ended as it leaves, normally or by cancellation.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstdint>
#include <mutex>

class CThreadHandle {
public:
    CThreadHandle();
    virtual ~CThreadHandle();
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;

    // Called on the new thread: records its id and tells the creator it is there.
    void AnnounceStarted(uint32_t dwThreadId);
    // Called by the creator: waits for AnnounceStarted and returns the id.
    uint32_t WaitAnnounced();
    // The creator lets the thread run its body (a suspended start never does).
    void Release();
    // Called on the new thread: blocks until Release (a cancellation point).
    void WaitReleased();

    void SetThread(pthread_t thread);
    void MarkEnded();
    // Asks the thread to end at its next cancellation point; no-op once ended.
    void Cancel();

private:
    std::mutex m_lock;
    pthread_t m_thread {};
    bool m_bHasThread = false;
    bool m_bEnded = false;
    uint32_t m_dwThreadId = 0;
    sem_t m_semAnnounced;
    sem_t m_semReleased;
};
