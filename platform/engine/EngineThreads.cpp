/*
 * Keeps the process-wide UI and IO threads and routes the global task functions to them by thread
 * id. A shared mutex guards the two pointers, not the threads' own queues. Before Start, after
 * Stop, or for another id, posting fails and IsOn is false.
 */
#include "platform/engine/EngineThreads.h"

EngineThreads& EngineThreads::Instance()
{
    static EngineThreads threads;
    return threads;
}

void EngineThreads::Start(std::function<std::unique_ptr<EngineThreadPump>()> uiPumpFactory)
{
    // Each constructor waits for its new thread to start, so both are made before the mutex is
    // taken.
    auto ui = std::make_unique<EngineThread>("engine-ui", std::move(uiPumpFactory));
    auto io = std::make_unique<EngineThread>("engine-io");
    std::unique_lock lock(m_mutex);
    m_ui = std::move(ui);
    m_io = std::move(io);
}

void EngineThreads::Stop()
{
    std::unique_ptr<EngineThread> ui;
    std::unique_ptr<EngineThread> io;
    {
        // Shared, because tasks still running while a thread is joined may call Post or IsOn; an
        // exclusive lock would deadlock with them.
        std::shared_lock lock(m_mutex);
        if (m_io)
            m_io->Stop();
        if (m_ui)
            m_ui->Stop();
    }
    std::unique_lock lock(m_mutex);
    // Both locals were declared before the lock, so the thread objects are destroyed after it is
    // released.
    ui = std::move(m_ui);
    io = std::move(m_io);
}

bool EngineThreads::Post(CefThreadId id, CefRefPtr<CefTask> task, int64_t delayMs)
{
    std::shared_lock lock(m_mutex);
    EngineThread* thread = id == TID_UI ? m_ui.get() : id == TID_IO ? m_io.get() : nullptr;
    return thread && thread->Post(task, delayMs);
}

bool EngineThreads::IsOn(CefThreadId id)
{
    std::shared_lock lock(m_mutex);
    EngineThread* thread = id == TID_UI ? m_ui.get() : id == TID_IO ? m_io.get() : nullptr;
    return thread && thread->IsCurrent();
}

bool EngineThreads::IsRunning()
{
    std::shared_lock lock(m_mutex);
    return m_ui != nullptr;
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task)
{
    return EngineThreads::Instance().Post(threadId, task, 0);
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms)
{
    return EngineThreads::Instance().Post(threadId, task, delay_ms);
}

bool CefCurrentlyOn(CefThreadId threadId)
{
    return EngineThreads::Instance().IsOn(threadId);
}
