/*
 * These tests cover the life of a run's log folder: making it without passing through links,
 * writing one log file into it, looking for dumps, starting the uploader and clearing out old
 * folders. They work on real temporary folders and real child processes, with a stub in the
 * uploader's place that records its arguments. Environment variables and glog's state belong to
 * the whole process, so a test that must not start glog here does its set-up in a forked child.
 */
#include "common/Log.h"
#include "common/LogCleaner.h"
#include "common/PathUtil.h"
#include "common/Tick.h"
#include "common/TimeUtil.h"
#include "common/UploaderCommand.h"

#include "TempFolder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include <sys/wait.h>
#include <unistd.h>

#include <glog/logging.h>

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const fs::path& path)
{
    return FromFsPath(path.string());
}

// Names a folder the way the clean-up expects it, 14 digits in local time: noon of 18 December
// 2026 gives 20261218120000. The result depends on the process's time zone, which the clean-up
// fixture fixes first.
std::string Stamp(int64_t tTime)
{
    std::tm local {};
    LocalTime64(tTime, local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "%Y%m%d%H%M%S", &local);
    return buffer;
}

} // namespace

TEST(HasDumpFile, finds_dumps_in_the_folder_or_in_dmp_folders_only)
{
    // The extension must match as a whole but in any case, hidden names do not count, and a
    // subfolder is looked into only if its own name ends in .dmp.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        bool bExpected;
    } cases[] = {
        { "one dump file", { "x.dmp" }, {}, true },
        { "upper-case extension", { "X.DMP" }, {}, true },
        { "no dump", { "notes.txt", "x.dmpx" }, { "sub" }, false },
        { "hidden dump only", { ".dmp", ".x.dmp" }, {}, false },
        { "dmp folder holding a dump", { "a.dmp/b.dmp" }, { "a.dmp" }, true },
        { "empty dmp folder", {}, { "a.dmp" }, false },
        { "dump in an ordinary subfolder", { "sub/x.dmp" }, { "sub" }, false },
        { "empty folder", {}, {}, false },
    };
    // The folders are made before the files, since a file such as a.dmp/b.dmp needs its parent.
    for (const auto& c : cases) {
        TempFolder folder;
        for (const auto& sub : c.folders)
            fs::create_directories(folder.Path() / sub);
        for (const auto& file : c.files)
            WriteFileText(folder.Path() / file, "MDMP");
        EXPECT_EQ(CLog::HasDumpFile(Wide(folder.Path())), c.bExpected) << c.name;
    }
    EXPECT_FALSE(CLog::HasDumpFile(u""));
    EXPECT_FALSE(CLog::HasDumpFile(u"/nonexistent/zumbra/folder"));
}

// Regression: the end of every listing was logged as a failure, with error 0.
TEST(HasDumpFile, logs_no_failure_when_the_listing_just_ends)
{
    TempFolder folder;
    // An empty .dmp folder makes the search list a second folder, so both the outer and the inner
    // listing run to their end without a hit.
    fs::create_directories(folder.Path() / "a.dmp");
    WriteFileText(folder.Path() / ".hidden.dmp", "MDMP");
    LogCapture capture;
    EXPECT_FALSE(CLog::HasDumpFile(Wide(folder.Path())));
    EXPECT_TRUE(capture.LinesWith("FindNextFile failed").empty());
}

TEST(UploaderCommand, logs_the_classic_line_with_every_piece_in_order)
{
    CUploaderCommand command(u"/opt/zumbra", true);
    command.AddPair(u"platver", u"1.2");
    command.AddPair(u"userid", u"0");
    EXPECT_EQ(command.CommandLine(),
        u"\"/opt/zumbra/ZumbraUpload.exe\" -neiwangdizhi platver=\"1.2\" userid=\"0\" ");
    // The trailing slash does not double in the path, and without the flag its argument is left
    // out. The blank after the last piece stays.
    EXPECT_EQ(CUploaderCommand(u"/opt/zumbra/", false).CommandLine(), u"\"/opt/zumbra/ZumbraUpload.exe\" ");
}

