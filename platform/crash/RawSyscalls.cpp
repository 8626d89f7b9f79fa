/*
 * Holds the kernel calls that need argument records built in memory first; results come back
 * through Call unchanged.
 */
#include "platform/crash/RawSyscalls.h"

#include <sys/resource.h>
#include <sys/uio.h>

namespace sys {

// The remote address is resolved in the other process, not here. The count returned can be below
// n, so callers advance by it.
ssize_t ReadProcessMemory(pid_t pid, uint64_t address, void* buf, size_t n)
{
    iovec local { buf, n };
    iovec remote { reinterpret_cast<void*>(address), n };
    return Call(
        SYS_process_vm_readv, pid, reinterpret_cast<long>(&local), 1, reinterpret_cast<long>(&remote), 1, 0);
}

void SetDefaultDisposition(int sig)
{
    // The kernel's own sigaction record: handler, flags, restorer, mask.
    struct {
        void* handler;
        unsigned long flags;
        void* restorer;
        uint64_t mask;
    } action { nullptr, 0, nullptr, 0 };
    // The null handler is SIG_DFL, and the last argument is the mask size the kernel checks.
    Call(SYS_rt_sigaction, sig, reinterpret_cast<long>(&action), 0, sizeof(action.mask));
}

void DisableCoreFile()
{
    rlimit none { 0, 0 };
    Call(SYS_prlimit64, 0, RLIMIT_CORE, reinterpret_cast<long>(&none), 0);
}

} // namespace sys
