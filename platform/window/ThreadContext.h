// The layer's state for one thread: its message queue, the wake-up
// descriptor other threads signal when they post to it, and its own X
// connection, opened on first need. Contexts are found by thread id so that
// any thread can post to any other; a thread that has not used the layer yet
// gets its context when something is posted to it.
#pragma once

#include "platform/window/KeyboardState.h"
#include "platform/window/WinTypes.h"

#include <X11/Xlib.h>

#include <deque>
#include <memory>
#include <mutex>

namespace winx {

struct XAtoms {
    Atom wmProtocols = None;
    Atom wmDeleteWindow = None;
    Atom wmState = None;
    Atom netWmName = None;
    Atom utf8String = None;
};

class XInputMethod;

class ThreadContext {
public:
    explicit ThreadContext(DWORD threadId);
    ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // The calling thread's context, created on first use.
    static ThreadContext& Current();
    // The context of a thread of this process (created when the thread exists
    // but has none yet), or null.
    static std::shared_ptr<ThreadContext> ForThread(DWORD threadId);

    DWORD ThreadId() const { return m_threadId; }
    // The thread's connection, opened from $DISPLAY on first call; null (and
    // ERROR_DISPLAY_UNAVAILABLE) when there is no server. Own thread only.
    Display* GetDisplay();
    Display* OpenedDisplay() const { return m_display; }
    const XAtoms& Atoms() const { return m_atoms; }
    // The connection's input method, once a window of the thread enabled
    // one (null before). Own thread only.
    XInputMethod* InputMethod() const { return m_inputMethod.get(); }
    XInputMethod* EnsureInputMethod();

    // Any thread: appends; `wake` signals the owner's wake-up descriptor
    // (the owner itself queueing needs no wake-up).
    void Post(const MSG& msg, bool wake = true);
    // Own thread: puts a message in front of the others.
    void PushFront(const MSG& msg);
    // Own thread: the oldest message matching the filter.
    bool Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove);
    bool HasMessages();

    // Own thread: the keys of this connection, and the X side of the message
    // last taken from the queue (GetKeyState, GetMessageKeySym).
    KeyboardState& Keyboard() { return m_keyboard; }
    void NoteTaken(const MSG& msg)
    {
        m_takenKeySym = msg.keySym;
        m_takenKeyState = msg.keyState;
        m_takenTime = msg.time;
        m_takenPos = msg.pt;
    }
    DWORD TakenKeySym() const { return m_takenKeySym; }
    DWORD TakenKeyState() const { return m_takenKeyState; }
    DWORD TakenTime() const { return m_takenTime; }
    POINT TakenPos() const { return m_takenPos; }

    int WakeFd() const { return m_wakeFd; }
    void DrainWake();

private:
    DWORD m_threadId;
    int m_wakeFd;
    Display* m_display = nullptr;
    bool m_displayFailed = false;
    XAtoms m_atoms;
    KeyboardState m_keyboard;
    DWORD m_takenKeySym = 0;
    DWORD m_takenKeyState = 0;
    DWORD m_takenTime = 0;
    POINT m_takenPos { 0, 0 };
    std::unique_ptr<XInputMethod> m_inputMethod;
    std::mutex m_lock;
    std::deque<MSG> m_queue;
};

} // namespace winx
