// Millisecond clock and sleep helpers in the shape of the Windows calls the
// rest of the program is written against. The clock is CLOCK_MONOTONIC, cut to
// 32 bits: it wraps after about 49.7 days, so durations are always taken as
// the unsigned difference of two readings (which absorbs one wrap-around).
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary fixed point (boot), wrapping at 2^32.
uint32_t GetTickCount();

// The multimedia timer's reading; the same monotonic millisecond counter.
uint32_t timeGetTime();

// Milliseconds from dwStart to dwNow on the wrapping 32-bit counter.
inline uint32_t TickElapsed(uint32_t dwStart, uint32_t dwNow)
{
    return dwNow - dwStart;
}

// Suspends the calling thread for at least dwMilliseconds. It is a
// cancellation point, so CEasyThread::Terminate can end a thread sleeping here.
void Sleep(uint32_t dwMilliseconds);
