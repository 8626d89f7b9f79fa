/*
 * Starts a detached thread and shares one handle between it and its launcher. Launch passes the
 * body over in a heap block, and ThreadProc announces its thread id before running the body, which
 * is what Launch waits for. Two semaphores carry the announcement and the release, while m_lock
 * guards the thread ids and the ended flag.
 */
#include "common/ThreadHandle.h"

#include <unistd.h>

#include <cerrno>

namespace {

void WaitSemaphore(sem_t* semaphore)
{
    // A signal handler may interrupt the wait with EINTR without any post, so the wait is taken up
    // again.
    while (sem_wait(semaphore) != 0 && errno == EINTR) { }
}

// Marks the handle ended however the thread leaves: cancellation unwinds the
// stack and runs this destructor too.
class EndMarker {
public:
    explicit EndMarker(std::function<void()> onEnd)
        : m_onEnd(std::move(onEnd))
    {
    }
    ~EndMarker() { m_onEnd(); }
    EndMarker(const EndMarker&) = delete;
    EndMarker& operator=(const EndMarker&) = delete;

private:
    std::function<void()> m_onEnd;
};

} // namespace

// Owned by Launch until pthread_create succeeds, then by ThreadProc. Its handle keeps the
// semaphores alive even if the launcher drops its own pointer.
struct CThreadHandle::LaunchArgs {
    std::shared_ptr<CThreadHandle> handle;
    Body body;
};

std::shared_ptr<CThreadHandle> CThreadHandle::Launch(Body body)
{
    auto handle = std::make_shared<CThreadHandle>();
    auto* pArgs = new LaunchArgs { handle, std::move(body) };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int nError = pthread_create(&thread, &attributes, &CThreadHandle::ThreadProc, pArgs);
    pthread_attr_destroy(&attributes);
    if (nError != 0) {
        // No thread was started to take the block over, so it is freed here.
        delete pArgs;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(handle->m_lock);
        handle->m_thread = thread;
        handle->m_bHasThread = true;
    }
    WaitSemaphore(&handle->m_semAnnounced);
    return handle;
}

void* CThreadHandle::ThreadProc(void* pArgs)
{
    std::unique_ptr<LaunchArgs> args(static_cast<LaunchArgs*>(pArgs));
    const std::shared_ptr<CThreadHandle> handle = args->handle;
    // Declared after args and handle, so it is destroyed before them: the thread is marked ended
    // while the body object still exists.
    EndMarker endMarker([handle] { handle->MarkEnded(); });
    handle->Announce(static_cast<uint32_t>(gettid()));
    // Cancellation unwinds through the body as well; a catch (...) in it must rethrow, or glibc
    // aborts the process.
    args->body(*handle);
    return nullptr;
}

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

void CThreadHandle::Announce(uint32_t dwThreadId)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_dwThreadId = dwThreadId;
    }
    // Posted after the id is stored, so ThreadId is already valid when Launch returns.
    sem_post(&m_semAnnounced);
}

uint32_t CThreadHandle::ThreadId()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dwThreadId;
}

void CThreadHandle::Release()
{
    // The semaphore keeps the post, so a Release that comes before WaitReleased is not lost.
    sem_post(&m_semReleased);
}

void CThreadHandle::WaitReleased()
{
    WaitSemaphore(&m_semReleased);
}

void CThreadHandle::MarkEnded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnded = true;
}

bool CThreadHandle::HasEnded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bEnded;
}

void CThreadHandle::Cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A detached thread's id may be invalid once it ends. MarkEnded needs the same lock, so the
    // thread cannot finish between this check and the cancel.
    if (m_bHasThread && !m_bEnded)
        pthread_cancel(m_thread);
}
