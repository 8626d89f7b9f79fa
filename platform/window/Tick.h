// Milliseconds of a monotonic clock, as the time of queued messages.
#pragma once

#include "platform/window/WinTypes.h"

namespace winx {

DWORD TickCount();

} // namespace winx
