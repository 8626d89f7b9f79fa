/*
 * Keeps one process-wide message log for the tests. RecordingProc stores each message first and
 * then, except for WM_NCCREATE, lets DefWindowProcW act on it, so default handling still runs. A
 * test registers the class, clears the log and pumps until a condition, such as an entry in the
 * log, is met.
 */
#include "WindowTestSupport.h"

#include <algorithm>

MessageLog& MessageLog::Instance()
{
    static MessageLog log;
    return log;
}

void MessageLog::Clear()
{
    std::lock_guard guard(m_lock);
    m_messages.clear();
    ncCreateResult = TRUE;
}

void MessageLog::Add(const Recorded& message)
{
    std::lock_guard guard(m_lock);
    m_messages.push_back(message);
}

std::vector<Recorded> MessageLog::All()
{
    std::lock_guard guard(m_lock);
    return m_messages;
}

std::vector<UINT> MessageLog::MessagesOf(HWND hwnd)
{
    std::vector<UINT> messages;
    // All() takes the lock and hands back a copy. The mutex is not recursive, so this method must
    // not hold it itself.
    for (const Recorded& message : All()) {
        if (message.hwnd == hwnd)
            messages.push_back(message.message);
    }
    return messages;
}

bool MessageLog::Has(HWND hwnd, UINT message)
{
    auto messages = MessagesOf(hwnd);
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    void* param = nullptr;
    // Only for these two is lParam a CREATESTRUCTW pointer. The parameter is saved now because
    // that structure need not outlive the call.
    if (message == WM_NCCREATE || message == WM_CREATE)
        param = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
    MessageLog::Instance().Add({ hwnd, message, wParam, lParam, param });
    if (message == WM_NCCREATE)
        return MessageLog::Instance().ncCreateResult;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterRecordingClass(const char16_t* name)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = name;
    // The result is not checked: a repeated registration fails and leaves the first in place.
    RegisterClassW(&wc);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Skips the wait when the messages just dispatched have met the condition.
        if (!done())
            MsgWaitForFds(0, nullptr, 10);
    }
    return true;
}

