// The stand-in program as a test or a person drives it: a session file in,
// JSON lines out, a clean exit status. The web process here is the fake of
// FakeWebProcess.cpp, which talks over the real channel library.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test writes a session to a file, runs the real program on it through the shell and judges
// it from outside by its exit status, its JSON lines and its error text. The fixture's Run does
// all of this and returns the three together in a RunResult, whose First picks out the first event
// of a given name. Environment variables placed before the command pass through to the fake web
// process and choose whether it exits at once or connects. The statuses seen here are 0 for a
// session that succeeded, 1 for a step that failed and 2 for a line that could not be understood.
struct RunResult {
    int status = -1;
    std::vector<json> events;
    std::string errors;

    // Returns a copy, or nullopt if the event never came, so tests assert on the result before
    // reading fields.
    std::optional<json> First(const std::string& name) const
    {
        for (const auto& event : events) {
            // The object check comes first because value() throws on any other JSON type; a line
            // without "event" compares as an empty name.
            if (event.is_object() && event.value("event", "") == name)
                return event;
        }
        return std::nullopt;
    }
};

class the_stand_in : public testing::Test {
protected:
    void SetUp() override
    {
        // The build or test runner must set this variable. A failed ASSERT in SetUp makes
        // GoogleTest skip the test body.
        const char* bin = std::getenv("ZUMBRA_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_bin = bin;
        // Process id and test name together keep tests that run in parallel out of each other's
        // files.
        m_dir = fs::path(testing::TempDir())
            / ("mainclient-" + std::to_string(getpid()) + "-"
                + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs mainclient with the fake web process on `session`; `env` is put
    // before the command (NAME=value ...).
    RunResult Run(const std::string& session, const std::string& args = "", const std::string& env = "")
    {
        // The temporary stream is closed at the end of this statement, so the session is on disk
        // before the program starts.
        std::ofstream(m_dir / "session.txt") << session;
        // The shell interprets this text, which is what makes the NAME=value prefix and the
        // redirections work; it also means that backslashes in args must be doubled for the shell.
        std::string command = env + " " + (m_bin / "mainclient").string() + " --homepage="
            + (m_bin / "mainclient_fake_webprocess").string() + " " + (m_dir / "session.txt").string() + " "
            + args + " >" + (m_dir / "out.txt").string() + " 2>" + (m_dir / "err.txt").string();
        RunResult result;
        int raw = std::system(command.c_str());
        // system() returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512. A run ended by a signal gives -1.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream out(m_dir / "out.txt");
        // Each line of standard output has to be a JSON value of its own; parse throws on anything
        // else, which fails the test.
        for (std::string line; std::getline(out, line);)
            result.events.push_back(json::parse(line));
        std::stringstream errors;
        errors << std::ifstream(m_dir / "err.txt").rdbuf();
        result.errors = errors.str();
        return result;
    }

    fs::path m_bin;
    fs::path m_dir;
};

TEST_F(the_stand_in, launches_the_web_process_with_its_identity_and_the_pass_through_switches)
{
    std::string argvFile = (m_dir / "argv.txt").string();
    // The backslashes shrink twice: four in this literal are two for the shell, which passes one
    // on, so the program receives C:\Games. The fake exits at once with 0 after writing its
    // arguments and never connects.
    RunResult run = Run("expect-exit 0 5000\n", "--time=1000 -NeiBuRenYuan -- -path=C:\\\\Games",
        "FAKE_WEB_EXIT_CODE=0 FAKE_WEB_ARGV_FILE=" + argvFile);
    ASSERT_EQ(run.status, 0) << run.errors;
    auto ready = run.First("READY");
    auto launched = run.First("LAUNCHED");
    ASSERT_TRUE(ready && launched);

    std::vector<std::string> argv;
    std::ifstream in(argvFile);
    for (std::string line; std::getline(in, line);)
        argv.push_back(line);
    // Three arguments the program adds itself, then the three given on the command line in their
    // order. The fake leaves out its own program name, so index 0 is the first real argument.
    ASSERT_EQ(argv.size(), 6u);
    EXPECT_EQ(argv[0], "-proc=" + std::to_string(ready->at("pid").get<int>()));
    // "-thr=" is five characters long, so substr(5) is the number.
    EXPECT_TRUE(argv[1].starts_with("-thr=") && std::stoul(argv[1].substr(5)) > 0) << argv[1];
    EXPECT_EQ(argv[2], "-port=" + std::to_string(ready->at("port").get<int>()));
    EXPECT_EQ(argv[3], "-time=1000");
    EXPECT_EQ(argv[4], "-NeiBuRenYuan");
    EXPECT_EQ(argv[5], "-path=C:\\Games");
    // What the LAUNCHED event reports must be exactly what the process received.
    EXPECT_EQ(launched->at("args").get<std::vector<std::string>>(), argv);
    int port = ready->at("port").get<int>();
    EXPECT_TRUE(port >= 10070 && port <= 10119) << port;
}

TEST_F(the_stand_in, fails_an_expect_exit_whose_code_differs_and_says_what_came)
{
    // The 5 is the web process's status; the program itself ends with 1, because a step of its
    // session failed.
    RunResult run = Run("expect-exit 0 5000\n", "", "FAKE_WEB_EXIT_CODE=5");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("expect-exit: the web process exited with 5, expected 0"), std::string::npos)
        << run.errors;
    auto exit = run.First("PROCESS_EXIT");
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->at("code"), 5);
}

TEST_F(the_stand_in, prints_each_event_with_its_fields_answers_a_close_request_and_finishes_cleanly)
{
    std::string shot = (m_dir / "shot.png").string();
    // Waiting for the connection comes first, so the later commands have a peer. The fake sends
    // the load end of 7 right after its creation, before it hears of 8, yet the session waits for
    // it only after 8 was created: a wait must also accept an event that arrived before the wait
    // was reached. The "close" script makes the fake ask the window to close, and "finish" lets it
    // exit with 0.
    RunResult run = Run("# a whole small session\n"
                        "wait CMD_CLIENT_CONNECTED * 8000\n"
                        "enable\n"
                        "windows\n"
                        "create 7 http://x/ 0,0,300,200 24\n"
                        "wait CMD_CLIENT_CREATED 7\n"
                        "area side 400,40,600,200\n"
                        "create 8 http://y/ in=side\n"
                        "wait CMD_CLIENT_CREATED 8\n"
                        "wait CMD_CLIENT_LOAD_END 7\n"
                        "script 7 hello('world')\n"
                        "wait CMD_CLIENT_LOG 7\n"
                        "screenshot "
            + shot
            + "\n"
              "script 7 close\n"
              "wait WM_DELETE_WINDOW\n"
              "finish\n"
              "expect-exit 0\n",
        "--size=640x480");
    ASSERT_EQ(run.status, 0) << run.errors;
    // The fake answers with the parent each creation record named.
    auto created = run.First("CMD_CLIENT_CREATED");
    auto ready = run.First("READY");
    ASSERT_TRUE(created && ready);
    EXPECT_EQ(created->at("id"), 7);
    // Page 7 named no area, so its parent must be the main host area.
    EXPECT_EQ(created->at("hwnd"), ready->at("host_area"));
    // value() supplies 0 for events without an id, so lines such as READY are passed over. The
    // first event for 8 is its creation, which carries the handle.
    auto inArea = std::find_if(
        run.events.begin(), run.events.end(), [](const json& e) { return e.value("id", 0) == 8; });
    ASSERT_NE(inArea, run.events.end());
    EXPECT_NE(inArea->at("hwnd"), ready->at("host_area"));
    // Differing from the host area is not enough, since a parent that was never filled in would be
    // 0.
    EXPECT_NE(inArea->at("hwnd"), 0);
    auto loaded = run.First("CMD_CLIENT_LOAD_END");
    ASSERT_TRUE(loaded);
    // The fake builds the title from the URL it received, so this shows that the URL survived the
    // way there and back.
    EXPECT_EQ(loaded->at("title"), "fake http://x/");
    auto log = run.First("CMD_CLIENT_LOG");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->at("text"), "hello('world')");
    auto close = run.First("WM_DELETE_WINDOW");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->at("top_level"), true);
    auto exit = run.First("PROCESS_EXIT");
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->at("code"), 0);
    for (const auto& event : run.events) {
        EXPECT_TRUE(event.contains("t")) << event;
        // "problem" appears when a record does not match its layout, so its absence shows that
        // both sides agree on the sizes.
        EXPECT_FALSE(event.contains("problem")) << event;
    }
    EXPECT_TRUE(fs::exists(shot));
    // Rules out a file that was created but left empty or nearly so.
    EXPECT_GT(fs::file_size(shot), 100u);
}

TEST_F(the_stand_in, stops_at_a_wait_that_times_out_with_the_event_it_missed)
{
    // The fake never sends this event, so the short wait must run out. The ":2:" in the message is
    // the session line of that wait, and 1040 is the event's code.
    RunResult run = Run("wait CMD_CLIENT_CONNECTED * 8000\nwait CMD_CLIENT_JS_ENTERGAME 1 200\nenable\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(":2: wait: no CMD_CLIENT_JS_ENTERGAME (1040) for id 1 within 200 ms"),
        std::string::npos)
        << run.errors;
    // The session's end sends PKT_QUIT, on which the fake exits with 3.
    auto exit = run.First("PROCESS_EXIT");
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->at("code"), 3);
}

TEST_F(the_stand_in, refuses_a_session_line_it_does_not_understand_with_its_line_number)
{
    RunResult run = Run("\n# fine so far\ncreate seven http://x/\n", "", "FAKE_WEB_EXIT_CODE=0");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("session.txt:3: create: expected an object id"), std::string::npos)
        << run.errors;
}

} // namespace
