// Runs the program itself in a private data root and working folder.
#include "common/IniFile.h"
#include "common/PathUtil.h"
#include "common/Tick.h"
#include "shell/Telemetry.h"

#include "../common/TempFolder.h"
#include "UdpListener.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <regex>

namespace fs = std::filesystem;

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

struct Layout {
    fs::path dataDir;
    fs::path configIni;
    fs::path programLogs;
};

// Starts the real program as a child process and judges it by its exit code, the files it leaves,
// its datagrams and the uploader it starts. Every test has its own temporary tree, so a "previous
// run" is one the same test has made.
class WebProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dataRoot = m_temp.Path() / "root";
        m_work = m_temp.Path() / "work";
        fs::create_directories(m_dataRoot);
        fs::create_directories(m_work);
        // The uploader is looked up beside the program's own folder.
        fs::create_directories(m_temp.Path() / "app" / "bin");
        m_program = m_temp.Path() / "app" / "bin" / "zumbrahomepage";
        // The program is copied so that its surroundings can be arranged: a stub takes the
        // uploader's name one folder above it and records its starts in m_record.
        fs::copy_file(BinDir() / "zumbrahomepage", m_program);
        fs::copy_file(BinDir() / "zumbra_uploader_stub", m_temp.Path() / "app" / "ZumbraUpload.exe");
        m_record = m_temp.Path() / "uploads.txt";
    }

    // Runs the program to its end and returns its exit code, 0 to 255. The negative results cannot
    // be mistaken for one: -1000 means it did not start, -2000 that it did not exit normally.
    int Run(const std::vector<std::string>& arguments, const std::string& statisticsHost = "0.0.0.0")
    {
        std::vector<std::string> environment = { "ZUMBRA_DATA_ROOT=" + m_dataRoot.string(),
            "ZUMBRA_STATISTICS_HOST=" + statisticsHost, "ZUMBRA_STUB_RECORD=" + m_record.string() };
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            // Inherited ZUMBRA_ variables are dropped, so settings of the outer test run neither
            // reach the child nor compete with the three above.
            if (text.rfind("ZUMBRA_", 0) != 0)
                environment.push_back(text);
        }
        std::vector<std::string> argvText = { m_program.string() };
        argvText.insert(argvText.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings' own buffers, so each list of strings must be
        // complete before its pointers are taken; a later push_back could move them.
        std::vector<char*> argv;
        for (auto& text : argvText)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Changes the folder in the child only; the test program stays where it is.
        posix_spawn_file_actions_addchdir_np(&actions, m_work.c_str());
        pid_t pid = 0;
        const int nError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (nError != 0)
            return -1000;
        int nStatus = 0;
        // Once this returns, the program has finished writing. An uploader it started is a
        // separate process and may still be running.
        waitpid(pid, &nStatus, 0);
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -2000;
    }

    // Only works out the paths; nothing is created here.
    Layout Folders() const
    {
        const fs::path data = m_dataRoot / "Zumbra";
        return { data, data / "config.ini", data / "Log" / "zumbrahomepage" };
    }

    // Builds a new reader on each call, so a value is looked up in the file as the latest run left
    // it.
    CIniFile Config() const
    {
        CIniFile ini;
        ini.SetFile(FromFsPath(Folders().configIni.string()));
        return ini;
    }

    std::string Value(const char16_t* section, const char16_t* key) const
    {
        return ToFsPath(Config().GetString(section, key));
    }

    // Joins the files in directory order, which is unspecified, so the order of lines is reliable
    // only within one file.
    static std::string LogText(const fs::path& runFolder)
    {
        std::string text;
        for (const auto& entry : fs::directory_iterator(runFolder)) {
            if (entry.path().filename().string().rfind("zumbrahomepage_", 0) == 0)
                text += ReadFileText(entry.path());
        }
        return text;
    }

    // Waits until the wall clock has moved to the next second, so that the
    // next run gets a log folder of its own.
    static void WaitForNextSecond()
    {
        const time_t tNow = time(nullptr);
        while (time(nullptr) == tNow)
            Sleep(20);
    }

    TempFolder m_temp;
    fs::path m_dataRoot;
    fs::path m_work;
    fs::path m_program;
    fs::path m_record;
};

} // namespace

TEST_F(WebProcessTest, without_arguments_it_exits_255_after_laying_out_its_folders_and_logging_the_start)
{
    EXPECT_EQ(Run({}), 255);

    const Layout layout = Folders();
    ASSERT_TRUE(fs::is_directory(layout.programLogs));
    const std::string config = ReadFileText(layout.configIni);
    // The UTF-16 little-endian byte order mark.
    EXPECT_EQ(config.substr(0, 2), "\xFF\xFE");

    const std::string logDir = Value(u"Homepage", u"LogDir");
    const std::string loginTime = Value(u"Homepage", u"LoginTime");
    const std::string stamp = fs::path(logDir).filename().string();
    EXPECT_EQ(fs::path(logDir).parent_path(), layout.programLogs);
    // The folder name is a time to the second: 20240131235958 must match the login time
    // "2024-01-31 23:59:58".
    ASSERT_TRUE(std::regex_match(stamp, std::regex("[0-9]{14}"))) << stamp;
    // The folder name and the login time describe the same second.
    const std::string expectedLogin = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2)
        + " " + stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
    EXPECT_EQ(loginTime, expectedLogin);

    const std::string log = LogText(logDir);
    EXPECT_NE(log.find("WebProc.cpp:"), std::string::npos);
    EXPECT_NE(log.find("] **************** start ****************"), std::string::npos);
    // The run was refused for want of the two ids, so it never reaches the end line.
    EXPECT_EQ(log.find("**************** end ****************"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(logDir), fs::directory_iterator()), 1);

    EXPECT_TRUE(fs::is_regular_file(m_work / "cmd.exe"));
    EXPECT_FALSE(fs::exists(m_record)); // nothing to upload on a first run
}

