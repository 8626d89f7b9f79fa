#pragma once

// Writes the dump of the crashing process from a helper process. Called by the crashing thread inside its
// signal handler: it clones the process (the helper starts from a copy of this moment, crash context
// included), lets the helper trace it, and waits until the helper has written the file and exited. A
// helper that fails, crashes or runs out of time leaves no file behind.

#include "platform/crash/CrashContext.h"

class ScratchArena;

class DumpHelper {
public:
    // Seconds the helper may take before the kernel ends it.
    static constexpr unsigned kTimeLimitSeconds = 20;

    // True when a complete dump was written to pszPath.
    static bool WriteDump(const CrashContext& crash, const char* pszPath, ScratchArena& arena);

private:
    [[noreturn]] static void RunHelper(
        const CrashContext& crash, const char* pszPath, ScratchArena& arena, int goFd, int doneFd);
};