TEST(StartUploader, starts_the_program_with_one_argument_per_pair_so_quotes_cannot_inject)
{
    TempFolder folder;
    fs::copy_file(BinDir() / "zumbra_uploader_stub", folder.Path() / "ZumbraUpload.exe");
    const fs::path record = folder.Path() / "argv.txt";
    // Set before the start, because the child gets its environment at that moment.
    setenv("ZUMBRA_STUB_RECORD", record.c_str(), 1);

    CUploaderCommand command(Wide(folder.Path()), true);
    command.AddPair(u"platver", u"1.0");
    // Put between quotes on one command line, this value would read as username="bob" uptype="99",
    // a second pair. As an argument of its own it has to arrive as one string.
    command.AddPair(u"username", u"bob\" uptype=\"99");
    command.AddPair(u"content", u"\u6d4f\u89c8\u5668\u5f02\u5e38\u9000\u51fa");
    CLog::StartUploader(command);

    // StartUploader does not wait for the program, so the record is polled for up to 10 seconds.
    const uint32_t dwStart = GetTickCount();
    while (StubRecords(record).empty() && TickElapsed(dwStart, GetTickCount()) < 10000)
        Sleep(10);
    // One start with the program path as its first argument. The values carry no added quotes,
    // unlike in CommandLine, and the content arrives as UTF-8.
    const std::vector<std::vector<std::string>> expected = { {
        (folder.Path() / "ZumbraUpload.exe").string(),
        "-neiwangdizhi",
        "platver=1.0",
        "username=bob\" uptype=\"99",
        "content=\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8\xe5\xbc\x82\xe5\xb8\xb8\xe9\x80\x80\xe5\x87\xba",
    } };
    EXPECT_EQ(StubRecords(record), expected);
    unsetenv("ZUMBRA_STUB_RECORD");
}

// The children of this process, running or ended but not reaped.
std::vector<int> Children()
{
    std::vector<int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = ReadFileText(entry.path() / "stat");
        // The process name stands in parentheses and may itself hold blanks or ')', so the fields
        // are counted from the last one: in "12 (a) b) S 7" the state is S and the parent 7.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        // The names "self" and "thread-self" can get this far too, but this process is not its own
        // parent, so stoi sees only numeric names.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            children.push_back(std::stoi(entry.path().filename().string()));
    }
    return children;
}

// Regression: the ended uploader stayed a zombie for the rest of the run.
TEST(StartUploader, the_ended_uploader_is_reaped_without_the_caller_waiting_for_it)
{
    TempFolder folder;
    fs::copy_file(BinDir() / "zumbra_uploader_stub", folder.Path() / "ZumbraUpload.exe");
    const fs::path record = folder.Path() / "argv.txt";
    setenv("ZUMBRA_STUB_RECORD", record.c_str(), 1);
    CLog::StartUploader(CUploaderCommand(Wide(folder.Path()), false));
    // Both loops below measure from this tick and so share one limit of 10 seconds.
    const uint32_t dwStart = GetTickCount();
    while (StubRecords(record).empty() && TickElapsed(dwStart, GetTickCount()) < 10000)
        Sleep(10);
    ASSERT_FALSE(StubRecords(record).empty());
    // The stub has written its record and ends; an unreaped one would stay
    // a child (a zombie) for good.
    while (!Children().empty() && TickElapsed(dwStart, GetTickCount()) < 10000)
        Sleep(10);
    // Counts every child of the test process, so a child left behind by an earlier test would fail
    // this one as well.
    EXPECT_TRUE(Children().empty());
    unsetenv("ZUMBRA_STUB_RECORD");
}