TEST_F(WebProcessTest, a_complete_command_line_runs_through_to_the_end_line)
{
    EXPECT_EQ(Run({ "-proc=1", "-thr=1" }), 0);
    const std::string log = LogText(Value(u"Homepage", u"LogDir"));
    EXPECT_LT(log.find("**************** start ****************"),
        log.find("**************** end ****************"));
    // Needed beside the comparison above: a missing end line gives npos, the largest value, and
    // the start line would still count as earlier.
    EXPECT_NE(log.find("**************** end ****************"), std::string::npos);
}

TEST_F(WebProcessTest, a_dump_left_by_the_previous_run_starts_the_uploader_once_with_its_arguments)
{
    ASSERT_EQ(Run({}), 255);
    const std::string firstLogDir = Value(u"Homepage", u"LogDir");
    // Both values must be read now, because the second run overwrites them with its own.
    const std::string firstLogin = Value(u"Homepage", u"LoginTime");
    WriteFileText(fs::path(firstLogDir) / "x.dmp", "MDMP");
    CIniFile config = Config();
    config.WriteString(u"Config", u"PlatVer", u"2.5.0");
    config.WriteString(u"Config", u"UserId", u"42");
    // Non-ASCII characters, a blank and quotes show that the name reaches the uploader as one
    // unaltered argument.
    config.WriteString(u"Config", u"UserName", u"\u5f20\u4e09 \"x\"");
    WaitForNextSecond();

    ASSERT_EQ(Run({ "-NeiWangDiZhi" }), 255);
    const std::string secondLogDir = Value(u"Homepage", u"LogDir");
    ASSERT_NE(secondLogDir, firstLogDir);

    // The program does not wait for the uploader, so the record is polled for up to 10 seconds.
    const uint32_t dwStart = GetTickCount();
    while (StubRecords(m_record).empty() && TickElapsed(dwStart, GetTickCount()) < 10000)
        Sleep(20);
    // One inner list stands for one start. The log folder is the new run's, while the files to
    // upload and the login time belong to the run that left the dump.
    const std::vector<std::vector<std::string>> expected = { {
        (m_temp.Path() / "app" / "ZumbraUpload.exe").string(),
        "-neiwangdizhi",
        "platver=2.5.0",
        "logdir=" + secondLogDir,
        "upfiles=" + firstLogDir,
        "upafterdel=0",
        "userid=42",
        "username=\xe5\xbc\xa0\xe4\xb8\x89 \"x\"",
        "logintime=" + firstLogin,
        "uptype=12",
        "content=\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8\xe5\xbc\x82\xe5\xb8\xb8\xe9\x80\x80\xe5\x87\xba",
    } };
    EXPECT_EQ(StubRecords(m_record), expected);
    EXPECT_NE(LogText(secondLogDir).find("start zumbraupload param=\""), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(firstLogDir) / "x.dmp"));
}

TEST_F(WebProcessTest, the_internal_staff_switch_skips_the_crash_upload)
{
    ASSERT_EQ(Run({}), 255);
    WriteFileText(fs::path(Value(u"Homepage", u"LogDir")) / "x.dmp", "MDMP");
    WaitForNextSecond();
    ASSERT_EQ(Run({ "-NeiBuRenYuan" }), 255);
    // A missing file proves little right after the run, so an uploader started by mistake gets
    // time to leave its record.
    Sleep(300);
    EXPECT_FALSE(fs::exists(m_record));
}

TEST_F(WebProcessTest, the_first_datagram_is_the_50_byte_start_report)
{
    // Must be bound before the program runs, since a datagram sent to a port without a listener is
    // lost.
    UdpListener listener(TELEMETRY_PORT);
    ASSERT_TRUE(listener.IsBound());
    ASSERT_EQ(Run({}, "127.0.0.1"), 255);
    EXPECT_EQ(listener.Receive(5000), EventReport(90, 0));
}

TEST_F(WebProcessTest, an_unwritable_data_root_still_exits_255_without_a_log)
{
    fs::remove_all(m_dataRoot);
    // A plain file in place of the folder blocks its creation even for root, whom permission bits
    // would not stop.
    WriteFileText(m_dataRoot, "a file where the data root should be");
    EXPECT_EQ(Run({}), 255);
    EXPECT_FALSE(fs::exists(m_dataRoot.string() + "/Zumbra"));
}

TEST_F(WebProcessTest, a_malformed_config_keeps_its_lines_and_gains_this_runs_values)
{
    fs::create_directories(Folders().dataDir);
    std::string malformed = "\xFF\xFE";
    // Writes each UTF-16 unit low byte first, as the mark at the front announces. The text has a
    // line without a key, an unclosed section, control characters and a key without a value.
    for (char16_t c : std::u16string(u"=\r\n[Other\r\n\u0001\u0002junk\r\n[Config]\r\nUserName"))
        malformed += std::string { static_cast<char>(c & 0xFF), static_cast<char>(c >> 8) };
    malformed += "\x41"; // a stray odd byte at the end
    WriteFileText(Folders().configIni, malformed);

    EXPECT_EQ(Run({}), 255);
    const std::string config = ReadFileText(Folders().configIni);
    // Compares all but the last byte: the stray odd byte is half a character and need not survive,
    // but everything before it must stay in place.
    EXPECT_EQ(config.compare(0, malformed.size() - 1, malformed, 0, malformed.size() - 1), 0);
    EXPECT_FALSE(Value(u"Homepage", u"LogDir").empty());
}
