#include "platform/crash/DumpHelper.h"

#include "platform/crash/MinidumpWriter.h"
#include "platform/crash/RawSyscalls.h"

#include <cerrno>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

constexpr char kDone = 'y';

void ReadByte(int fd, char* c)
{
    while (sys::Read(fd, c, 1) < 0 && errno == EINTR) { }
}

} // namespace

void DumpHelper::RunHelper(
    const CrashContext& crash, const char* pszPath, ScratchArena& arena, int goFd, int doneFd)
{
    // The copy inherited the crashed thread's handlers and blocked signals: a fault or the time limit here
    // must end the helper, not re-enter the crash path.
    for (int sig : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM, SIGTRAP, SIGSYS })
        sys::SetDefaultDisposition(sig);
    uint64_t nothingBlocked = 0;
    sys::Call(
        SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&nothingBlocked), 0, sizeof(nothingBlocked));
    sys::Alarm(kTimeLimitSeconds);

    char go = 0;
    ReadByte(goFd, &go); // the crashed process allows tracing first
    int fd = sys::Open(pszPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool bWritten = false;
    if (fd >= 0) {
        MinidumpWriter writer(crash, arena);
        bWritten = writer.Write(fd);
        bWritten = sys::Close(fd) == 0 && bWritten;
    }
    if (bWritten)
        sys::Write(doneFd, &kDone, 1);
    sys::ExitGroup(bWritten ? 0 : 1);
    for (;;) { }
}

bool DumpHelper::WriteDump(const CrashContext& crash, const char* pszPath, ScratchArena& arena)
{
    int go[2], done[2];
    if (sys::Pipe(go) != 0)
        return false;
    if (sys::Pipe(done) != 0) {
        sys::Close(go[0]), sys::Close(go[1]);
        return false;
    }
    pid_t helper = sys::ForkRaw();
    if (helper == 0)
        RunHelper(crash, pszPath, arena, go[0], done[1]);
    sys::Close(go[0]);
    sys::Close(done[1]);
    char result = 0;
    if (helper > 0) {
        // Where Yama restricts tracing to ancestors, the helper (a child) needs this process's leave; a
        // process that made itself undumpable cannot be traced or read at all until it is dumpable again.
        sys::Prctl(PR_SET_PTRACER, static_cast<unsigned long>(helper));
        int nDumpable = sys::Prctl(PR_GET_DUMPABLE, 0);
        if (nDumpable == 0)
            sys::Prctl(PR_SET_DUMPABLE, 1);
        sys::Write(go[1], "g", 1);
        ReadByte(done[0], &result); // end of file when the helper dies without finishing
        int status;
        while (sys::Wait(helper, &status, __WALL) < 0 && errno == EINTR) { }
        if (nDumpable == 0)
            sys::Prctl(PR_SET_DUMPABLE, 0);
        sys::Prctl(PR_SET_PTRACER, 0);
    }
    sys::Close(go[1]);
    sys::Close(done[0]);
    if (result != kDone) {
        sys::Unlink(pszPath);
        return false;
    }
    return true;
}
