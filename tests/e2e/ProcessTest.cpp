// The web process's life as the main client sees it: how it ends (finish,
// PKT_QUIT, a main client that disappears), what a crash leaves for the next
// run, the telemetry it sends, and a create it cannot carry out.
#include "tests/e2e/E2eTest.h"
#include "tests/shell/UdpListener.h"

#include <gmock/gmock.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace e2e;
using ::testing::Contains;

namespace {

using ProcessTest = E2eTest;

std::vector<fs::path> DumpsBelow(const fs::path& folder)
{
    std::vector<fs::path> dumps;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".dmp")
            dumps.push_back(entry.path());
    }
    return dumps;
}

// The event number of a 50-byte telemetry report, or -1.
int ReportedEvent(const std::string& datagram)
{
    if (datagram.size() != 50)
        return -1;
    return static_cast<uint8_t>(datagram[34]) | static_cast<uint8_t>(datagram[35]) << 8;
}

uint32_t ReportedValue(const std::string& datagram)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(datagram[38 + i]);
    return value;
}

// The next report of `event`, skipping others; empty after `ms`.
std::optional<std::string> NextReport(UdpListener& listener, int event, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        auto datagram = listener.Receive(100);
        if (datagram && ReportedEvent(*datagram) == event)
            return datagram;
    }
    return std::nullopt;
}

// Whether the X server has destroyed `window` within `ms`, asked on a
// connection of this test's own: once it answers BadWindow, every client
// sees the window gone.
bool WindowGoneWithin(Window window, int ms)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    bool gone = false;
    for (int waited = 0; !gone && waited <= ms; waited += 20) {
        XWindowAttributes attributes;
        gone = XGetWindowAttributes(display, window, &attributes) == 0;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return gone;
}

TEST_F(ProcessTest, finish_ends_the_web_process_with_exit_code_0)
{
    StandInProcess* standIn = LaunchConnected();
    ASSERT_TRUE(standIn);
    Finish(*standIn);
}

TEST_F(ProcessTest, pkt_quit_ends_the_web_process_with_exit_code_0)
{
    StandInProcess* standIn = LaunchConnected();
    ASSERT_TRUE(standIn);
    Send(*standIn, "quit");
    Expect(*standIn, { "PROCESS_EXIT", std::nullopt, { { "code", 0 } } }, 15000);
}

// Kills the stand-in as a crashing main client dies and returns the wait
// status of the orphaned web process, now this test's child; -1 when it was
// still running after 30 s.
int KillMainClientAndWaitForTheWebProcess(StandInProcess& standIn)
{
    const pid_t webProcess = standIn.WebProcessPid();
    standIn.Signal(SIGKILL);
    if (!standIn.WaitExit(5000) || webProcess <= 0)
        return -1;
    return WaitChild(webProcess, 30000);
}

