// Watching for something another thread is about to do, for a bounded
// moment, instead of going to sleep at once: when the next record of a burst
// is a few microseconds away, a thread that stays on its CPU takes it at
// once and with warm caches, while one that sleeps pays a wake-up that on a
// busy machine costs far more than the look. Callers use it only where a
// burst is likely (right after work), so an idle process still sleeps. The
// watch begins by yielding the CPU once: a thread the caller has just woken
// (the main thread after a queued record, the engine's after a posted task)
// is often placed on this very CPU and would otherwise wait out the whole
// watch behind it. Yielding at every look instead would hand the CPU to
// whatever else is runnable on a busy machine, for a whole time slice.
#pragma once

#include <sched.h>

#include <chrono>

// The processors the calling thread may run on. A watch keeps one busy: a
// thread whose watch would take the processor that the awaited work needs
// should not watch at all.
inline int UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Calls ready() until it returns true (then true) or until the time is up
// (then false).
template<typename Ready> bool SpinUntil(Ready ready, std::chrono::microseconds limit)
{
    if (ready())
        return true;
    sched_yield();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause(); // lets the sibling hyperthread run while we look
#endif
    }
    return true;
}
