#pragma once

// Writes the minidump of a crashed process. Runs in the dump helper, a copy of the crashed process made
// at the crash: it reads the crash context from its own copy, stops the crashed process's other threads
// to read their registers, and reads all memory from the crashed process itself. Streams: system info,
// thread list (registers and stack of each thread), memory list (the stacks), exception record, module
// list (each ELF with its build id) and the Linux streams for cpu info, proc status, command line, auxv
// and maps.

#include "platform/crash/CrashContext.h"
#include "platform/crash/MinidumpFormat.h"
#include "platform/crash/ProcMaps.h"

#include <cstddef>
#include <cstdint>

class DumpFile;
class ScratchArena;
struct SuspendedThread;

class MinidumpWriter {
public:
    MinidumpWriter(const CrashContext& crash, ScratchArena& arena)
        : m_crash(crash)
        , m_arena(arena)
    {
    }

    // True when every record reached the file.
    bool Write(int fd);

    static constexpr size_t kMaxThreads = 1024;
    static constexpr size_t kMaxStackBytes = 256 * 1024;

private:
    struct Text {
        const char* p = nullptr;
        size_t n = 0;
    };

    Text ReadProcFile(const char* pszName, size_t nCapacity);
    void WriteThreads(DumpFile& file);
    void WriteThread(DumpFile& file, pid_t nTid, const minidump::ContextAmd64& context, uint64_t nTeb,
        minidump::Thread* pThread);
    void WriteExceptionStream(DumpFile& file);
    void WriteSystemInfo(DumpFile& file, const Text& cpuInfo);
    void WriteModuleList(DumpFile& file);
    void WriteTextStream(DumpFile& file, uint32_t nType, const Text& text);
    void AddStream(uint32_t nType, uint32_t nRva, size_t nSize);

    const CrashContext& m_crash;
    ScratchArena& m_arena;
    ProcMaps m_maps { nullptr, 0 };
    uint32_t m_nCrashContextRva = 0;

    static constexpr size_t kMaxStreams = 10;
    minidump::Directory m_directory[kMaxStreams] {};
    size_t m_nStreams = 0;
};
