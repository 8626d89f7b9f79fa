// Crashes a forked child that holds a CrashHandler and checks what it leaves: exactly one dump that a
// small reader parses and that lldb opens with the crashing function on the crashing thread.

#include "platform/crash/CrashHandler.h"
#include "tests/crash/MinidumpReader.h"
#include "tests/support/ShellCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <regex>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace minidump;
using ::testing::HasSubstr;

// The empty asm after each call keeps the compiler from turning it into a jump, which would take the
// calling function out of the backtrace.
#define ZUMBRA_NO_TAIL_CALL() asm volatile("" ::: "memory")

// The functions that crash carry distinctive names the backtraces are searched for.
extern "C" {
__attribute__((noinline)) void ZumbraCrashNullWrite()
{
    volatile int* volatile p = nullptr;
    *p = 42;
}

__attribute__((noinline)) void ZumbraCrashAbort()
{
    std::abort();
    ZUMBRA_NO_TAIL_CALL();
}

__attribute__((noinline)) void ZumbraCrashThrow()
{
    throw std::runtime_error("nobody catches this");
}

__attribute__((noinline)) void ZumbraCrashOnWorker()
{
    ZumbraCrashNullWrite();
    ZUMBRA_NO_TAIL_CALL();
}

__attribute__((noinline)) int ZumbraCrashStackOverflow(int nDepth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(nDepth);
    volatile int nNext = nDepth + 1;
    if (nNext > 0) // always: keeps the compiler from seeing an endless recursion
        return ZumbraCrashStackOverflow(nNext) + frame[0];
    return 0;
}

// Each waiting thread says it is ready from inside its named function, so that a signal sent afterwards
// finds both in place whichever thread the kernel hands it to.
__attribute__((noinline)) void ZumbraIdleWorker(int readyFd)
{
    if (write(readyFd, "w", 1) != 1)
        _exit(3);
    for (;;)
        pause();
}

__attribute__((noinline)) void ZumbraWaitForKill(int readyFd)
{
    if (write(readyFd, "m", 1) != 1)
        _exit(3);
    for (;;)
        pause();
}
} // extern "C"

namespace {

std::atomic<bool> g_bGo { false };
__attribute__((noinline)) void ZumbraCrashTogether()
{
    while (!g_bGo.load()) { }
    ZumbraCrashNullWrite();
    ZUMBRA_NO_TAIL_CALL();
}

// No C++ frame above a raw thread's routine may catch, so the exception is truly uncaught (the test body
// itself runs inside GoogleTest's catch-all).
void* ThrowOnRawThread(void*)
{
    ZumbraCrashThrow();
    return nullptr;
}

void ThrowUncaught()
{
    pthread_t thread;
    pthread_create(&thread, nullptr, ThrowOnRawThread, nullptr);
    pthread_join(thread, nullptr);
}

void CrashOnWorker()
{
    std::thread worker(ZumbraCrashOnWorker);
    worker.join();
}

void CrashTwoThreadsAtOnce()
{
    std::thread first(ZumbraCrashTogether), second(ZumbraCrashTogether);
    g_bGo.store(true);
    first.join();
    second.join();
}

std::string SelfExe()
{
    return fs::read_symlink("/proc/self/exe").string();
}

std::vector<uint8_t> BuildIdOf(const std::string& strFile)
{
    std::smatch match;
    std::string notes = RunCommand("readelf -n '" + strFile + "' 2>&1");
    std::vector<uint8_t> id;
    if (std::regex_search(notes, match, std::regex("Build ID: ([0-9a-f]+)"))) {
        std::string hex = match[1];
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            id.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return id;
}

class CrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("zumbra-crash-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the body in a forked child (no core files) and returns its wait status. With whileRunning, that
    // is called once the child has written nReadyBytes to readyFd.
    int RunChild(const std::function<void(int readyFd)>& body,
        const std::function<void(pid_t)>& whileRunning = {}, size_t nReadyBytes = 1)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            rlimit noCore { 0, 0 };
            setrlimit(RLIMIT_CORE, &noCore);
            body(ready[1]);
            _exit(0);
        }
        close(ready[1]);
        if (whileRunning) {
            char c[2];
            size_t nRead = 0;
            for (ssize_t n = 1; nRead < nReadyBytes && n > 0; nRead += static_cast<size_t>(n))
                n = read(ready[0], c, 1);
            EXPECT_EQ(nRead, nReadyBytes);
            whileRunning(child);
        }
        close(ready[0]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        m_nChild = child;
        return status;
    }

    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(m_dir))
            files.push_back(entry.path());
        return files;
    }

    fs::path m_dir;
    pid_t m_nChild = 0;
};

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZUMBRA_UNDER_TSAN 1
#endif
#endif

struct CrashCase {
    const char* pszName;
    void (*crash)();
    int nSignal;
    const char* pszFunction;
    bool bOnWorker;
    bool bFaultAtNull;
    bool bOverflowsStack;
};

