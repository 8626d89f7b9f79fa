/*
 * Freezes a process's threads through ptrace so their registers can be read. SuspendAll lists the
 * thread ids from /proc into the caller's array, then seizes, interrupts and waits for them one by
 * one. ResumeAll detaches those marked bStopped, and the destructor runs it again as a backstop.
 */
#include "platform/crash/ThreadSuspender.h"

#include "platform/crash/FixedText.h"
#include "platform/crash/RawSyscalls.h"

#include <cerrno>
#include <cstdint>
#include <sys/ptrace.h>
#include <sys/wait.h>

namespace {

// Mirrors the kernel's getdents64 record. The name runs on past d_name[1], so d_reclen, not
// sizeof, leads to the next entry.
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Accepts digits alone, which filters out the "." and ".." entries of the task directory.
bool ParseTid(const char* psz, pid_t* pTid)
{
    if (!*psz)
        return false;
    long n = 0;
    for (; *psz; ++psz) {
        if (*psz < '0' || *psz > '9')
            return false;
        n = n * 10 + (*psz - '0');
    }
    *pTid = static_cast<pid_t>(n);
    return true;
}

} // namespace

size_t ThreadSuspender::ListThreads()
{
    FixedText<64> path;
    path.Append("/proc/").AppendDecimal(static_cast<uint64_t>(m_nPid)).Append("/task");
    int fd = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    alignas(8) char buf[4096];
    size_t nCount = 0;
    long n;
    while ((n = sys::GetDents(fd, buf, sizeof(buf))) > 0) {
        for (long pos = 0; pos < n;) {
            auto* entry = reinterpret_cast<LinuxDirent64*>(buf + pos);
            pos += entry->d_reclen;
            pid_t tid;
            if (ParseTid(entry->d_name, &tid) && tid != m_nSkipTid && nCount < m_nCapacity) {
                m_pThreads[nCount] = SuspendedThread {};
                m_pThreads[nCount++].nTid = tid;
            }
        }
    }
    sys::Close(fd);
    return nCount;
}

void ThreadSuspender::Suspend(SuspendedThread& thread)
{
    if (sys::Ptrace(PTRACE_SEIZE, thread.nTid) != 0)
        return;
    if (sys::Ptrace(PTRACE_INTERRUPT, thread.nTid) != 0) {
        sys::Ptrace(PTRACE_DETACH, thread.nTid);
        return;
    }
    int status = 0;
    pid_t r;
    // __WALL makes the wait cover threads as well as ordinary children, and a signal arriving in
    // the helper restarts it.
    while ((r = sys::Wait(thread.nTid, &status, __WALL)) < 0 && errno == EINTR) { }
    if (r != thread.nTid || !WIFSTOPPED(status))
        return; // gone meanwhile
    thread.bStopped = true;
    // The interrupt reports PTRACE_EVENT_STOP above bit 16. If a signal stopped the thread first,
    // as with status 0x0a7f, those bits are 0 and signal 10 is kept, since detaching without it
    // would lose it.
    if ((status >> 16) != PTRACE_EVENT_STOP)
        thread.nPendingSignal = WSTOPSIG(status);
    thread.bHasRegisters
        = sys::Ptrace(PTRACE_GETREGS, thread.nTid, 0, reinterpret_cast<long>(&thread.regs)) == 0;
    sys::Ptrace(PTRACE_GETFPREGS, thread.nTid, 0, reinterpret_cast<long>(&thread.fpregs));
}

size_t ThreadSuspender::SuspendAll()
{
    m_nCount = ListThreads();
    for (size_t i = 0; i < m_nCount; ++i)
        Suspend(m_pThreads[i]);
    return m_nCount;
}

void ThreadSuspender::ResumeAll()
{
    for (size_t i = 0; i < m_nCount; ++i) {
        if (m_pThreads[i].bStopped)
            sys::Ptrace(PTRACE_DETACH, m_pThreads[i].nTid, 0, m_pThreads[i].nPendingSignal);
        // Clearing the mark makes a second call, such as the destructor's, do nothing.
        m_pThreads[i].bStopped = false;
    }
}
