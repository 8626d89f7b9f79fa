#pragma once

// The process's crash handler: while one exists, a crash on any thread (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, which is also where a pure virtual call, a failed C-library check and an uncaught C++
// exception end) writes one minidump "<folder>/<UUID>.dmp" and then lets the process die of its signal.
// SIGTRAP is left alone, so breakpoints keep working.
//
// Create it on the main thread once the dump folder exists and destroy it on the same thread; at most one
// is active per process (a second one created meanwhile does nothing). Everything the crash path needs is
// set aside here: the signal path itself only makes kernel calls.
//
// Limits: the main thread (the creating one) gets an alternate signal stack, so even its stack overflow
// is dumped; other threads run the handler on their own stack, so a stack overflow there ends the process
// without a dump. A fault inside the handler ends the process at once (the crash signals are blocked
// while it runs); a dump helper that crashes or takes longer than DumpHelper::kTimeLimitSeconds leaves no
// file, and the signal then goes to the handler that was installed before this one.

#include <csignal>
#include <exception>
#include <memory>
#include <string>

class CrashHandler {
public:
    explicit CrashHandler(const std::string& strDumpFolder);
    ~CrashHandler();
    // A handler for the folder when a directory exists there and the handler could install itself;
    // empty otherwise (no folder means no dumps for the run).
    static std::unique_ptr<CrashHandler> CreateForFolder(const std::string& strDumpFolder);
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    // False when this handler did not install itself (another one is active, or the folder name is too
    // long, or the memory for the crash path could not be set aside).
    bool IsActive() const { return m_bActive; }
    // The file the next crash will write.
    static std::string NextDumpPath();

private:
    static void OnSignal(int sig, siginfo_t* pInfo, void* pContext);
    static void OnTerminate();
    static void Resend(int sig, const siginfo_t* pInfo);
    static bool HandleCrash(const siginfo_t* pInfo, void* pContext);
    void InstallAltStack();
    void RestoreAltStack();

    bool m_bActive = false;
    std::terminate_handler m_previousTerminate = nullptr;
    stack_t m_previousAltStack {};
    void* m_pAltStack = nullptr;
};
