// Opening an X connection. An X server accepts only a short queue of
// connections at once: when several clients connect together, the connect
// fails at once with EAGAIN or ECONNRESET. Retrying for about a second rides
// that out.
#pragma once

#include <X11/Xlib.h>

namespace winx {

// The connection to `name` ($DISPLAY when null), or null when it cannot be
// had.
Display* OpenXDisplay(const char* name = nullptr);

} // namespace winx
