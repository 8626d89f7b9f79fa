/*
 * Joins window messages and a wake event into one wait, then dispatches the waiting messages in
 * passes of limited length.
 */
#include "platform/engine/chromium/WindowMessagePump.h"

#include "platform/window/WinApi.h"

namespace {

// Bounds one pass so a flood of input cannot starve the task queue.
constexpr int kMessagesPerPass = 256;

} // namespace

// The event resets itself and starts unset: a Wake that comes before Wait is kept and ends that
// Wait at once.
WindowMessagePump::WindowMessagePump()
    : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

WindowMessagePump::~WindowMessagePump()
{
    if (m_wake)
        CloseHandle(m_wake);
}

void WindowMessagePump::Wait(int timeoutMs)
{
    // Without an event, messages and the timeout still end the wait.
    MsgWaitForMultipleObjects(
        m_wake ? 1 : 0, m_wake ? &m_wake : nullptr, FALSE, static_cast<DWORD>(timeoutMs), QS_ALLINPUT);
}

void WindowMessagePump::Wake()
{
    if (m_wake)
        SetEvent(m_wake);
}

void WindowMessagePump::Dispatch()
{
    MSG msg;
    for (int i = 0; i < kMessagesPerPass && PeekMessageW(&msg, 0, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
