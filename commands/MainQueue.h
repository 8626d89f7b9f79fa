// The hand-over from the channel's callback thread to the main thread: a
// bounded first-in first-out queue of received records. Each record keeps
// only its valid bytes, so a queue full of small commands stays small; the
// wake-up hook lets the main loop sleep until a record lands instead of
// polling for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

enum MainRecordKind : int32_t {
    MAINREC_COMMAND = 0, // data holds one decompressed command record
    MAINREC_QUIT = 1, // end the main loop; no data
};

struct MainRecord {
    int32_t kind = MAINREC_COMMAND;
    std::vector<uint8_t> data; // the record's valid bytes, nothing behind them

    int32_t size() const { return static_cast<int32_t>(data.size()); }
};

class MainQueue {
public:
    static constexpr size_t kMaxRecords = 5000;

    // onFirstRecord runs on the pushing thread, outside the lock, whenever a
    // record lands in an empty queue: the consumer drains everything it finds
    // once woken, so one wake-up per empty-to-non-empty step is enough.
    explicit MainQueue(std::function<void()> onFirstRecord = {});

    // False, and the record is dropped, when kMaxRecords are already queued.
    bool Push(MainRecord record);
    // Moves the oldest record into target; false (target unchanged) when empty.
    bool Pop(MainRecord& target);
    bool Empty() const;
    size_t Size() const;
    // A look without the lock, for a consumer that watches the queue for a
    // moment: true once a record is queued, false again once it was taken.
    bool MayHaveRecords() const { return m_nCount.load(std::memory_order_acquire) != 0; }

private:
    mutable std::mutex m_lock;
    std::deque<MainRecord> m_records;
    std::atomic<size_t> m_nCount { 0 }; // m_records.size(), written under m_lock
    std::function<void()> m_onFirstRecord;
};
