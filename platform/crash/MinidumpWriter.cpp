/*
 * Builds a crash dump front to back and patches the front last. Write reserves room for the header
 * and stream directory, loads the maps text that the stack lookup and the module walk depend on,
 * then runs the stream writers in turn. They append payloads to the DumpFile and record their
 * places through AddStream. WriteThreads must run before WriteExceptionStream, which reuses the
 * crashing thread's context through m_nCrashContextRva. A text source that cannot be read leaves
 * its stream out instead of ending the dump.
 */
#include "platform/crash/MinidumpWriter.h"

#include "platform/crash/DumpFile.h"
#include "platform/crash/ElfBuildId.h"
#include "platform/crash/FixedText.h"
#include "platform/crash/RawSyscalls.h"
#include "platform/crash/ScratchArena.h"
#include "platform/crash/ThreadSuspender.h"

#include <cpuid.h>
#include <cstring>
#include <sys/utsname.h>

using namespace minidump;

namespace {

constexpr size_t kMapsCapacity = 4 * 1024 * 1024;
constexpr size_t kSmallFileCapacity = 256 * 1024;
constexpr uint64_t kRedZone = 128; // the part below the stack pointer that leaf functions use
constexpr uint16_t kUserDataSegment = 0x2b;
// The kernel keeps this much unmapped below a stack; an overflowed stack pointer lands in it.
constexpr uint64_t kStackGuardGap = 1024 * 1024 + 64 * 1024;

void SetFloatingPoint(ContextAmd64* ctx, const void* pFxSave)
{
    memcpy(ctx->FltSave, pFxSave, sizeof(ctx->FltSave));
    memcpy(&ctx->MxCsr, ctx->FltSave + 24, sizeof(ctx->MxCsr)); // MXCSR sits at byte 24 of FXSAVE
}

ContextAmd64 FromSignalContext(const CrashContext& crash)
{
    const greg_t* g = crash.registers.gregs;
    ContextAmd64 ctx {};
    ctx.ContextFlags = kContextAmd64Full;
    ctx.Rax = g[REG_RAX], ctx.Rcx = g[REG_RCX], ctx.Rdx = g[REG_RDX], ctx.Rbx = g[REG_RBX];
    ctx.Rsp = g[REG_RSP], ctx.Rbp = g[REG_RBP], ctx.Rsi = g[REG_RSI], ctx.Rdi = g[REG_RDI];
    ctx.R8 = g[REG_R8], ctx.R9 = g[REG_R9], ctx.R10 = g[REG_R10], ctx.R11 = g[REG_R11];
    ctx.R12 = g[REG_R12], ctx.R13 = g[REG_R13], ctx.R14 = g[REG_R14], ctx.R15 = g[REG_R15];
    ctx.Rip = g[REG_RIP];
    ctx.EFlags = static_cast<uint32_t>(g[REG_EFL]);
    // CS, GS and FS share this word, 16 bits apiece from the bottom up: a value of 0x33 gives
    // SegCs 0x33 and leaves SegGs and SegFs at 0.
    uint64_t csgsfs = static_cast<uint64_t>(g[REG_CSGSFS]);
    ctx.SegCs = static_cast<uint16_t>(csgsfs);
    ctx.SegGs = static_cast<uint16_t>(csgsfs >> 16);
    ctx.SegFs = static_cast<uint16_t>(csgsfs >> 32);
    ctx.SegSs = ctx.SegDs = ctx.SegEs = kUserDataSegment;
    if (crash.bHasFpState)
        SetFloatingPoint(&ctx, crash.fpState);
    return ctx;
}

ContextAmd64 FromPtraceRegisters(const SuspendedThread& thread)
{
    const user_regs_struct& r = thread.regs;
    ContextAmd64 ctx {};
    ctx.ContextFlags = kContextAmd64Full;
    ctx.Rax = r.rax, ctx.Rcx = r.rcx, ctx.Rdx = r.rdx, ctx.Rbx = r.rbx;
    ctx.Rsp = r.rsp, ctx.Rbp = r.rbp, ctx.Rsi = r.rsi, ctx.Rdi = r.rdi;
    ctx.R8 = r.r8, ctx.R9 = r.r9, ctx.R10 = r.r10, ctx.R11 = r.r11;
    ctx.R12 = r.r12, ctx.R13 = r.r13, ctx.R14 = r.r14, ctx.R15 = r.r15;
    ctx.Rip = r.rip;
    ctx.EFlags = static_cast<uint32_t>(r.eflags);
    ctx.SegCs = static_cast<uint16_t>(r.cs), ctx.SegSs = static_cast<uint16_t>(r.ss);
    ctx.SegDs = static_cast<uint16_t>(r.ds), ctx.SegEs = static_cast<uint16_t>(r.es);
    ctx.SegFs = static_cast<uint16_t>(r.fs), ctx.SegGs = static_cast<uint16_t>(r.gs);
    SetFloatingPoint(&ctx, &thread.fpregs);
    return ctx;
}

// "6.18.44-foo" gives 6, 18, 44.
void ParseKernelRelease(const char* psz, uint32_t (&parts)[3])
{
    for (int i = 0; i < 3; ++i) {
        parts[i] = 0;
        while (*psz >= '0' && *psz <= '9')
            parts[i] = parts[i] * 10 + static_cast<uint32_t>(*psz++ - '0');
        if (*psz != '.')
            return;
        ++psz;
    }
}

} // namespace

