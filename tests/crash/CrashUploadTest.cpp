// The crash handler meets the log folders and the uploader: a run of the web process (the program itself)
// that dies of SIGSEGV leaves its dump in its own log folder; the next run hands that folder to the
// uploader (a stub that records its arguments) and its clean-up spares the folder, however old.

#include "common/IniFile.h"
#include "common/PathUtil.h"
#include "tests/common/TempFolder.h"
#include "tests/crash/MinidumpReader.h"
#include "tests/support/ShellCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <ctime>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

extern char** environ;

namespace {

class CrashUploadTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dataRoot = m_temp.Path() / "root";
        fs::create_directories(m_dataRoot);
        // The uploader is looked up in the parent of the program's folder.
        fs::create_directories(m_temp.Path() / "app" / "bin");
        m_program = m_temp.Path() / "app" / "bin" / "zumbrahomepage";
        fs::copy_file(BinDir() / "zumbrahomepage", m_program);
        fs::copy_file(BinDir() / "zumbra_uploader_stub", m_temp.Path() / "app" / "ZumbraUpload.exe");
        m_record = m_temp.Path() / "uploads.txt";
        m_environment = { "ZUMBRA_DATA_ROOT=" + m_dataRoot.string(), "ZUMBRA_STATISTICS_HOST=0.0.0.0",
            "ZUMBRA_STUB_RECORD=" + m_record.string() };
    }

    // Starts the program with its own environment.
    pid_t StartProgram(std::vector<std::string> arguments)
    {
        std::vector<std::string> environment = m_environment;
        for (char** entry = environ; *entry; ++entry) {
            if (std::string(*entry).rfind("ZUMBRA_", 0) != 0)
                environment.push_back(*entry);
        }
        arguments.insert(arguments.begin(), m_program.string());
        std::vector<char*> argv, envp;
        for (auto& text : arguments)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        for (auto& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        // In the test's own folder, where its cmd.exe goes with the rest.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_temp.Path().c_str());
        pid_t pid = 0;
        const int nError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return nError == 0 ? pid : -1;
    }

    static size_t ThreadCount(pid_t pid)
    {
        std::error_code error;
        fs::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
        return error ? 0 : static_cast<size_t>(std::distance(tasks, fs::directory_iterator()));
    }

    static int WaitStatus(pid_t pid)
    {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return status;
    }

    // Runs the program to its end and returns its exit code.
    int RunProgram(std::vector<std::string> arguments)
    {
        pid_t pid = StartProgram(std::move(arguments));
        if (pid < 0)
            return -1000;
        int status = WaitStatus(pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
    }

    // A run of the web process that waits for a main client which never answers (its channel port is
    // taken by a socket nobody reads); it is killed by SIGSEGV once it has logged "crash create." and its
    // channel threads run. Returns its wait status.
    int RunAndKillWithSegv()
    {
        int silentPeer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLength = sizeof(address);
        EXPECT_EQ(bind(silentPeer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(getsockname(silentPeer, reinterpret_cast<sockaddr*>(&address), &nLength), 0);
        std::string self = std::to_string(getpid());
        pid_t pid = StartProgram(
            { "-proc=" + self, "-thr=" + self, "-port=" + std::to_string(ntohs(address.sin_port)) });
        EXPECT_GT(pid, 0);
        bool bReady = WaitFor([&] {
            fs::path logDir = ConfigValue(u"Homepage", u"LogDir");
            return !logDir.empty() && fs::is_directory(logDir)
                && LogText(logDir).find("crash create.") != std::string::npos && ThreadCount(pid) >= 4;
        });
        EXPECT_TRUE(bReady);
        kill(pid, SIGSEGV);
        int status = WaitStatus(pid);
        close(silentPeer);
        return status;
    }

    fs::path ConfigValue(const char16_t* section, const char16_t* key) const
    {
        CIniFile ini;
        ini.SetFile(FromFsPath((m_dataRoot / "Zumbra" / "config.ini").string()));
        return ToFsPath(ini.GetString(section, key));
    }

    void SetConfigValue(const char16_t* section, const char16_t* key, const fs::path& value) const
    {
        CIniFile ini;
        ini.SetFile(FromFsPath((m_dataRoot / "Zumbra" / "config.ini").string()));
        ini.WriteString(section, key, FromFsPath(value.string()));
    }

    static std::vector<fs::path> Dumps(const fs::path& folder)
    {
        std::vector<fs::path> dumps;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".dmp")
                dumps.push_back(entry.path());
        }
        return dumps;
    }

    static std::string LogText(const fs::path& folder)
    {
        std::string text;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("zumbrahomepage_", 0) == 0)
                text += ReadFileText(entry.path());
        }
        return text;
    }

    // A log folder name for a moment some days ago.
    static std::string StampDaysAgo(int nDays)
    {
        time_t t = time(nullptr) - nDays * 86400;
        std::tm local {};
        localtime_r(&t, &local);
        char name[32];
        strftime(name, sizeof(name), "%Y%m%d%H%M%S", &local);
        return name;
    }

    template<typename Condition> static bool WaitFor(Condition condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return condition();
    }

    TempFolder m_temp;
    fs::path m_dataRoot;
    fs::path m_program;
    fs::path m_record;
    std::vector<std::string> m_environment;
};

