// The hand-over from the channel's callback thread to the main thread: a
// bounded first-in first-out queue of received records. Each record keeps
// only its valid bytes, so a queue full of small commands stays small; the
// wake-up hook lets the main loop sleep until a record lands instead of
// polling for it; a consumer that says it is watching the queue gets none.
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
    bool MayHaveRecords() const { return m_nCount.load() != 0; }
    // A consumer that watches needs no wake-up: a record that lands in the
    // empty queue between these two skips onFirstRecord. StopWatching tells
    // whether a record is queued, so that none that skipped it is slept on.
    void StartWatching() { m_bWatched.store(true); }
    bool StopWatching();

private:
    mutable std::mutex m_lock;
    std::deque<MainRecord> m_records;
    // m_records.size(), written under m_lock. It and m_bWatched are read and
    // written in one order for all threads (sequentially consistent): a
    // push reads the flag after its count, StopWatching the count after the
    // flag, so at least one of the two sees the other.
    std::atomic<size_t> m_nCount { 0 };
    std::atomic<bool> m_bWatched { false };
    std::function<void()> m_onFirstRecord;
};
