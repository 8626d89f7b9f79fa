// The end of one of our windows, in the Win32 order: WM_DESTROY, the same
// for its children of the owner thread, WM_NCDESTROY (children first), then
// the window leaves the table. Used by DestroyWindow and when X reports that
// a window was destroyed from outside.
#pragma once

#include "platform/window/WinTypes.h"

#include <X11/Xlib.h>

namespace winx {

class WindowDestruction {
public:
    // Sends the messages for `hwnd` and its children of `threadId`.
    // `display` is null when the window is already gone on the server (then
    // its children were reported on their own).
    static void Run(Display* display, HWND hwnd, DWORD threadId);
};

} // namespace winx
