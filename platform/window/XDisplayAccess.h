// Direct X access for code that needs more than WinApi.h offers (the engine
// layer drawing with XShm, for example). The connection is the calling
// thread's own, the one its windows' messages come from: use it on that
// thread only, and never read events from it (PeekMessageW does). Include
// this after any header that Xlib's macros (None, Bool, Status) would break.
#pragma once

#include <X11/Xlib.h>

// The calling thread's X connection, opened on first use; null without a
// display. A window handle is the X window id: static_cast<Window>(hwnd).
Display* GetThreadXDisplay();
