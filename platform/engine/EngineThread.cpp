/*
 * Runs tasks on a dedicated thread from a queue ordered by due time. Post inserts under the mutex
 * and then wakes the thread. Run takes one due task at a time and executes it with the mutex
 * released, so a task may itself post; with nothing due it waits on the condition variable or, if
 * there is one, in the pump. Stop raises a flag that Run obeys once no due task is left.
 */
#include "platform/engine/EngineThread.h"

#include "platform/engine/ClosureTask.h"

#include <algorithm>
#include <pthread.h>

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure)
{
    return new ClosureTask(std::move(closure));
}

EngineThread::EngineThread(std::string name, std::function<std::unique_ptr<EngineThreadPump>()> pumpFactory)
    : m_name(std::move(name))
{
    // Held while the thread is created, so Run cannot report its start until the wait below
    // releases the mutex.
    std::unique_lock lock(m_mutex);
    m_thread = std::thread([this, pumpFactory] { Run(pumpFactory); });
    // The pump exists before anyone can post, so Wake always reaches it.
    m_cv.wait(lock, [&] { return m_started; });
}

EngineThread::~EngineThread()
{
    Stop();
}

bool EngineThread::Post(CefRefPtr<CefTask> task, int64_t delayMs)
{
    if (!task)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_accepting)
            return false;
        // A negative delay counts as 0. The sequence number breaks ties, so tasks due at the same
        // instant run in posting order.
        Pending p { Clock::now() + std::chrono::milliseconds(std::max<int64_t>(delayMs, 0)), m_sequence++,
            task };
        auto at = std::upper_bound(m_tasks.begin(), m_tasks.end(), p, [](const Pending& a, const Pending& b) {
            return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
        });
        m_tasks.insert(at, std::move(p));
    }
    Wake();
    return true;
}

void EngineThread::Wake()
{
    // Run clears m_pump under this mutex before it destroys the pump, so the pointer is either
    // null or valid here.
    std::lock_guard lock(m_mutex);
    if (m_pump)
        m_pump->Wake();
    m_cv.notify_all();
}

void EngineThread::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
    }
    Wake();
    // A task may call Stop on its own thread, which cannot join itself; the loop then ends after
    // that task returns.
    if (IsCurrent()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

void EngineThread::Run(std::function<std::unique_ptr<EngineThreadPump>()> pumpFactory)
{
    // Linux takes at most 15 characters plus the terminator and refuses longer names.
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    std::unique_ptr<EngineThreadPump> pump = pumpFactory ? pumpFactory() : nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_pump = pump.get();
        m_started = true;
        m_cv.notify_all();
    }
    for (;;) {
        CefRefPtr<CefTask> task;
        int waitMs = -1;
        {
            std::unique_lock lock(m_mutex);
            auto now = Clock::now();
            // Checked before m_stopping, so tasks already due still run at shutdown.
            if (!m_tasks.empty() && m_tasks.front().due <= now) {
                task = std::move(m_tasks.front().task);
                m_tasks.pop_front();
            } else if (m_stopping) {
                // Delayed tasks not yet due are dropped at shutdown.
                m_accepting = false;
                m_tasks.clear();
                m_pump = nullptr;
                break;
            } else if (!m_tasks.empty()) {
                // Rounded up: 0.4 ms left becomes 1 ms, where 0 would make the loop spin until the
                // task is due.
                waitMs = static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(m_tasks.front().due - now).count());
            }
            if (!task && !pump) {
                if (waitMs < 0)
                    m_cv.wait(lock);
                else
                    m_cv.wait_for(lock, std::chrono::milliseconds(waitMs));
                continue;
            }
        }
        if (task) {
            task->Execute();
            // Releases the task before other work or a long wait, so what it holds is not kept
            // alive by this loop.
            task = nullptr;
            if (pump)
                pump->Dispatch();
            continue;
        }
        pump->Wait(waitMs < 0 ? 1000 : waitMs);
        pump->Dispatch();
    }
    pump.reset();
}