TEST_F(ProcessTest, a_main_client_that_dies_is_noticed_and_the_web_process_ends_with_zero)
{
    StandInProcess* standIn = LaunchConnected();
    ASSERT_TRUE(standIn);
    const int status = KillMainClientAndWaitForTheWebProcess(*standIn);
    ASSERT_NE(status, -1) << "the web process was still running 30 s after its main client died";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST_F(ProcessTest, the_browser_engine_ends_with_a_web_process_whose_main_client_died)
{
    StandInProcess* standIn = LaunchConnected();
    ASSERT_TRUE(standIn);
    const pid_t webProcess = standIn->WebProcessPid();
    std::vector<pid_t> engineGroups;
    for (int waited = 0; engineGroups.empty() && waited < 10000; waited += 50) {
        for (const auto& child : Descendants(webProcess)) {
            if (child.ppid == webProcess)
                engineGroups.push_back(child.pgid);
        }
        standIn->Pump(50);
    }
    ASSERT_FALSE(engineGroups.empty()) << "no browser engine below the web process\n" << standIn->Problems();

    ASSERT_NE(KillMainClientAndWaitForTheWebProcess(*standIn), -1)
        << "the web process was still running 30 s after its main client died";
    std::vector<ProcessInfo> left;
    for (int waited = 0; waited < 3000; waited += 50) {
        ReapExitedChildren();
        left.clear();
        for (pid_t group : engineGroups) {
            auto members = GroupMembers(group);
            left.insert(left.end(), members.begin(), members.end());
        }
        if (left.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(left.empty()) << "engine processes outlived the web process:\n" << Describe(left);
}

// The web process's browser engine (its child) other than those in `dead`,
// waited for up to 10 s; 0 when none comes.
pid_t EngineOf(StandInProcess& standIn, const std::vector<pid_t>& dead)
{
    const pid_t webProcess = standIn.WebProcessPid();
    for (int waited = 0; waited < 10000; waited += 50) {
        for (const auto& child : Descendants(webProcess)) {
            if (child.ppid == webProcess && std::find(dead.begin(), dead.end(), child.pid) == dead.end())
                return child.pid;
        }
        standIn.Pump(50);
    }
    return 0;
}

// A browser engine killed under the web process once left every panel
// blank for good, and the process still ended with 0 at finish.
TEST_F(ProcessTest, a_killed_engine_is_restarted_with_the_pages_three_times_then_the_process_ends_with_3)
{
    StandInProcess* standIn = LaunchConnected(ServingPages());
    ASSERT_TRUE(standIn);
    OpenPage(*standIn, 1, "/lobby.html", "E2E Lobby");
    std::vector<pid_t> dead;
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        const pid_t engine = EngineOf(*standIn, dead);
        ASSERT_GT(engine, 0) << "no browser engine below the web process\n" << standIn->Problems();
        kill(engine, SIGKILL);
        dead.push_back(engine);
        // The panel shows its page again and tells the main client so.
        Expect(*standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Lobby" } } }, kLoadMs);
    }
    const pid_t engine = EngineOf(*standIn, dead);
    ASSERT_GT(engine, 0);
    kill(engine, SIGKILL);
    Expect(*standIn, { "PROCESS_EXIT", std::nullopt, { { "code", 3 } } }, 15000);
    EXPECT_FALSE(standIn->Wait({ "CMD_CLIENT_LOAD_END", 1u }, 0)) << "an event after the engine was given up";
    standIn->CloseInput();
    EXPECT_EQ(standIn->WaitExit(10000), 0) << standIn->Problems();
}

TEST_F(ProcessTest, a_crash_leaves_a_dump_that_the_next_run_hands_to_the_uploader)
{
    // The uploader is looked up in the parent of the program's folder.
    const fs::path app = m_temp.Path() / "app";
    fs::create_directories(app / "bin");
    fs::copy_file(BinDir() / "zumbrahomepage", app / "bin" / "zumbrahomepage");
    fs::copy_file(BinDir() / "zumbra_uploader_stub", app / "ZumbraUpload.exe");
    const fs::path record = m_temp.Path() / "uploads.txt";
    StandInSetup setup;
    setup.folder = m_temp.Path() / "runs";
    setup.homepage = app / "bin" / "zumbrahomepage";
    setup.environment = { "ZUMBRA_STUB_RECORD=" + record.string() };

    StandInProcess* crashing = LaunchConnected(setup);
    ASSERT_TRUE(crashing);
    Send(*crashing, "kill 11");
    Expect(*crashing, { "PROCESS_EXIT", std::nullopt, { { "signal", 11 } } });
    const auto dumps = DumpsBelow(crashing->DataRoot());
    ASSERT_EQ(dumps.size(), 1u) << crashing->Problems();
    EXPECT_FALSE(fs::exists(record)) << "the run that crashed started the uploader";
    crashing->CloseInput();
    ASSERT_EQ(crashing->WaitExit(10000), 0) << crashing->Problems();

    // Each run keeps its logs in a folder named by the second it started.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    StandInProcess* next = LaunchConnected(setup);
    ASSERT_TRUE(next);
    for (int waited = 0; StubRecords(record).empty() && waited < 10000; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto starts = StubRecords(record);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_THAT(starts[0], Contains("upfiles=" + dumps[0].parent_path().string()));
    EXPECT_THAT(starts[0], Contains("uptype=12"));
    EXPECT_TRUE(fs::exists(dumps[0])) << "the dump went before the uploader could take it";
    Finish(*next);
}

TEST_F(ProcessTest, telemetry_reports_the_start_and_then_the_connection)
{
    UdpListener listener(1270);
    ASSERT_TRUE(listener.IsBound());
    StandInSetup setup;
    setup.statisticsHost = "127.0.0.1";
    StandInProcess* standIn = Launch(setup);
    ASSERT_TRUE(standIn);
    EXPECT_EQ(listener.Receive(kConnectMs), EventReport(90, 0));
    Expect(*standIn, { "CMD_CLIENT_CONNECTED", 0 }, kConnectMs);
    EXPECT_EQ(listener.Receive(5000), EventReport(91, 0));
    Finish(*standIn);
}

TEST_F(ProcessTest, telemetry_reports_a_browser_start_and_its_page_load_with_the_time_it_took)
{
    UdpListener listener(1270);
    ASSERT_TRUE(listener.IsBound());
    StandInSetup setup = ServingPages();
    setup.statisticsHost = "127.0.0.1";
    StandInProcess* standIn = LaunchConnected(setup);
    ASSERT_TRUE(standIn);
    ASSERT_TRUE(NextReport(listener, 91, 5000));
    const auto createdAt = std::chrono::steady_clock::now();
    OpenPage(*standIn, 1, "/lobby.html", "E2E Lobby");
    const auto loadedAt = std::chrono::steady_clock::now();
    EXPECT_EQ(NextReport(listener, 92, 5000), EventReport(92, 0));
    // 93 and then 94 with the milliseconds since the window was made.
    auto loaded = listener.Receive(5000);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, EventReport(93, 0));
    auto took = listener.Receive(5000);
    ASSERT_TRUE(took);
    ASSERT_EQ(ReportedEvent(*took), 94);
    const auto upperMs = std::chrono::duration_cast<std::chrono::milliseconds>(loadedAt - createdAt).count();
    EXPECT_GT(ReportedValue(*took), 0u);
    EXPECT_LE(ReportedValue(*took), static_cast<uint32_t>(upperMs) + 20);
    Finish(*standIn);
}

TEST_F(ProcessTest, a_create_whose_parent_is_no_window_answers_created_with_handle_0)
{
    StandInProcess* standIn = LaunchConnected();
    ASSERT_TRUE(standIn);
    // The host area goes with the top-level window, so its handle names no window any more.
    Send(*standIn, "destroy");
    ASSERT_TRUE(WindowGoneWithin(standIn->Ready()["host_area"].get<Window>(), 5000));
    Send(*standIn, "create 5 about:blank");
    Expect(*standIn, { "CMD_CLIENT_CREATED", 5u, { { "hwnd", 0 }, { "flags", 1 } } });
    Finish(*standIn);
}

} // namespace