// A name without a leading slash is taken from the crashed process's directory, since the helper
// has a pid of its own. A null p means no memory or no open file, while an empty file gives a
// valid p with n of 0. Text beyond nCapacity is cut off.
MinidumpWriter::Text MinidumpWriter::ReadProcFile(const char* pszName, size_t nCapacity)
{
    FixedText<128> path;
    if (pszName[0] == '/')
        path.Append(pszName);
    else
        path.Append("/proc/").AppendDecimal(static_cast<uint64_t>(m_crash.nPid)).Append("/").Append(pszName);
    Text text;
    char* pBuf = static_cast<char*>(m_arena.Allocate(nCapacity));
    int fd = pBuf ? sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return text;
    text.p = pBuf;
    ssize_t n;
    while (text.n < nCapacity && (n = sys::Read(fd, pBuf + text.n, nCapacity - text.n)) > 0)
        text.n += static_cast<size_t>(n);
    sys::Close(fd);
    return text;
}

// Entries beyond kMaxStreams are dropped. Write produces at most ten, two of them from
// WriteThreads, which is exactly the limit, so a new stream needs a larger kMaxStreams.
void MinidumpWriter::AddStream(uint32_t nType, uint32_t nRva, size_t nSize)
{
    if (m_nStreams < kMaxStreams)
        m_directory[m_nStreams++] = Directory { nType, { static_cast<uint32_t>(nSize), nRva } };
}

// Appends the registers, then the stack from just below the stack pointer upward, and fills
// pThread with both places. Without a usable stack pointer the thread keeps its registers and an
// empty Stack.
void MinidumpWriter::WriteThread(
    DumpFile& file, pid_t nTid, const ContextAmd64& context, uint64_t nTeb, Thread* pThread)
{
    *pThread = Thread {};
    pThread->ThreadId = static_cast<uint32_t>(nTid);
    pThread->Teb = nTeb;
    pThread->ThreadContext = { sizeof(context), file.Append(&context, sizeof(context)) };

    MapsLine mapping;
    if (context.Rsp == 0 || !m_maps.FindAtOrAbove(context.Rsp, kStackGuardGap, &mapping))
        return; // no registers, or a stack pointer far off any mapping
    // Starts 128 bytes under Rsp but not below the mapping, which also covers an Rsp in the gap
    // beneath it. Rsp 0x70001000 in a mapping 0x70000000-0x70021000 gives nStart 0x70000f80 and
    // 131200 bytes, below the 256 KiB cap, read as 65536, 65536 and 128.
    uint64_t nStart = context.Rsp - kRedZone < mapping.nStart ? mapping.nStart : context.Rsp - kRedZone;
    uint64_t nEnd = mapping.nEnd - nStart > kMaxStackBytes ? nStart + kMaxStackBytes : mapping.nEnd;

    constexpr size_t kChunk = 64 * 1024;
    // Static keeps 64 KiB off the helper's own stack. The calls share the buffer, so WriteThread
    // must not run on two threads at once.
    static uint8_t chunk[kChunk];
    // Marks where the chunks will start. They must stay contiguous, so nothing else may be
    // appended inside the loop.
    uint32_t nRva = file.Reserve(0);
    uint64_t nRead = 0;
    while (nStart + nRead < nEnd) {
        size_t nWant = nEnd - nStart - nRead > kChunk ? kChunk : static_cast<size_t>(nEnd - nStart - nRead);
        ssize_t n = sys::ReadProcessMemory(m_crash.nPid, nStart + nRead, chunk, nWant);
        // The bytes gathered before a failed read still count, because DataSize below comes from
        // nRead and not from the planned range.
        if (n <= 0)
            break;
        file.Append(chunk, static_cast<size_t>(n));
        nRead += static_cast<uint64_t>(n);
    }
    pThread->Stack = { nStart, { static_cast<uint32_t>(nRead), nRead ? nRva : 0 } };
}

