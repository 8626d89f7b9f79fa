#include "shell/MainLoop.h"

#include "commands/BrowserManager.h"
#include "commands/MainQueue.h"
#include "common/BoundedSpin.h"
#include "common/Tick.h"
#include "platform/window/WinApi.h"

#include <glog/logging.h>
#include <malloc.h>

#include <chrono>
#include <utility>

namespace {

// More than this many milliseconds between two trims.
constexpr uint32_t kTrimIntervalMs = 60000;
// How long a pass that found nothing waits for a message or a record. Both
// wake the wait at once (the queue posts to this thread), so the bound only
// keeps the trim on schedule; a short one would wake an idle process a
// thousand times a second for nothing.
constexpr uint32_t kIdleWaitMs = 1000;
// After a pass that handled something, the next record is often already on
// its way (the main client's next command follows our answer): the queue is
// watched this long before the loop goes to sleep (see BoundedSpin.h). At
// most this much CPU per burst of commands, and none while the commands come
// later than that (see BurstHint.h).
constexpr std::chrono::microseconds kWatchAfterWork { 150 };

} // namespace

CMainLoop::CMainLoop(MainQueue* pQueue, CBrowserManager& manager)
    : m_pQueue(pQueue)
    , m_manager(manager)
    , m_burst(kWatchAfterWork)
{
}

int CMainLoop::Run()
{
    bool bJustWorked = false;
    for (;;) {
        bool bBusy = false;
        const auto passStart = std::chrono::steady_clock::now();
        if (!RunPass(bBusy))
            return m_nExitCode;
        if (bBusy) {
            if (m_idleSince)
                m_burst.Waited(passStart - *std::exchange(m_idleSince, std::nullopt));
            bJustWorked = true;
            continue;
        }
        if (std::exchange(bJustWorked, false)) {
            m_idleSince = passStart;
            if (RecordArrivesSoon())
                continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleWaitMs, QS_ALLINPUT);
    }
}

bool CMainLoop::RecordArrivesSoon() const
{
    const std::chrono::microseconds watch = m_burst.Watch();
    if (!m_pQueue || watch.count() == 0)
        return false;
    // A record that lands while the loop watches posts no message: that
    // saves the pusher's wake-up call and this thread a pass for the message.
    m_pQueue->StartWatching();
    SpinUntil([this] { return m_pQueue->MayHaveRecords(); }, watch);
    return m_pQueue->StopWatching();
}

bool CMainLoop::RunPass(bool& bBusy)
{
    bool bQuit = false;
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        bBusy = true;
        m_nExitCode = static_cast<int>(msg.wParam);
        if (msg.message == WM_QUIT) {
            bQuit = true;
            LOG(INFO) << "recv message WM_QUIT";
            break;
        }
        if (!m_manager.PreTranslate(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (bQuit) {
        LOG(INFO) << "recv bNeedBreak";
        return false;
    }

    if (!m_pQueue)
        return false;
    MainRecord record;
    while (m_pQueue->Pop(record)) {
        bBusy = true;
        if (record.kind == MAINREC_COMMAND)
            m_manager.Dispatch(record.data.data(), record.size());
        else if (record.kind == MAINREC_QUIT)
            return false;
    }

    TrimWorkingSet();
    return true;
}

void CMainLoop::TrimWorkingSet()
{
    const uint32_t now = GetTickCount();
    if (m_dwLastTrimTick == 0) {
        m_dwLastTrimTick = now;
    } else if (TickElapsed(m_dwLastTrimTick, now) > kTrimIntervalMs) {
        m_dwLastTrimTick = now;
        // Hands freed heap pages back to the system, as a working-set trim
        // does on Windows.
        malloc_trim(0);
    }
}
