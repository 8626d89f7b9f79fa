#include "common/ThreadHandle.h"

#include <cerrno>

namespace {

void WaitSemaphore(sem_t* semaphore)
{
    while (sem_wait(semaphore) != 0 && errno == EINTR) {
    }
}

} // namespace

CThreadHandle::CThreadHandle()
{
    sem_init(&m_semAnnounced, 0, 0);
    sem_init(&m_semReleased, 0, 0);
}

CThreadHandle::~CThreadHandle()
{
    sem_destroy(&m_semAnnounced);
    sem_destroy(&m_semReleased);
}

void CThreadHandle::AnnounceStarted(uint32_t dwThreadId)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_dwThreadId = dwThreadId;
    }
    sem_post(&m_semAnnounced);
}

uint32_t CThreadHandle::WaitAnnounced()
{
    WaitSemaphore(&m_semAnnounced);
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dwThreadId;
}

void CThreadHandle::Release()
{
    sem_post(&m_semReleased);
}

void CThreadHandle::WaitReleased()
{
    WaitSemaphore(&m_semReleased);
}

void CThreadHandle::SetThread(pthread_t thread)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_thread = thread;
    m_bHasThread = true;
}

void CThreadHandle::MarkEnded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnded = true;
}

void CThreadHandle::Cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bHasThread && !m_bEnded)
        pthread_cancel(m_thread);
}
