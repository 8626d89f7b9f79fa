#pragma once

// Stops the other threads of a process and reads their registers, from the dump helper (a separate
// process that may trace the crashed one). Threads are seized and interrupted rather than attached with
// SIGSTOP, so no group stop is left behind and every thread runs on once the helper lets go.

#include <cstddef>
#include <sys/types.h>
#include <sys/user.h>

struct SuspendedThread {
    pid_t nTid = 0;
    bool bStopped = false;
    bool bHasRegisters = false; // stays true after release
    int nPendingSignal = 0; // handed back on release when the stop was a signal's
    user_regs_struct regs {};
    user_fpregs_struct fpregs {};
};

class ThreadSuspender {
public:
    ThreadSuspender(pid_t nPid, pid_t nSkipTid, SuspendedThread* pThreads, size_t nCapacity)
        : m_nPid(nPid)
        , m_nSkipTid(nSkipTid)
        , m_pThreads(pThreads)
        , m_nCapacity(nCapacity)
    {
    }
    ~ThreadSuspender() { ResumeAll(); }
    ThreadSuspender(const ThreadSuspender&) = delete;
    ThreadSuspender& operator=(const ThreadSuspender&) = delete;

    // Lists the process's threads except the skipped one and stops each that can be stopped. Returns how
    // many were listed; those that could not be stopped stay listed with bHasRegisters false.
    size_t SuspendAll();
    void ResumeAll();

private:
    size_t ListThreads();
    void Suspend(SuspendedThread& thread);

    pid_t m_nPid;
    pid_t m_nSkipTid;
    SuspendedThread* m_pThreads;
    size_t m_nCapacity;
    size_t m_nCount = 0;
};
