// The main thread's loop: each pass takes every waiting window message, then
// every waiting command record, and trims the process's memory at most once
// a minute. A pass that found nothing waits until a message or a record
// arrives (the queue wakes the thread) instead of spinning; only right after
// a pass that handled something it first watches the queue for a moment,
// while the records of a burst keep coming that soon. It ends on
// WM_QUIT, on a quit record, or when there is no queue at all.
#pragma once

#include "common/BurstHint.h"

#include <chrono>
#include <cstdint>
#include <optional>

class CBrowserManager;
class MainQueue;

class CMainLoop {
public:
    // Records go to manager's Dispatch, messages to its PreTranslate.
    CMainLoop(MainQueue* pQueue, CBrowserManager& manager);

    // Runs until the loop ends; the exit code is the wParam of the last
    // window message taken, 0 when none was.
    int Run();

private:
    // One pass; false when the loop is to end.
    bool RunPass(bool& bBusy);
    // Watches the queue for a moment after work; true when a record came.
    bool RecordArrivesSoon() const;
    void TrimWorkingSet();

    MainQueue* m_pQueue;
    CBrowserManager& m_manager;
    int m_nExitCode = 0;
    uint32_t m_dwLastTrimTick = 0;
    BurstHint m_burst;
    // When the loop last ran out of work, until the next pass finds some.
    std::optional<std::chrono::steady_clock::time_point> m_idleSince;
};
