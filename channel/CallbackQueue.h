// The first-in first-out queue that carries records from the socket and guard
// threads to the callback thread. It holds at most kCapacity records; a record
// pushed onto a full queue is dropped and the producer goes on. The consumer
// sleeps on a condition variable until a record or the stop request arrives,
// after watching the queue for a moment when asked to (a burst is likely).
#pragma once

#include "channel/ChannelRecord.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

class CallbackQueue {
public:
    static constexpr std::size_t kCapacity = 5000;

    // False when the queue was full and the record was dropped.
    bool Push(ChannelRecord record);
    // The oldest record; waits while the queue is empty, first watching it
    // for up to watch without sleeping. Returns none as soon as lStop is
    // nonzero (records still queued stay undelivered).
    std::optional<ChannelRecord> WaitPop(
        const std::atomic<int32_t>& lStop, std::chrono::microseconds watch = std::chrono::microseconds(0));
    // Wakes a waiting WaitPop so that it sees the stop flag set before.
    void WakeWaiters();
    std::size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_recordsWaiting;
    std::deque<ChannelRecord> m_records;
    std::atomic<std::size_t> m_nCount { 0 }; // m_records.size(), written under m_lock
};
