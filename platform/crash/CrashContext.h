#pragma once

// What the crashing thread knows about its crash, copied out of the signal frame into memory set aside at
// creation so that the dump helper can read it from its copy of the process.

#include <csignal>
#include <cstdint>
#include <sys/types.h>
#include <ucontext.h>

struct CrashContext {
    pid_t nPid = 0;
    pid_t nTid = 0;
    siginfo_t info {};
    mcontext_t registers {}; // the general registers of the signal frame
    // The FXSAVE image the signal frame's fpregs pointed at.
    uint8_t fpState[512] {};
    bool bHasFpState = false;
};
