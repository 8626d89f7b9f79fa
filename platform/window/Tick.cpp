/*
 * Reads CLOCK_MONOTONIC as whole milliseconds cut to 32 bits, wrapping after about 49.7 days.
 */
#include "platform/window/Tick.h"

#include <ctime>

namespace winx {

DWORD TickCount()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

} // namespace winx
