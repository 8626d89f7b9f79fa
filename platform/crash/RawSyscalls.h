#pragma once

// Thin wrappers over the kernel calls the crash path makes. They go straight to syscall() so that nothing
// on the crash path touches C-library state (locks, the allocator, sanitizer interceptors) that a crashed
// process or its freshly cloned helper may hold in an inconsistent state. Each returns the kernel result
// or -1 with errno set, like the C library would.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace sys {

inline long Call(long nr, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    return syscall(nr, a, b, c, d, e, f);
}

inline int Open(const char* path, int flags, int mode = 0)
{
    return static_cast<int>(Call(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), flags, mode));
}
inline int Close(int fd)
{
    return static_cast<int>(Call(SYS_close, fd));
}
inline ssize_t Read(int fd, void* buf, size_t n)
{
    return Call(SYS_read, fd, reinterpret_cast<long>(buf), n);
}
inline ssize_t Write(int fd, const void* buf, size_t n)
{
    return Call(SYS_write, fd, reinterpret_cast<long>(buf), static_cast<long>(n));
}
inline ssize_t PWrite(int fd, const void* buf, size_t n, off_t off)
{
    return Call(SYS_pwrite64, fd, reinterpret_cast<long>(buf), static_cast<long>(n), off);
}
inline int Unlink(const char* path)
{
    return static_cast<int>(Call(SYS_unlinkat, AT_FDCWD, reinterpret_cast<long>(path), 0));
}
inline long GetDents(int fd, void* buf, size_t n)
{
    return Call(SYS_getdents64, fd, reinterpret_cast<long>(buf), n);
}
inline int Pipe(int fds[2])
{
    return static_cast<int>(Call(SYS_pipe2, reinterpret_cast<long>(fds), O_CLOEXEC));
}

inline pid_t GetPid()
{
    return static_cast<pid_t>(Call(SYS_getpid));
}
inline pid_t GetTid()
{
    return static_cast<pid_t>(Call(SYS_gettid));
}
inline int TgKill(pid_t pid, pid_t tid, int sig)
{
    return static_cast<int>(Call(SYS_tgkill, pid, tid, sig));
}
inline pid_t Wait(pid_t pid, int* status, int options)
{
    return static_cast<pid_t>(Call(SYS_wait4, pid, reinterpret_cast<long>(status), options, 0));
}
inline long Ptrace(long request, pid_t tid, long addr = 0, long data = 0)
{
    return Call(SYS_ptrace, request, tid, addr, data);
}
inline int Prctl(int option, unsigned long arg)
{
    return static_cast<int>(Call(SYS_prctl, option, static_cast<long>(arg)));
}
inline unsigned Alarm(unsigned seconds)
{
    return static_cast<unsigned>(Call(SYS_alarm, seconds));
}
inline void ExitGroup(int code)
{
    Call(SYS_exit_group, code);
}
inline long GetRandom(void* buf, size_t n)
{
    return Call(SYS_getrandom, reinterpret_cast<long>(buf), static_cast<long>(n), 0);
}

// A copy of the calling process that continues on the same (copied) stack, like fork() but without the
// C library's fork handlers. Returns 0 in the copy.
inline pid_t ForkRaw()
{
    return static_cast<pid_t>(Call(SYS_clone, CLONE_UNTRACED | SIGCHLD, 0, 0, 0, 0));
}

// Reads another process's memory; fails cleanly (EFAULT, partial count) on unmapped ranges.
ssize_t ReadProcessMemory(pid_t pid, uint64_t address, void* buf, size_t n);

// Sets the kernel's disposition of one signal to the default without any C-library bookkeeping.
void SetDefaultDisposition(int sig);

// Forbids a core file for the rest of this process's life.
void DisableCoreFile();

} // namespace sys