TEST_F(CrashUploadTest, a_run_that_ends_normally_logs_crash_create_and_leaves_no_dump)
{
    // Regression: runs left their empty cmd.exe in the folder the tests ran in.
    fs::remove(fs::current_path() / "cmd.exe");
    ASSERT_EQ(RunProgram({ "-proc=1", "-thr=1" }), 0);
    EXPECT_TRUE(fs::is_regular_file(m_temp.Path() / "cmd.exe"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "cmd.exe"));
    fs::path logDir = ConfigValue(u"Homepage", u"LogDir");
    EXPECT_NE(LogText(logDir).find("crash create."), std::string::npos);
    EXPECT_TRUE(Dumps(logDir).empty());
}

TEST_F(CrashUploadTest, a_run_killed_by_segv_leaves_its_dump_which_the_next_run_uploads_and_keeps)
{
    int status = RunAndKillWithSegv();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    fs::path crashedDir = ConfigValue(u"Homepage", u"LogDir");
    auto dumps = Dumps(crashedDir);
    ASSERT_EQ(dumps.size(), 1u);
    std::string strError;
    auto dump = MinidumpReader::Open(dumps[0].string(), &strError);
    ASSERT_TRUE(dump) << strError;
    EXPECT_EQ(dump->Exception()->ExceptionRecord.ExceptionCode, static_cast<uint32_t>(SIGSEGV));
    EXPECT_NE(LogText(crashedDir).find("crash create."), std::string::npos);
    // The channel's threads are in it beside the main thread, which waits in the main loop.
    EXPECT_GE(dump->Threads().size(), 4u);
    std::string strBacktraces = RunCommand("lldb-14 -b -c '" + dumps[0].string() + "' '" + m_program.string()
        + "' -o 'thread backtrace all' 2>&1");
    EXPECT_THAT(strBacktraces, HasSubstr("WebProcMain"));

    // The next run comes two days later: the crashed run's folder is old enough to be cleaned, like a
    // second folder without a dump, which goes.
    fs::path agedDir = crashedDir.parent_path() / StampDaysAgo(2);
    fs::rename(crashedDir, agedDir);
    SetConfigValue(u"Homepage", u"LogDir", agedDir);
    fs::path otherOldDir = crashedDir.parent_path() / StampDaysAgo(3);
    fs::create_directories(otherOldDir);

    ASSERT_EQ(RunProgram({}), 255); // the log set-up runs before the command line is read
    ASSERT_TRUE(WaitFor([&] { return !StubRecords(m_record).empty() && !fs::exists(otherOldDir); }));
    auto starts = StubRecords(m_record);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_THAT(starts[0], Contains("upfiles=" + agedDir.string()));
    EXPECT_THAT(starts[0], Contains("uptype=12"));
    EXPECT_TRUE(fs::exists(agedDir / dumps[0].filename()));
}

} // namespace
