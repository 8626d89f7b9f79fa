// The web process as the main client meets it: build/bin/zumbrahomepage
// started with the main client's process, thread and port, connecting to a
// main-client channel of this test, taking commands and ending on request or
// when the main client stops answering.
#include "Records.h"

#include "platform/window/WinApi.h"
#include "tools/mainclient/MainClientChannel.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

using namespace commands;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Shutdown includes the browser engine's; generous for a loaded machine.
constexpr std::chrono::seconds kShutdownTime { 15 };

LRESULT PeerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WebProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(client.Open(MainClientChannel::kSystemChosenPort));
        // The web process leaves its data folder and an empty cmd.exe in its
        // current folder: both go to a folder of this test.
        workDir = std::filesystem::temp_directory_path() / ("zumbra-webproc-" + std::to_string(getpid()));
        std::filesystem::create_directories(workDir);
    }
    void TearDown() override
    {
        if (web > 0) {
            kill(web, SIGKILL);
            waitpid(web, nullptr, 0);
        }
        std::filesystem::remove_all(workDir);
    }

    // nMainClient: the process named as the main client, this one by default.
    void Start(pid_t nMainClient = getpid())
    {
        const std::string program = std::string(std::getenv("ZUMBRA_BIN_DIR")) + "/zumbrahomepage";
        const std::string proc = "-proc=" + std::to_string(nMainClient);
        const std::string thr = "-thr=" + std::to_string(syscall(SYS_gettid));
        const std::string port = "-port=" + std::to_string(client.Port());
        web = fork();
        if (web == 0) {
            setenv("ZUMBRA_DATA_ROOT", workDir.c_str(), 1);
            if (chdir(workDir.c_str()) == 0)
                execl(program.c_str(), program.c_str(), proc.c_str(), thr.c_str(), port.c_str(),
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        client.SetPeerProcessId(web);
        // The browser engine starts before the channel; on a loaded machine
        // Chromium can take many seconds to come up.
        const std::optional<MainClientChannel::Packet> connected = client.WaitForData(20s);
        ASSERT_TRUE(connected) << "the web process did not connect";
        EXPECT_EQ(EventOf(connected->payload).wCmd, CMD_CLIENT_CONNECTED);
        EXPECT_EQ(EventOf(connected->payload).dwSize, 12u);
        client.SendData(Compress(MakeRecord(CMD_SRV_ENABLE_EVENTS, 0, 12)));
    }
    // The exit code once the process ended within the time, or nothing.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout)
    {
        const Clock::time_point end = Clock::now() + timeout;
        int status = 0;
        while (Clock::now() < end) {
            if (waitpid(web, &status, WNOHANG) == web) {
                web = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    MainClientChannel client;
    std::filesystem::path workDir;
    pid_t web = 0;
};

TEST_F(WebProcessTest, creates_a_hidden_webbrowser_child_in_the_peers_window_and_ends_with_zero_on_finish)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = PeerWindowProc;
    wc.lpszClassName = u"main_client_window";
    RegisterClassW(&wc);
    const HWND hParent = CreateWindowExW(0, u"main_client_window", u"main client", WS_OVERLAPPEDWINDOW, 0, 0,
        800, 600, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(IsWindow(hParent));
    ASSERT_NO_FATAL_FAILURE(Start());

    client.SendData(Compress(MakeRecord(CMD_SRV_CREATE, 42, CreateInfoFor(hParent, 320, 240))));
    const std::optional<MainClientChannel::Packet> answer = client.WaitForData(5s);
    ASSERT_TRUE(answer) << "no answer to the create command";
    std::vector<uint8_t> payload;
    const CmdHeader header = EventOf(answer->payload, &payload);
    EXPECT_EQ(header.wCmd, CMD_CLIENT_CREATED);
    EXPECT_EQ(header.dwObjID, 42u);
    EXPECT_EQ(header.wFlags, 0u);
    CreatedInfo created {};
    ASSERT_EQ(payload.size(), sizeof created);
    std::memcpy(&created, payload.data(), sizeof created);
    const HWND hBrowser = static_cast<HWND>(created.hWnd);
    ASSERT_NE(hBrowser, 0u);
    EXPECT_TRUE(IsWindow(hBrowser));
    EXPECT_EQ(GetAncestor(hBrowser, GA_PARENT), hParent);
    EXPECT_FALSE(IsWindowVisible(hBrowser));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(hBrowser, &rect));
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 240);

    client.SendData(Compress(MakeRecord(CMD_SRV_CLIENT_FINISH, 0, 12)));
    EXPECT_EQ(WaitForExit(kShutdownTime), std::optional<int>(0));
    DestroyWindow(hParent);
    EXPECT_TRUE(client.Problems().empty());
}

TEST_F(WebProcessTest, a_quit_packet_ends_it_with_zero)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_GT(client.SendQuit(), 0);
    EXPECT_EQ(WaitForExit(kShutdownTime), std::optional<int>(0));
}

TEST_F(WebProcessTest, it_ends_with_zero_once_the_main_client_stops_answering_heartbeats)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const Clock::time_point silent = Clock::now();
    client.SetEchoHeartbeats(false);
    EXPECT_EQ(WaitForExit(30s), std::optional<int>(0));
    // Five heartbeats a second apart go unanswered, and the last echo came up
    // to a second before the silence.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - silent).count(), 4.0);
}

// Regression: a main client that died was noticed only when five heartbeats
// had gone unanswered. Here the port goes on answering (this test's channel),
// but the process named as the main client, which holds that socket too,
// ends: the web process ends at once and sends it nothing more.
TEST_F(WebProcessTest, it_ends_at_once_when_the_main_clients_process_ends_though_its_port_still_answers)
{
    int toHolder[2];
    ASSERT_EQ(pipe(toHolder), 0);
    const pid_t holder = fork(); // holds this test's sockets, the channel's among them
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        char done;
        [[maybe_unused]] ssize_t n = read(toHolder[0], &done, 1);
        _exit(0);
    }
    ASSERT_NO_FATAL_FAILURE(Start(holder));
    ASSERT_TRUE(client.WaitForCount(PKT_HEARTBEAT, 1, 3s)) << "the connection does not stand";
    const std::size_t nDataBefore = client.PacketsOfType(PKT_DATA).size();

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The port keeps echoing, so heartbeats alone would never end it.
    EXPECT_EQ(WaitForExit(30s), std::optional<int>(0));
    EXPECT_EQ(client.PacketsOfType(PKT_DATA).size(), nDataBefore);
    close(toHolder[0]);
    close(toHolder[1]);
}

} // namespace