void MinidumpWriter::WriteThreads(DumpFile& file)
{
    auto* pSuspended = m_arena.AllocateArray<SuspendedThread>(kMaxThreads - 1);
    auto* pThreads = m_arena.AllocateArray<Thread>(kMaxThreads);
    if (!pSuspended || !pThreads)
        return;
    ThreadSuspender suspender(m_crash.nPid, m_crash.nTid, pSuspended, kMaxThreads - 1);
    // Stacks are copied while the stopped threads are held, so their registers and memory match.
    // ResumeAll must therefore come after the last WriteThread.
    size_t nOthers = suspender.SuspendAll();

    // The crashing thread comes first, with the registers of its signal frame.
    ContextAmd64 context = FromSignalContext(m_crash);
    WriteThread(file, m_crash.nTid, context, 0, &pThreads[0]);
    m_nCrashContextRva = pThreads[0].ThreadContext.Rva;
    size_t nThreads = 1;
    for (size_t i = 0; i < nOthers; ++i) {
        const SuspendedThread& other = pSuspended[i];
        // A thread that could not be stopped is still listed with zeroed registers; its Rsp of 0
        // makes WriteThread skip the stack.
        ContextAmd64 otherContext {};
        if (other.bHasRegisters)
            otherContext = FromPtraceRegisters(other);
        // The FS base is the thread pointer on x86-64 Linux. A signal frame does not carry it, so
        // the crashing thread got 0.
        WriteThread(file, other.nTid, otherContext, other.bHasRegisters ? other.regs.fs_base : 0,
            &pThreads[nThreads++]);
    }
    suspender.ResumeAll();

    uint32_t nCount = static_cast<uint32_t>(nThreads);
    uint32_t nListRva = file.Reserve(4 + sizeof(Thread) * nThreads);
    file.WriteAt(nListRva, &nCount, 4);
    file.WriteAt(nListRva + 4, pThreads, sizeof(Thread) * nThreads);
    AddStream(kThreadListStream, nListRva, 4 + sizeof(Thread) * nThreads);

    // Debuggers find memory through the memory list, so the stacks are listed there too.
    uint32_t nRanges = 0;
    // Room is set aside for one range per thread, but empty stacks are skipped and the entries
    // packed. With three threads and one empty stack, nRanges is 2 and the stream size covers two
    // entries.
    uint32_t nMemRva = file.Reserve(4 + sizeof(MemoryDescriptor) * nThreads);
    for (size_t i = 0; i < nThreads; ++i) {
        if (pThreads[i].Stack.Memory.DataSize) {
            file.WriteAt(nMemRva + 4 + nRanges * sizeof(MemoryDescriptor), &pThreads[i].Stack,
                sizeof(MemoryDescriptor));
            ++nRanges;
        }
    }
    file.WriteAt(nMemRva, &nRanges, 4);
    AddStream(kMemoryListStream, nMemRva, 4 + sizeof(MemoryDescriptor) * nRanges);
}

