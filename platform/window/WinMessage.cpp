// Posting, taking and dispatching messages, and the thread mouse hooks.
#include "platform/window/WinApi.h"

#include "platform/window/HookChain.h"
#include "platform/window/ThreadContext.h"
#include "platform/window/Tick.h"
#include "platform/window/WindowTable.h"
#include "platform/window/XErrorTrap.h"
#include "platform/window/XEventPump.h"

#include <sys/syscall.h>
#include <unistd.h>

using winx::ThreadContext;
using winx::WindowTable;

namespace {

// Carries messages from whoever posts them to the window procedure. Posting finds the owner
// thread's ThreadContext and queues there; PeekMessageW pumps X events into the calling thread's
// queue, takes a match, notes its input state and runs the mouse hooks; DispatchMessageW then
// calls the procedure. GetKeyState and the GetMessageTime family read the state noted for the last
// message taken, so they belong between taking one message and the next. The last error is kept
// per thread.
thread_local DWORD t_lastError = 0;

// Position, character and key fields stay 0, so TranslateMessage makes no WM_CHAR from a posted
// WM_KEYDOWN.
MSG Posted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MSG { hwnd, msg, wParam, lParam, winx::TickCount(), { 0, 0 }, 0, 0, 0 };
}

bool IsMouseMessage(UINT message)
{
    // The range 0x0200 to 0x020E takes in both wheels, but not WM_MOUSELEAVE (0x02A3), which
    // therefore bypasses the hooks.
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// The ICCCM close request that a top-level of another client understands.
BOOL SendDeleteWindow(HWND hwnd)
{
    ThreadContext& context = ThreadContext::Current();
    Display* display = context.GetDisplay();
    if (!display)
        return FALSE;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = hwnd;
    event.xclient.message_type = context.Atoms().wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(context.Atoms().wmDeleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    winx::XErrorTrap trap(display);
    // With an empty event mask, the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, hwnd, False, NoEventMask, &event);
    if (trap.Failed()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // namespace

DWORD GetCurrentThreadId()
{
    // The kernel's thread id is never 0, which leaves 0 free to mean "no thread" or "every thread"
    // elsewhere in this layer.
    return static_cast<DWORD>(syscall(SYS_gettid));
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == 0) {
        ThreadContext::Current().Post(Posted(0, msg, wParam, lParam));
        return TRUE;
    }
    // Our own windows come first, so WM_CLOSE to one of them is queued like any other message and
    // involves no X request.
    if (auto entry = WindowTable::Instance().Find(hwnd)) {
        auto owner = ThreadContext::ForThread(entry->ownerThread);
        if (!owner) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        owner->Post(Posted(hwnd, msg, wParam, lParam));
        return TRUE;
    }
    if (msg == WM_CLOSE)
        return SendDeleteWindow(hwnd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto context = ThreadContext::ForThread(threadId);
    if (!context) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    context->Post(Posted(0, msg, wParam, lParam));
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    ThreadContext::Current().Post(Posted(0, WM_QUIT, static_cast<WPARAM>(exitCode), 0), false);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto entry = WindowTable::Instance().Find(hwnd);
    // Running the procedure here for another thread's window would break the rule that it runs on
    // its owner thread only.
    if (!entry || entry->ownerThread != GetCurrentThreadId()) {
        SetLastError(entry ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return entry->proc(hwnd, msg, wParam, lParam);
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    ThreadContext& context = ThreadContext::Current();
    // Pumping comes before Take, so input that has already arrived can be returned by this very
    // call.
    winx::XEventPump::Pump(context);
    bool remove = (removeFlags & PM_REMOVE) != 0;
    while (context.Take(msg, hwnd, filterMin, filterMax, remove)) {
        // Before the hooks: GetKeyState in a hook tells this message's state.
        if (remove)
            context.NoteTaken(*msg);
        // A message that is only peeked at skips the hooks, so they do not see it again when it is
        // removed. Thread messages have no window and pass by as well.
        if (remove && msg->hwnd != 0 && IsMouseMessage(msg->message)
            && winx::HookChain::Instance().RunMouseHooks(context.ThreadId(), *msg))
            continue; // a hook discarded it
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // A wake-up may bring nothing that matches the filter, hence the new peek after each wait.
    while (!PeekMessageW(msg, hwnd, filterMin, filterMax, PM_REMOVE)) {
        // -1 is non-zero too, so a loop that only tests for 0 would take this failure for a
        // message.
        if (MsgWaitForFds(0, nullptr, INFINITE) == WAIT_FAILED)
            return -1;
    }
    return msg->message != WM_QUIT;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || msg->lPrivate == 0)
        return FALSE;
    UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    char32_t character = msg->lPrivate;
    ThreadContext& context = ThreadContext::Current();
    auto queue = [&](char16_t unit) {
        // The copy keeps the window, lParam, time and key state of the key press.
        MSG typed = *msg;
        typed.message = charMessage;
        typed.wParam = unit;
        typed.lPrivate = 0;
        // Going in at the front puts the character ahead of everything already queued, directly
        // after its key message.
        context.PushFront(typed);
    };
    // The low unit is pushed first because each push goes in front of the last. U+1F600 leaves
    // 0xF600, which gives 0xDE00 and then 0xD83D; the queue then reads 0xD83D, 0xDE00.
    if (character >= 0x10000) { // a surrogate pair, high unit first
        character -= 0x10000;
        queue(static_cast<char16_t>(0xDC00 + (character & 0x3FF)));
        queue(static_cast<char16_t>(0xD800 + (character >> 10)));
    } else {
        queue(static_cast<char16_t>(character));
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg || msg->hwnd == 0)
        return 0;
    // Looked up afresh, since the window may have been destroyed after the message was taken; such
    // a message is dropped.
    auto entry = WindowTable::Instance().Find(msg->hwnd);
    if (!entry || entry->ownerThread != GetCurrentThreadId())
        return 0;
    return entry->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    if (idHook != WH_MOUSE || !proc) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    // 0 stands for every thread and needs no check.
    if (threadId != 0 && !ThreadContext::ForThread(threadId)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return nullptr;
    }
    return winx::HookChain::Instance().Add(proc, threadId);
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    return winx::HookChain::Instance().CallNext(hook, code, wParam, lParam);
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    return winx::HookChain::Instance().Remove(hook);
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL)
{
    return TRUE; // X has no per-thread input state to share
}

SHORT GetKeyState(int vk)
{
    const DWORD state = ThreadContext::Current().TakenKeyState();
    // 0x8000 is the sign bit of SHORT, so a held key also reads as a negative value.
    auto held = [state](unsigned mask) { return (state & mask) ? static_cast<SHORT>(0x8000) : SHORT { 0 }; };
    switch (static_cast<UINT>(vk)) {
    case VK_SHIFT:
        return held(ShiftMask);
    case VK_CONTROL:
        return held(ControlMask);
    case VK_MENU:
        return held(Mod1Mask);
    case VK_LWIN:
    case VK_RWIN:
        return held(Mod4Mask);
    case VK_LBUTTON:
        return held(Button1Mask);
    // X numbers the middle button 2 and the right one 3.
    case VK_MBUTTON:
        return held(Button2Mask);
    case VK_RBUTTON:
        return held(Button3Mask);
    case VK_CAPITAL:
        // Locks report only whether they are on, not whether the key is down.
        return (state & LockMask) ? 1 : 0;
    case VK_NUMLOCK:
        return (state & Mod2Mask) ? 1 : 0;
    default:
        return 0;
    }
}

LONG GetMessageTime()
{
    return static_cast<LONG>(ThreadContext::Current().TakenTime());
}

DWORD GetMessagePos()
{
    POINT pos = ThreadContext::Current().TakenPos();
    // Each coordinate is cut to 16 bits: x = -5 is stored as 0xFFFB, and GET_X_LPARAM turns it
    // back into -5.
    return static_cast<DWORD>(MAKELPARAM(pos.x, pos.y));
}

DWORD GetMessageKeySym()
{
    return ThreadContext::Current().TakenKeySym();
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR)
{
    // Only the address matters; it is the same on every call.
    static char arrow;
    return reinterpret_cast<HCURSOR>(&arrow); // the cursor is the parent window's
}
