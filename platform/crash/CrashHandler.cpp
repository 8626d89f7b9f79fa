#include "platform/crash/CrashHandler.h"

#include "platform/crash/CrashContext.h"
#include "platform/crash/DumpHelper.h"
#include "platform/crash/DumpName.h"
#include "platform/crash/RawSyscalls.h"
#include "platform/crash/ScratchArena.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

constexpr size_t kAltStackSize = 128 * 1024;
constexpr size_t kArenaSize = 32 * 1024 * 1024;

// The crash path's state lives outside the handler object, so that a crash racing with the handler's
// destruction never reads freed memory. The arena stays reserved (untouched, so it costs no memory) for
// the life of the process.
// SIGTRAP is not among them: breakpoints stay the debugger's.
constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::atomic<const CrashHandler*> g_pActive { nullptr };
// What the signals did before the active handler took them.
struct sigaction g_previous[kSignalCount];
DumpName g_dumpName;
CrashContext g_crash;
ScratchArena* g_pArena = nullptr;

// Thread id of the thread writing the dump; kDumpFinished once it is done (the process is about to die).
constexpr int kNoDump = 0;
constexpr int kDumpFinished = -1;
std::atomic<int> g_nDumpingTid { kNoDump };

void RestorePreviousActions()
{
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
}

} // namespace

CrashHandler::CrashHandler(const std::string& strDumpFolder)
{
    if (g_pActive.load() || g_nDumpingTid.load() != kNoDump)
        return;
    if (!g_pArena)
        g_pArena = new ScratchArena(kArenaSize);
    if (!g_pArena->IsValid() || !g_dumpName.SetFolder(strDumpFolder.c_str()))
        return;

    InstallAltStack();
    struct sigaction action { };
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    m_previousTerminate = std::set_terminate(OnTerminate);
    g_pActive.store(this);
    m_bActive = true;
}

CrashHandler::~CrashHandler()
{
    if (!m_bActive)
        return;
    g_pActive.store(nullptr);
    std::set_terminate(m_previousTerminate);
    RestorePreviousActions();
    RestoreAltStack();
}

std::unique_ptr<CrashHandler> CrashHandler::CreateForFolder(const std::string& strDumpFolder)
{
    struct stat info { };
    if (strDumpFolder.empty() || stat(strDumpFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    auto handler = std::make_unique<CrashHandler>(strDumpFolder);
    if (!handler->IsActive())
        return nullptr;
    return handler;
}

std::string CrashHandler::NextDumpPath()
{
    return g_dumpName.Path();
}

void CrashHandler::InstallAltStack()
{
    // Keep an alternate stack someone else gave this thread when it is big enough.
    sigaltstack(nullptr, &m_previousAltStack);
    if (!(m_previousAltStack.ss_flags & SS_DISABLE) && m_previousAltStack.ss_size >= kAltStackSize)
        return;
    void* p = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    stack_t stack {};
    stack.ss_sp = p;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) == 0)
        m_pAltStack = p;
    else
        munmap(p, kAltStackSize);
}

void CrashHandler::RestoreAltStack()
{
    if (!m_pAltStack)
        return;
    if (m_previousAltStack.ss_flags & SS_DISABLE) {
        stack_t disabled {};
        disabled.ss_flags = SS_DISABLE;
        sigaltstack(&disabled, nullptr);
    } else {
        sigaltstack(&m_previousAltStack, nullptr);
    }
    munmap(m_pAltStack, kAltStackSize);
}

void CrashHandler::OnTerminate()
{
    // An uncaught exception: name it on stderr as the C++ runtime would, then abort, which dumps.
    __gnu_cxx::__verbose_terminate_handler();
}

void CrashHandler::Resend(int sig, const siginfo_t* pInfo)
{
    // A fault raised by the kernel comes back by itself when the handler returns to the faulting
    // instruction; a signal that was sent (kill, raise, abort) has to be sent again.
    if (pInfo->si_code <= 0 || sig == SIGABRT)
        sys::TgKill(sys::GetPid(), sys::GetTid(), sig);
}

bool CrashHandler::HandleCrash(const siginfo_t* pInfo, void* pContext)
{
    const auto* pUcontext = static_cast<const ucontext_t*>(pContext);
    g_crash.nPid = sys::GetPid();
    g_crash.nTid = sys::GetTid();
    memcpy(&g_crash.info, pInfo, sizeof(g_crash.info));
    memcpy(&g_crash.registers, &pUcontext->uc_mcontext, sizeof(g_crash.registers));
    g_crash.bHasFpState = pUcontext->uc_mcontext.fpregs != nullptr;
    if (g_crash.bHasFpState)
        memcpy(g_crash.fpState, pUcontext->uc_mcontext.fpregs, sizeof(g_crash.fpState));
    bool bWritten = DumpHelper::WriteDump(g_crash, g_dumpName.Path(), *g_pArena);
    if (bWritten)
        g_dumpName.ChooseNew();
    return bWritten;
}

void CrashHandler::OnSignal(int sig, siginfo_t* pInfo, void* pContext)
{
    int nTid = sys::GetTid();
    int nExpected = kNoDump;
    if (!g_pActive.load() || !g_nDumpingTid.compare_exchange_strong(nExpected, nTid)) {
        // Another thread is writing the dump: wait for it, then die the way it set up.
        while (g_nDumpingTid.load() > 0) {
            timespec pause { 0, 1000 * 1000 };
            sys::Call(SYS_nanosleep, reinterpret_cast<long>(&pause), 0);
        }
        if (!g_pActive.load() && g_nDumpingTid.load() == kNoDump)
            sys::SetDefaultDisposition(sig); // raced with the handler's destruction
        Resend(sig, pInfo);
        return;
    }

    if (HandleCrash(pInfo, pContext)) {
        // The dump is the crash report: no core file, and the default action ends the process.
        sys::DisableCoreFile();
        for (int crashSig : kSignals)
            sys::SetDefaultDisposition(crashSig);
    } else {
        RestorePreviousActions();
    }
    g_nDumpingTid.store(kDumpFinished);
    Resend(sig, pInfo);
}