TEST(StartUploader, a_missing_uploader_is_only_logged)
{
    TempFolder folder;
    CLog::StartUploader(CUploaderCommand(Wide(folder.Path()), false));
    // The check is that the call above returns without throwing or ending the process.
    SUCCEED();
}

// Gives the clean-up a fixed "now" and an empty folder to scan, so ages can be set to the second
// without regard to the real clock.
class CleanLogDirsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Stamps are local time; a zone without daylight saving keeps the arithmetic exact.
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ before any stamp is formed. The zone is not set
        // back, so later tests in this process run in UTC too.
        tzset();
        std::tm noon {};
        // tm counts years from 1900 and months from 0, so this is 18 December 2026, 12:00:00.
        noon.tm_year = 2026 - 1900;
        noon.tm_mon = 11;
        noon.tm_mday = 18;
        noon.tm_hour = 12;
        m_tNow = MakeTime64(noon);
        m_scan = m_folder.Path() / "zumbrahomepage";
        fs::create_directories(m_scan);
    }
    fs::path MakeFolder(const std::string& name)
    {
        // The folder gets a subfolder and a file, so removing it takes a recursive delete.
        fs::create_directories(m_scan / name / "inner");
        WriteFileText(m_scan / name / "zumbrahomepage_x.log", "log");
        return m_scan / name;
    }

    TempFolder m_folder;
    fs::path m_scan;
    int64_t m_tNow = 0;
};

TEST_F(CleanLogDirsTest, only_stamp_folders_more_than_a_day_old_are_removed)
{
    // The limit is exclusive: 20261217120000 is exactly one day old and stays, 20261217115959 is
    // one second older and goes.
    const std::string exactlyOneDay = Stamp(m_tNow - 86400);
    const std::string oneSecondMore = Stamp(m_tNow - 86401);
    const std::string future = Stamp(m_tNow + 3600);
    const std::string old = Stamp(m_tNow - 10 * 86400);
    MakeFolder(exactlyOneDay);
    MakeFolder(oneSecondMore);
    MakeFolder(future);
    // From here on the names are old but malformed: 13 digits, 15 digits, and 14 characters with a
    // letter among them. Then comes a well-formed stamp that names a file, which must stay as
    // well.
    MakeFolder(old.substr(0, 13));
    MakeFolder(old + "0");
    MakeFolder("2025x218120000");
    WriteFileText(m_scan / Stamp(m_tNow - 5 * 86400), "a file named like a stamp");
    // Three days old, so only its being named as the kept folder saves it.
    const fs::path kept = MakeFolder(Stamp(m_tNow - 3 * 86400));

    // Compared without regard to case.
    std::u16string keepDir = Wide(kept);
    // 14 is the length of the replaced name. The path then differs from the real one in case only
    // and must still protect the folder.
    keepDir.replace(keepDir.find(u"zumbrahomepage"), 14, u"ZUMBRAHOMEPAGE");
    CleanLogDirs(Wide(m_scan), keepDir, m_tNow);

    EXPECT_TRUE(fs::exists(m_scan / exactlyOneDay));
    EXPECT_FALSE(fs::exists(m_scan / oneSecondMore));
    EXPECT_TRUE(fs::exists(m_scan / future));
    EXPECT_TRUE(fs::exists(m_scan / old.substr(0, 13)));
    EXPECT_TRUE(fs::exists(m_scan / (old + "0")));
    EXPECT_TRUE(fs::exists(m_scan / "2025x218120000"));
    EXPECT_TRUE(fs::is_regular_file(m_scan / Stamp(m_tNow - 5 * 86400)));
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(CleanLogDirsTest, symbolic_links_are_never_followed)
{
    const fs::path outside = m_folder.Path() / "outside";
    // An old stamp folder inside the link's target: a scan that entered the link would find it and
    // delete it.
    fs::create_directories(outside / Stamp(m_tNow - 9 * 86400));
    WriteFileText(outside / "precious.txt", "keep me");
    // A link named like an old stamp, pointing at a folder full of data.
    const std::string linkName = Stamp(m_tNow - 7 * 86400);
    fs::create_directory_symlink(outside, m_scan / linkName);
    // An old folder holding a link to the same data.
    const fs::path old = MakeFolder(Stamp(m_tNow - 8 * 86400));
    fs::create_directory_symlink(outside, old / "link");

    CleanLogDirs(Wide(m_scan), u"", m_tNow);

    // The old folder goes together with the link inside it, while the link's target keeps its
    // content. The link that itself carries an old stamp is left where it is.
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::is_symlink(m_scan / linkName));
    EXPECT_EQ(ReadFileText(outside / "precious.txt"), "keep me");
    EXPECT_TRUE(fs::exists(outside / Stamp(m_tNow - 9 * 86400)));
}

