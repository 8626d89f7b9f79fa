/*
 * Push and Pop change the deque and its atomic count together under one mutex; the watch flag
 * stays outside it.
 */
#include "commands/MainQueue.h"

#include <utility>

MainQueue::MainQueue(std::function<void()> onFirstRecord)
    : m_onFirstRecord(std::move(onFirstRecord))
{
}

bool MainQueue::Push(MainRecord record)
{
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_records.size() >= kMaxRecords)
            return false;
        // Read under the lock before the append, so of two pushes racing into an empty queue the
        // first calls for the wake-up.
        wasEmpty = m_records.empty();
        m_records.push_back(std::move(record));
        m_nCount.store(m_records.size());
    }
    if (wasEmpty && m_onFirstRecord && !m_bWatched.load())
        m_onFirstRecord();
    return true;
}

bool MainQueue::StopWatching()
{
    // Were the count read first, a push landing in between would skip the hook unreported.
    m_bWatched.store(false);
    return m_nCount.load() != 0;
}

bool MainQueue::Pop(MainRecord& target)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_records.empty())
        return false;
    target = std::move(m_records.front());
    m_records.pop_front();
    m_nCount.store(m_records.size());
    return true;
}

bool MainQueue::Empty() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_records.empty();
}

// Can be stale on return if another thread pushes or pops.
size_t MainQueue::Size() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_records.size();
}
