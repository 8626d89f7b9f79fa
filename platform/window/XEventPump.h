// Turns the X events of one thread's connection into that thread's window
// messages (the list is in WinApi.h). Destruction is handled at once: the
// window's procedure gets WM_DESTROY and WM_NCDESTROY during the pump, while
// everything else is queued for PeekMessageW.
#pragma once

#include <X11/Xlib.h>

namespace winx {

class ThreadContext;

class XEventPump {
public:
    // Handles every event already received or readable without blocking.
    static void Pump(ThreadContext& context);

private:
    static void Translate(ThreadContext& context, XEvent& event);
    static void TranslateButton(ThreadContext& context, const XButtonEvent& event);
    static void TranslateKey(ThreadContext& context, XKeyEvent& event);
};

} // namespace winx