TEST_F(CleanLogDirsTest, the_thread_routine_splits_its_parameter_into_scan_and_kept_folder)
{
    const fs::path kept = MakeFolder("20000101000000");
    const fs::path gone = MakeFolder("20000102000000");
    // No time is passed here, so the stamps date from the year 2000 to be old by any real clock.
    // The blanks around the separator belong to neither path.
    EXPECT_EQ(CleanOldLogDirs(Wide(m_scan) + u" | " + Wide(kept)), 0u);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(CleanOldLogDirs(u""), 0u);
    EXPECT_EQ(CleanOldLogDirs(u"/nonexistent/zumbra"), 0u);
}

// Regression: a linked Log or zumbrahomepage folder sent the scan to the
// link's target, where it deleted an old run folder of somebody else.
TEST_F(CleanLogDirsTest, a_scanned_folder_reached_through_a_link_at_any_level_is_not_scanned)
{
    const struct {
        const char* what;
        fs::path linkAt; // replaced by a link to `target`
        fs::path scanned; // what the scan is asked for
    } cases[] = {
        { "the scanned folder itself", "Log/zumbrahomepage", "Log/zumbrahomepage" },
        { "a folder above it", "Log", "Log/zumbrahomepage" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        const fs::path target = data.Path() / "elsewhere";
        // When the link stands for the scanned folder itself, the old run folder lies directly in
        // the target; when the link is at Log, the target needs a zumbrahomepage folder of its
        // own. Either way the scanned path would lead to the victim if links were followed.
        const fs::path victim = target / (c.linkAt == c.scanned ? "" : "zumbrahomepage") / Stamp(m_tNow - 9 * 86400);
        fs::create_directories(victim);
        WriteFileText(victim / "precious.txt", "keep me");
        fs::create_directories((data.Path() / c.linkAt).parent_path());
        fs::create_directory_symlink(target, data.Path() / c.linkAt);

        CleanLogDirs(Wide(data.Path() / c.scanned), u"", m_tNow);

        EXPECT_EQ(ReadFileText(victim / "precious.txt"), "keep me");
    }
}

// Regression: the log folders were made with mkdir and taken with stat, so a
// link planted where one of them goes sent the logs and dumps to the link's
// target (and the clean-up's scan with them).
TEST(EnsureDirectoriesNoFollow, makes_real_folders_and_refuses_a_link_or_a_file_at_any_level)
{
    const struct {
        const char* what;
        const char* plantedAt; // "" for nothing planted
        bool bLink; // else a file
    } cases[] = {
        { "nothing in the way", "", false },
        { "a link at the first folder", "Zumbra", true },
        { "a link in the middle", "Zumbra/Log", true },
        { "a link at the last folder", "Zumbra/Log/run", true },
        { "a file at a folder", "Zumbra/Log", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        const fs::path target = data.Path() / "elsewhere";
        fs::create_directories(target);
        const std::string planted = c.plantedAt;
        if (!planted.empty()) {
            // The folders above the planted entry are real ones, so the call gets exactly as far
            // as the link or the file before it has to refuse.
            fs::create_directories((data.Path() / planted).parent_path());
            if (c.bLink)
                fs::create_directory_symlink(target, data.Path() / planted);
            else
                WriteFileText(data.Path() / planted, "not a folder");
        }
        const bool bMade = EnsureDirectoriesNoFollow(Wide(data.Path()), u"Zumbra/Log/run");
        EXPECT_EQ(bMade, planted.empty());
        EXPECT_TRUE(fs::is_empty(target)) << "a folder was made through the link";
        if (planted.empty()) {
            // symlink_status looks at the entry itself, so a link to a folder would not pass as a
            // folder here.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(data.Path() / "Zumbra/Log/run")));
            EXPECT_TRUE(EnsureDirectoriesNoFollow(Wide(data.Path()), u"Zumbra/Log/run")) << "again, all there";
        }
    }
}

// The run's set-up with a link planted at the log folders: it makes no log
// folder (in a child, as glog starts once a process).
TEST(CLogInit, makes_no_log_folder_through_a_planted_link)
{
    TempFolder root;
    const fs::path target = root.Path() / "elsewhere";
    fs::create_directories(target);
    fs::create_directories(root.Path() / "Zumbra");
    fs::create_directory_symlink(target, root.Path() / "Zumbra/Log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so the variable changes in the child only.
        setenv(CLog::DATA_ROOT_VARIABLE, root.Path().c_str(), 1);
        CLog::GetInstance().Init(true, false);
        const std::string logDir = ToFsPath(CLog::GetInstance().GetLogDir(false));
        // Reports through the exit code, since a failed check in the child would not reach the
        // parent's test result: 1 if the log folder's path starts with the root, 0 otherwise.
        // _exit leaves out the exit handlers inherited from the test program.
        _exit(logDir.rfind(root.Path().string(), 0) == 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    // Checked apart from the exit code, which speaks only of the path the child ended up with and
    // not of folders made on the way.
    EXPECT_TRUE(fs::is_empty(target)) << "a folder was made through the link";
}

// Regression: warning and error lines made *.WARNING and *.ERROR files (and
// links) beside the run's log file, and every prefix carried the year.
TEST(CLogInit, keeps_one_log_file_per_run_whose_lines_start_with_month_and_day)
{
    TempFolder root;
    setenv(CLog::DATA_ROOT_VARIABLE, root.Path().c_str(), 1);
    // This starts glog in the test process itself, which works once; the test above leaves that to
    // its child.
    CLog::GetInstance().Init(true, false);
    const fs::path logDir = ToFsPath(CLog::GetInstance().GetLogDir(false));
    ASSERT_FALSE(logDir.empty());
    LOG(INFO) << "an info line";
    LOG(WARNING) << "a warning line";
    LOG(ERROR) << "an error line";

    std::vector<fs::path> entries(fs::directory_iterator(logDir), fs::directory_iterator {});
    // One line of each severity was logged, so a separate file or link for any of them would raise
    // the count.
    ASSERT_EQ(entries.size(), 1u) << entries.back();
    EXPECT_EQ(entries[0].filename().string().rfind("zumbrahomepage_", 0), 0u) << entries[0];
    const std::string text = ReadFileText(entries[0]);
    // Severity letter, four digits for month and day, 15 characters of time such as
    // 12:00:00.123456, thread id, then file and line. A prefix with the year has eight digits
    // before the blank and would not match.
    for (const char* line : { "I[0-9]{4} [0-9:.]{15} +[0-9]+ LogTest\\.cpp:[0-9]+\\] an info line",
             "W[0-9]{4} [0-9:.]{15} +[0-9]+ LogTest\\.cpp:[0-9]+\\] a warning line",
             "E[0-9]{4} [0-9:.]{15} +[0-9]+ LogTest\\.cpp:[0-9]+\\] an error line" })
        EXPECT_TRUE(std::regex_search(text, std::regex(std::string("(^|\n)") + line + "\n"))) << line << "\n" << text;
}