void MinidumpWriter::WriteExceptionStream(DumpFile& file)
{
    ExceptionStream stream {};
    stream.ThreadId = static_cast<uint32_t>(m_crash.nTid);
    stream.ExceptionRecord.ExceptionCode = static_cast<uint32_t>(m_crash.info.si_signo);
    stream.ExceptionRecord.ExceptionFlags = static_cast<uint32_t>(m_crash.info.si_code);
    // si_addr means something only for a fault the kernel raised; a sent signal carries the sender there.
    if (m_crash.info.si_code > 0)
        stream.ExceptionRecord.ExceptionAddress = reinterpret_cast<uint64_t>(m_crash.info.si_addr);
    stream.ThreadContext = { sizeof(ContextAmd64), m_nCrashContextRva };
    AddStream(kExceptionStream, file.Append(&stream, sizeof(stream)), sizeof(stream));
}

void MinidumpWriter::WriteSystemInfo(DumpFile& file, const Text& cpuInfo)
{
    SystemInfo info {};
    info.ProcessorArchitecture = kProcessorArchitectureAmd64;
    info.PlatformId = kPlatformIdLinux;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    info.VendorId[0] = b, info.VendorId[1] = d, info.VendorId[2] = c;
    __cpuid(1, a, b, c, d);
    info.VersionInformation = a, info.FeatureInformation = d;
    // CPUID leaf 1 splits family and model into base and extended parts. For a = 0x906ea the
    // family is 6, the base model 0xe and the extended model 9, giving model 0x9e, stepping 0xa
    // and ProcessorRevision 0x9e0a.
    uint32_t nFamily = (a >> 8) & 0xf, nModel = (a >> 4) & 0xf;
    if (nFamily == 0xf)
        nFamily += (a >> 20) & 0xff;
    if (nFamily == 0x6 || nFamily >= 0xf)
        nModel |= ((a >> 16) & 0xf) << 4;
    info.ProcessorLevel = static_cast<uint16_t>(nFamily);
    info.ProcessorRevision = static_cast<uint16_t>((nModel << 8) | (a & 0xf));

    uint32_t nProcessors = 0;
    // Counts lines that begin with the word; the bound keeps memcmp inside the text, and an unread
    // file has n of 0 and yields 0.
    for (size_t i = 0; i + 10 <= cpuInfo.n; ++i) {
        if ((i == 0 || cpuInfo.p[i - 1] == '\n') && memcmp(cpuInfo.p + i, "processor", 9) == 0)
            ++nProcessors;
    }
    // The field is one byte wide; without the cap, 256 processors would be stored as 0.
    info.NumberOfProcessors = static_cast<uint8_t>(nProcessors > 255 ? 255 : nProcessors);

    struct utsname names { };
    sys::Call(SYS_uname, reinterpret_cast<long>(&names));
    uint32_t version[3];
    ParseKernelRelease(names.release, version);
    info.MajorVersion = version[0], info.MinorVersion = version[1], info.BuildNumber = version[2];
    FixedText<512> description;
    description.Append(names.sysname).Append(" ").Append(names.release).Append(" ").Append(names.version);
    description.Append(" ").Append(names.machine);
    info.CSDVersionRva = file.AppendString(description.c_str());
    AddStream(kSystemInfoStream, file.Append(&info, sizeof(info)), sizeof(info));
}