void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.pszName;
}

const CrashCase kCrashCases[] = {
    { "null_write", ZumbraCrashNullWrite, SIGSEGV, "ZumbraCrashNullWrite", false, true, false },
    { "abort", ZumbraCrashAbort, SIGABRT, "ZumbraCrashAbort", false, false, false },
    { "uncaught_exception", ThrowUncaught, SIGABRT, "ZumbraCrashThrow", true, false, false },
    { "crash_on_a_second_thread", CrashOnWorker, SIGSEGV, "ZumbraCrashOnWorker", true, true, false },
    { "two_threads_crashing_at_once", CrashTwoThreadsAtOnce, SIGSEGV, "ZumbraCrashTogether", true, true,
        false },
    { "stack_overflow_on_the_main_thread", [] { ZumbraCrashStackOverflow(0); }, SIGSEGV,
        "ZumbraCrashStackOverflow", false, false, true },
};

class CrashCaseTest : public CrashHandlerTest, public ::testing::WithParamInterface<CrashCase> { };

TEST_P(CrashCaseTest, a_crash_leaves_one_dump_that_parses_and_that_lldb_reads)
{
    const CrashCase& c = GetParam();
#ifdef ZUMBRA_UNDER_TSAN
    // The race detector's runtime runs on the overflowed thread too (its signal wrapper, its shadow
    // stack), and about every other run then ends without a dump. The alternate stack is checked by the
    // other builds.
    if (c.bOverflowsStack)
        GTEST_SKIP() << "stack overflow under the race detector";
#endif
    std::string strDir = m_dir.string();
    int status = RunChild([&](int) {
        CrashHandler handler(strDir);
        if (!handler.IsActive())
            _exit(2);
        c.crash();
    });

    // The process dies of its own signal once the dump is written.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), c.nSignal);
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".dmp");

    std::string strError;
    auto dump = MinidumpReader::Open(files[0].string(), &strError);
    ASSERT_TRUE(dump) << strError;
    for (uint32_t type : { kThreadListStream, kModuleListStream, kMemoryListStream, kExceptionStream,
             kSystemInfoStream, kLinuxCpuInfo, kLinuxProcStatus, kLinuxCmdLine, kLinuxAuxv, kLinuxMaps })
        EXPECT_TRUE(dump->HasStream(type)) << "stream " << std::hex << type;

    auto exception = dump->Exception();
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->ExceptionRecord.ExceptionCode, static_cast<uint32_t>(c.nSignal));
    auto threads = dump->Threads();
    const MinidumpReader::ThreadEntry* pCrashed = nullptr;
    for (const auto& thread : threads) {
        EXPECT_EQ(thread.context.ContextFlags & kContextAmd64, kContextAmd64);
        EXPECT_NE(thread.context.Rip, 0u) << "thread " << thread.record.ThreadId << " has no registers";
        EXPECT_GT(thread.record.Stack.Memory.DataSize, 0u) << "thread " << thread.record.ThreadId;
        if (thread.record.ThreadId == exception->ThreadId)
            pCrashed = &thread;
    }
    ASSERT_NE(pCrashed, nullptr);
    EXPECT_EQ(exception->ThreadContext.Rva, pCrashed->record.ThreadContext.Rva);
    EXPECT_EQ(dump->MemoryRanges().size(), threads.size());
    if (c.bOnWorker) {
        EXPECT_GE(threads.size(), 2u);
        EXPECT_NE(exception->ThreadId, static_cast<uint32_t>(m_nChild));
    } else {
        EXPECT_EQ(exception->ThreadId, static_cast<uint32_t>(m_nChild));
    }
    if (c.bFaultAtNull) {
        EXPECT_EQ(exception->ExceptionRecord.ExceptionAddress, 0u); // the null write
    }

    auto system = dump->SystemInfo();
    ASSERT_TRUE(system);
    EXPECT_EQ(system->ProcessorArchitecture, kProcessorArchitectureAmd64);
    EXPECT_EQ(system->PlatformId, kPlatformIdLinux);
    EXPECT_GE(system->NumberOfProcessors, 1);

    // The program itself is a module with its build id, so debuggers find its symbols.
    std::string strExe = SelfExe();
    bool bFoundExe = false;
    for (const auto& module : dump->Modules()) {
        if (module.strName != strExe)
            continue;
        bFoundExe = true;
        std::vector<uint8_t> expected { 0x4c, 0x45, 0x70, 0x42 }; // "BpEL" little-endian
        auto id = BuildIdOf(strExe);
        ASSERT_FALSE(id.empty());
        expected.insert(expected.end(), id.begin(), id.end());
        EXPECT_EQ(module.cvRecord, expected);
        EXPECT_GE(pCrashed->context.Rip, module.record.BaseOfImage);
    }
    EXPECT_TRUE(bFoundExe) << strExe;
    EXPECT_THAT(dump->StreamText(kLinuxProcStatus), HasSubstr("Pid:\t" + std::to_string(m_nChild) + "\n"));
    EXPECT_THAT(dump->StreamText(kLinuxMaps), HasSubstr(strExe));
    EXPECT_THAT(dump->StreamText(kLinuxCmdLine), HasSubstr(fs::path(strExe).filename().string()));

    std::string strBacktrace = RunCommand("lldb-14 -b -c '" + files[0].string() + "' '" + strExe
        + "' -o 'thread list' -o 'thread backtrace -c 12' 2>&1");
    EXPECT_THAT(strBacktrace, HasSubstr(c.pszFunction));
    EXPECT_THAT(strBacktrace, HasSubstr("tid = " + std::to_string(exception->ThreadId)));
    EXPECT_THAT(strBacktrace, HasSubstr(c.nSignal == SIGSEGV ? "signal SIGSEGV" : "signal SIGABRT"));
}

