/*
 * Hands records from producers to a waiting consumer: one mutex guards the deque, and an atomic
 * copy of its size lets the consumer spin without taking that mutex.
 */
#include "channel/CallbackQueue.h"

#include "common/BoundedSpin.h"

bool CallbackQueue::Push(ChannelRecord record)
{
    {
        std::lock_guard lock(m_lock);
        if (m_records.size() >= kCapacity)
            return false;
        m_records.push_back(std::move(record));
        m_nCount.store(m_records.size(), std::memory_order_release);
    }
    m_recordsWaiting.notify_one();
    return true;
}

std::optional<ChannelRecord> CallbackQueue::WaitPop(
    const std::atomic<int32_t>& lStop, std::chrono::microseconds watch)
{
    // The spin's outcome is not used: the wait below decides again under the lock, so a spin that
    // times out merely leads to sleeping.
    if (watch.count() > 0)
        SpinUntil([&] { return m_nCount.load(std::memory_order_acquire) != 0 || lStop.load() != 0; }, watch);
    std::unique_lock lock(m_lock);
    m_recordsWaiting.wait(lock, [&] { return lStop.load() != 0 || !m_records.empty(); });
    // Tested before the queue is touched, so a stop wins even when records are waiting.
    if (lStop.load() != 0)
        return std::nullopt;
    ChannelRecord record = std::move(m_records.front());
    m_records.pop_front();
    m_nCount.store(m_records.size(), std::memory_order_release);
    return record;
}

void CallbackQueue::WakeWaiters()
{
    // Taking the lock orders the wake-up after a waiter's look at the flag.
    std::lock_guard lock(m_lock);
    m_recordsWaiting.notify_all();
}

std::size_t CallbackQueue::Size() const
{
    std::lock_guard lock(m_lock);
    return m_records.size();
}
