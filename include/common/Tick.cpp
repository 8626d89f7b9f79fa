/*
 * Builds the millisecond clock and the sleep on POSIX calls; both clock functions return the same
 * reading.
 */
#include "common/Tick.h"

#include <cerrno>
#include <ctime>

uint32_t GetTickCount()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds
        = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds);
}

uint32_t timeGetTime()
{
    return GetTickCount();
}

void Sleep(uint32_t dwMilliseconds)
{
    timespec remaining {};
    remaining.tv_sec = static_cast<time_t>(dwMilliseconds / 1000u);
    remaining.tv_nsec = static_cast<long>(dwMilliseconds % 1000u) * 1000000L;
    // nanosleep stores the unslept time back into remaining, so after a signal the loop sleeps
    // only what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) { }
}