// Folds the mappings of one ELF file into one module. A readable mapping at file offset 0 opens
// it, and the mappings right after it with the same inode and other offsets extend it; anything
// else in between closes it. Entries stay in the arena until their number is known.
void MinidumpWriter::WriteModuleList(DumpFile& file)
{
    constexpr size_t kMaxModules = 2048;
    auto* pModules = m_arena.AllocateArray<Module>(kMaxModules);
    if (!pModules)
        return;
    size_t nModules = 0;
    MapsLine line;
    size_t pos = 0;
    Module* pCurrent = nullptr;
    uint64_t nCurrentInode = 0;
    while (m_maps.Next(&pos, &line)) {
        bool bFile = line.nPathLen > 0 && line.pPath[0] == '/';
        if (pCurrent && bFile && line.nInode == nCurrentInode && line.nOffset != 0) {
            // Measures from the base to the end of this mapping: 0x1000-0x3000 followed by
            // 0x3000-0x8000 grows the size from 0x2000 to 0x7000.
            pCurrent->SizeOfImage = static_cast<uint32_t>(line.nEnd - pCurrent->BaseOfImage);
            continue;
        }
        pCurrent = nullptr;
        if (!bFile || line.nOffset != 0 || !line.bReadable || nModules == kMaxModules)
            continue;
        uint8_t buildId[elf::kMaxBuildIdSize];
        int nBuildId = elf::ReadBuildId(m_crash.nPid, line.nStart, buildId);
        if (nBuildId < 0)
            continue; // a mapped data file
        pCurrent = &pModules[nModules++];
        nCurrentInode = line.nInode;
        pCurrent->BaseOfImage = line.nStart;
        pCurrent->SizeOfImage = static_cast<uint32_t>(line.nEnd - line.nStart);
        FixedText<4096> path;
        for (size_t i = 0; i < line.nPathLen; ++i) {
            char c[2] = { line.pPath[i], 0 };
            path.Append(c);
        }
        pCurrent->ModuleNameRva = file.AppendString(path.c_str());
        // A length of 0 leaves CvRecord empty but keeps the module in the list.
        if (nBuildId > 0) {
            uint8_t record[4 + elf::kMaxBuildIdSize];
            memcpy(record, &kCvSignatureElfBuildId, 4);
            memcpy(record + 4, buildId, static_cast<size_t>(nBuildId));
            size_t nRecord = 4 + static_cast<size_t>(nBuildId);
            pCurrent->CvRecord = { static_cast<uint32_t>(nRecord), file.Append(record, nRecord) };
        }
    }
    uint32_t nCount = static_cast<uint32_t>(nModules);
    uint32_t nRva = file.Reserve(4 + sizeof(Module) * nModules);
    file.WriteAt(nRva, &nCount, 4);
    file.WriteAt(nRva + 4, pModules, sizeof(Module) * nModules);
    AddStream(kModuleListStream, nRva, 4 + sizeof(Module) * nModules);
}

void MinidumpWriter::WriteTextStream(DumpFile& file, uint32_t nType, const Text& text)
{
    // A file that opened but was empty still gets a stream of size 0.
    if (text.p)
        AddStream(nType, file.Append(text.p, text.n), text.n);
}

bool MinidumpWriter::Write(int fd)
{
    DumpFile file(fd);
    uint32_t nHeaderRva = file.Reserve(sizeof(Header));
    uint32_t nDirectoryRva = file.Reserve(sizeof(Directory) * kMaxStreams);

    Text maps = ReadProcFile("maps", kMapsCapacity);
    // ProcMaps points into this text without copying it. If the read failed the size is 0, lookups
    // find nothing, and the dump has no stacks and an empty module list.
    m_maps = ProcMaps(maps.p, maps.n);
    Text cpuInfo = ReadProcFile("/proc/cpuinfo", kSmallFileCapacity);

    WriteThreads(file);
    WriteExceptionStream(file);
    WriteSystemInfo(file, cpuInfo);
    WriteModuleList(file);
    WriteTextStream(file, kLinuxCpuInfo, cpuInfo);
    WriteTextStream(file, kLinuxProcStatus, ReadProcFile("status", kSmallFileCapacity));
    WriteTextStream(file, kLinuxCmdLine, ReadProcFile("cmdline", kSmallFileCapacity));
    WriteTextStream(file, kLinuxAuxv, ReadProcFile("auxv", kSmallFileCapacity));
    WriteTextStream(file, kLinuxMaps, maps);

    Header header {};
    header.Signature = kSignature;
    header.Version = kVersion;
    header.NumberOfStreams = static_cast<uint32_t>(m_nStreams);
    header.StreamDirectoryRva = nDirectoryRva;
    header.TimeDateStamp = static_cast<uint32_t>(sys::Call(SYS_time, 0));
    // The stream count and places are final only now, so the directory and header fill their
    // reserved room last.
    file.WriteAt(nDirectoryRva, m_directory, sizeof(Directory) * m_nStreams);
    file.WriteAt(nHeaderRva, &header, sizeof(header));
    return !file.Failed();
}
