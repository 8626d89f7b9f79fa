// An IVDPCCallBack for tests: records every OnRecv call with the time it
// happened and lets a test wait for records. It can hold the callback thread
// inside OnRecv (a slow or blocked user) until the test opens the gate.
#pragma once

#include "channel/IVDPC.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One mutex guards the records, the taken counts and the gate flag. A single condition variable
// serves both the held callback and the waiting tests, so wake-ups use notify_all and each waiter
// checks its own predicate again.
class RecordingCallBack : public vanduProcClient::IVDPCCallBack {
public:
    using Clock = std::chrono::steady_clock;

    struct Record {
        int32_t nType = 0;
        int32_t nLength = 0;
        std::vector<uint8_t> data;
        int32_t nFromPort = 0;
        std::string fromIp;
        int32_t nUserArg = 0;
        uint16_t wTag = 0;
        uint16_t wReserved = 0;
        int32_t nReserved = 0;
        Clock::time_point when;
    };

    int OnRecv(int32_t nType, int32_t nLength, const uint8_t* pData, int32_t nFromPort, const char* pszFromIp,
        int32_t nUserArg, uint16_t wTag, uint16_t wReserved, int32_t nReserved) override
    {
        std::unique_lock lock(m_lock);
        // Bytes and address text are copied, because the record outlives the call. A null pData is
        // fine only with nLength 0, and pszFromIp must not be null, since a std::string is built
        // from it.
        Record record { nType, nLength, std::vector<uint8_t>(pData, pData + nLength), nFromPort, pszFromIp,
            nUserArg, wTag, wReserved, nReserved, Clock::now() };
        // Stored and announced before the gate is looked at, so a test can see that the callback
        // has arrived while it is still held inside.
        m_records.push_back(std::move(record));
        m_changed.notify_all();
        // The wait gives up m_lock, so tests can still read records and open the gate meanwhile.
        // It has no timeout: a test must open the gate before it joins the calling thread.
        m_changed.wait(lock, [&] { return !m_bGateClosed; });
        return 0;
    }

    // While closed, every OnRecv waits inside the callback.
    void CloseGate()
    {
        std::lock_guard lock(m_lock);
        m_bGateClosed = true;
    }
    void OpenGate()
    {
        std::lock_guard lock(m_lock);
        m_bGateClosed = false;
        m_changed.notify_all();
    }

    std::vector<Record> Records() const
    {
        std::lock_guard lock(m_lock);
        return m_records;
    }
    std::vector<Record> RecordsOfType(int32_t nType) const
    {
        std::lock_guard lock(m_lock);
        std::vector<Record> matching;
        for (const Record& record : m_records) {
            if (record.nType == nType)
                matching.push_back(record);
        }
        return matching;
    }
    std::size_t Count(int32_t nType) const { return RecordsOfType(nType).size(); }

    // The next record of the type not yet handed out by this call.
    std::optional<Record> WaitFor(int32_t nType, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_lock);
        std::optional<Record> next;
        m_changed.wait_for(lock, timeout, [&] {
            std::size_t nSeen = 0;
            for (const Record& record : m_records) {
                // m_taken[nType] is how many records of this type were handed out before. With
                // types 1, 2, 1 and one taken of type 1, the first match compares 0 with 1, and
                // the third record compares 1 with 1 and is returned.
                if (record.nType == nType && nSeen++ == m_taken[nType]) {
                    next = record;
                    return true;
                }
            }
            return false;
        });
        // A timeout leaves the count alone, so the next call still looks for the same record.
        if (next)
            ++m_taken[nType];
        return next;
    }

    // Counts from the very first record, including those WaitFor has handed out, and takes none
    // itself. An nCount of 0 succeeds at once.
    bool WaitForCount(int32_t nType, std::size_t nCount, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] {
            std::size_t nSeen = 0;
            for (const Record& record : m_records)
                nSeen += record.nType == nType ? 1 : 0;
            return nSeen >= nCount;
        });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
    std::map<int32_t, std::size_t> m_taken;
    bool m_bGateClosed = false;
};