INSTANTIATE_TEST_SUITE_P(CrashKinds, CrashCaseTest, ::testing::ValuesIn(kCrashCases),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(CrashHandlerTest, a_segv_sent_from_outside_is_dumped_with_every_thread_where_it_waited)
{
    std::string strDir = m_dir.string();
    int status = RunChild(
        [&](int readyFd) {
            auto handler = CrashHandler::CreateForFolder(strDir);
            prctl(PR_SET_DUMPABLE, 0); // as sandboxed processes do: the helper must still read it
            std::thread(ZumbraIdleWorker, readyFd).detach();
            ZumbraWaitForKill(readyFd);
        },
        [](pid_t child) { kill(child, SIGSEGV); }, 2);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    // Either thread may have taken the signal; the other one's registers were read by the dump helper.
    std::string strAll = RunCommand(
        "lldb-14 -b -c '" + files[0].string() + "' '" + SelfExe() + "' -o 'thread backtrace all' 2>&1");
    EXPECT_THAT(strAll, HasSubstr("ZumbraWaitForKill"));
    EXPECT_THAT(strAll, HasSubstr("ZumbraIdleWorker"));
    EXPECT_THAT(strAll, HasSubstr("stop reason = signal SIGSEGV"));
}

TEST_F(CrashHandlerTest, no_handler_is_made_for_a_folder_that_does_not_exist)
{
    EXPECT_EQ(CrashHandler::CreateForFolder((m_dir / "missing").string()), nullptr);
    EXPECT_EQ(CrashHandler::CreateForFolder(""), nullptr);
    auto handler = CrashHandler::CreateForFolder(m_dir.string());
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->IsActive());
}

TEST_F(CrashHandlerTest, a_crash_after_the_handler_was_destroyed_leaves_no_dump)
{
    std::string strDir = m_dir.string();
    int status = RunChild([&](int) {
        signal(SIGSEGV, SIG_DFL); // what comes back after the handler, even where a sanitizer had its own
        {
            CrashHandler handler(strDir);
        }
        ZumbraCrashNullWrite();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(Files().empty());
}

TEST_F(CrashHandlerTest, a_dump_that_cannot_be_written_hands_the_crash_to_the_previous_handler)
{
    std::string strMissing = (m_dir / "missing").string();
    int status = RunChild([&](int) {
        signal(SIGSEGV, [](int) { _exit(42); });
        CrashHandler handler(strMissing);
        ZumbraCrashNullWrite();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_TRUE(Files().empty());
}

TEST_F(CrashHandlerTest, a_breakpoint_trap_is_left_to_the_system)
{
    std::string strDir = m_dir.string();
    int status = RunChild([&](int) {
        CrashHandler handler(strDir);
        raise(SIGTRAP);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTRAP);
    EXPECT_TRUE(Files().empty());
}

TEST_F(CrashHandlerTest, only_one_handler_is_active_at_a_time_and_each_names_its_dump_by_a_new_uuid)
{
    std::string strDir = m_dir.string();
    std::regex uuidName(std::regex_replace(strDir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)")
        + "/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp");
    std::string strFirst;
    {
        CrashHandler first(strDir);
        EXPECT_TRUE(first.IsActive());
        strFirst = CrashHandler::NextDumpPath();
        EXPECT_TRUE(std::regex_match(strFirst, uuidName)) << strFirst;
        CrashHandler second(strDir);
        EXPECT_FALSE(second.IsActive());
        EXPECT_EQ(CrashHandler::NextDumpPath(), strFirst);
    }
    CrashHandler third(strDir);
    EXPECT_TRUE(third.IsActive());
    EXPECT_TRUE(std::regex_match(CrashHandler::NextDumpPath(), uuidName));
    EXPECT_NE(CrashHandler::NextDumpPath(), strFirst);
}

} // namespace
