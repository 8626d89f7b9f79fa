// The Linux stand-in for a Windows thread handle: it names one detached POSIX
// thread and stays valid after that thread has ended, so a forced end asked
// for late (a second Terminate, a destructor's clean-up) never reaches a thread
// that is gone or a reused thread id. The starter and the thread share it; the
// thread marks it ended as it leaves, by returning or by being cancelled.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CThreadHandle {
public:
    using Body = std::function<void(CThreadHandle& handle)>;

    // Starts body on a new detached thread (default stack) and returns once the
    // thread has recorded its id; null when no thread could be created.
    static std::shared_ptr<CThreadHandle> Launch(Body body);

    CThreadHandle();
    virtual ~CThreadHandle();
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;

    uint32_t ThreadId();
    // A gate the body may wait at (a cancellation point) until the starter opens it.
    void Release();
    void WaitReleased();
    bool HasEnded();
    // Asks the thread to end at its next cancellation point; no-op once it ended.
    void Cancel();

private:
    struct LaunchArgs;
    static void* ThreadProc(void* pArgs);
    void Announce(uint32_t dwThreadId);
    void MarkEnded();

    std::mutex m_lock;
    pthread_t m_thread {};
    bool m_bHasThread = false;
    bool m_bEnded = false;
    uint32_t m_dwThreadId = 0;
    sem_t m_semAnnounced;
    sem_t m_semReleased;
};
