// The whole road of a command: the main client's side of the channel sends
// it over loopback UDP, the endpoint's threads deliver it to the receive
// callback, the main queue carries it to the main loop, and the loop hands it
// to the browser manager; events go back the same way.
#include "Records.h"

#include "channel/ProcProxyManager.h"
#include "commands/BrowserManager.h"
#include "commands/MainClientEndpoint.h"
#include "commands/MainQueue.h"
#include "commands/ProcCallBack.h"
#include "platform/window/WinApi.h"
#include "shell/MainLoop.h"
#include "shell/ProcessSettings.h"
#include "tools/mainclient/MainClientChannel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace commands;
using namespace std::chrono_literals;

namespace {

// The real endpoint, counting how often it is released.
class CountingEndpoint final : public vanduProcClient::IVDPC {
public:
    explicit CountingEndpoint(vanduProcClient::IVDPC& endpoint)
        : m_endpoint(endpoint)
    {
    }
    int Init(int32_t nPeerPort, const char* pszPeerIp, uint32_t dwSelfId, int32_t nUserArg,
        vanduProcClient::IVDPCCallBack* pCallBack, int16_t wTag) override
    {
        return m_endpoint.Init(nPeerPort, pszPeerIp, dwSelfId, nUserArg, pCallBack, wTag);
    }
    int SendData(const void* pData, int32_t nLength) override { return m_endpoint.SendData(pData, nLength); }
    void Release() override
    {
        ++m_nReleases;
        m_endpoint.Release();
    }
    void SetUserData(const int32_t* pWords) override { m_endpoint.SetUserData(pWords); }
    void SetTimeouts(uint32_t dwConnectTimeoutMs, uint32_t dwLossMs) override
    {
        m_endpoint.SetTimeouts(dwConnectTimeoutMs, dwLossMs);
    }
    void SetKeepOnLoss(int32_t bKeep) override { m_endpoint.SetKeepOnLoss(bKeep); }

    int Releases() const { return m_nReleases; }

private:
    // Held by reference, not owned: the wrapped endpoint has to outlive this one.
    vanduProcClient::IVDPC& m_endpoint;
    std::atomic<int> m_nReleases { 0 };
};

// A manager that writes down the object id of every record it is handed,
// and acts on it like the real one.
class RecordingManager final : public CBrowserManager {
public:
    std::vector<uint32_t> dispatched;
    // Runs inside Dispatch, after the id is noted, so a test can act in the middle of a pass of
    // the loop.
    std::function<void(uint32_t)> onDispatch;

    void Dispatch(const uint8_t* record, int32_t length) override
    {
        CmdHeader header {};
        // Copies no more than the record holds; the fields a short record lacks stay zero, so an
        // 8-byte record is noted with id 0.
        std::memcpy(&header, record, std::min<size_t>(static_cast<size_t>(length), sizeof header));
        dispatched.push_back(header.dwObjID);
        if (onDispatch)
            onDispatch(header.dwObjID);
    }
};

class RoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        dwUiThreadId = GetCurrentThreadId();
        // The client opens first because the system picks its port, and Init below needs that
        // number.
        ASSERT_TRUE(client.Open(MainClientChannel::kSystemChosenPort));
        // The queue is connected before Init, because from then on the endpoint's threads may call
        // the callback.
        callback.SetQueue(&queue);
        CMainClientEndpoint::Set(&endpoint);
        // This process plays both sides of the channel, so the peer's process id is its own.
        channel.SetPeerProcessId(getpid());
        ASSERT_EQ(
            endpoint.Init(client.Port(), "127.0.0.1", static_cast<uint32_t>(getpid()), 0, &callback, 0), 1);
        // Taking the connected event here proves that the channel works in both directions and
        // leaves the test's own answer as the next data packet.
        std::optional<MainClientChannel::Packet> connected = client.WaitForData(3s);
        ASSERT_TRUE(connected) << "no connected event";
        ASSERT_EQ(EventOf(connected->payload).wCmd, CMD_CLIENT_CONNECTED);
    }
    void TearDown() override
    {
        // Release acts on the registered endpoint, so it has to come before the registration is
        // cleared. After a finish command nothing is registered any more and the count does not
        // rise.
        CMainClientEndpoint::Release();
        CMainClientEndpoint::Set(nullptr);
        callback.SetQueue(nullptr);
        // The manager is shared by the whole process; shutting it down keeps enabled events from
        // reaching the next test.
        CBrowserManager::GetInstance().Shutdown();
        EXPECT_TRUE(client.Problems().empty());
    }

    // A failed assertion leaves this helper only; the calling test goes on.
    void SendCommand(const std::vector<uint8_t>& record) { ASSERT_GT(client.SendData(Compress(record)), 0); }
    // Polls up to 300 times 10 ms, about three seconds. The final comparison is exact, so more
    // records than expected also count as a failure.
    bool WaitForQueued(size_t count)
    {
        for (int i = 0; i < 300 && queue.Size() < count; ++i)
            std::this_thread::sleep_for(10ms);
        return queue.Size() == count;
    }

    // The order of these members matters: they are destroyed from last to first, so the channel
    // goes before the callback and the queue it delivers into, and the counting wrapper goes
    // before the channel it refers to.
    MainClientChannel client;
    // The thread id is taken while the fixture is built, on the thread that later runs the loop.
    // The function itself runs on whichever thread pushes, where asking for the current id would
    // name the wrong one. WM_NULL carries nothing and serves just to wake the loop.
    MainQueue queue { [thread = GetCurrentThreadId()] { PostThreadMessageW(thread, WM_NULL, 0, 0); } };
    CProcCallBack callback;
    CProcProxyManager channel;
    CountingEndpoint endpoint { channel };
};

TEST_F(RoadTest, a_create_for_a_parent_that_is_not_a_window_comes_back_as_created_with_handle_zero)
{
    // The main client's part needs its own thread, because Run keeps the test thread busy until
    // the finish command arrives.
    std::thread peer([&] {
        // Without this command the created event would be held back and the wait below would run
        // out.
        SendCommand(MakeRecord(CMD_SRV_ENABLE_EVENTS, 0, 12));
        SendCommand(MakeRecord(CMD_SRV_CREATE, 31, CreateInfoFor(0x7ffffff0)));
        const std::optional<MainClientChannel::Packet> answer = client.WaitForData(3s);
        EXPECT_TRUE(answer) << "no answer to the create command";
        if (answer) {
            std::vector<uint8_t> payload;
            const CmdHeader header = EventOf(answer->payload, &payload);
            EXPECT_EQ(header.wCmd, CMD_CLIENT_CREATED);
            EXPECT_EQ(header.dwObjID, 31u);
            EXPECT_EQ(header.wFlags & 1, 1);
            // Two little-endian 32-bit words: the structure's own size, 8, and the window handle,
            // 0.
            EXPECT_EQ(payload, (std::vector<uint8_t> { 8, 0, 0, 0, 0, 0, 0, 0 }));
        }
        // Sent even when no answer came; otherwise Run would not return and the test would hang
        // instead of failing.
        SendCommand(MakeRecord(CMD_SRV_CLIENT_FINISH, 0, 12));
    });
    EXPECT_EQ(CMainLoop(&queue, CBrowserManager::GetInstance()).Run(), 0);
    peer.join();
}

TEST_F(RoadTest, twenty_records_that_arrived_together_are_dispatched_in_one_pass_in_order)
{
    // Nothing reads the queue yet, so the commands pile up until all twenty wait together.
    for (uint32_t id = 1; id <= 20; ++id)
        SendCommand(MakeRecord(CMD_SRV_GO_BACK, id, 12));
    ASSERT_TRUE(WaitForQueued(20));
    RecordingManager manager;
    // The quit message is posted while record 1 is being handled. The other 19 still have to be
    // dispatched before the loop acts on it, or the list below would be short. The 7 shows that
    // the exit code comes from this message.
    manager.onDispatch = [](uint32_t id) {
        if (id == 1)
            PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
    };
    // Drop the wake-up messages of the arrivals: the pass starts with the
    // records waiting and no message.
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) { }
    EXPECT_EQ(CMainLoop(&queue, manager).Run(), 7);
    std::vector<uint32_t> expected;
    for (uint32_t id = 1; id <= 20; ++id)
        expected.push_back(id);
    EXPECT_EQ(manager.dispatched, expected);
}

TEST_F(RoadTest, the_finish_command_ends_the_loop_with_zero_and_releases_the_channel_once)
{
    std::thread peer([&] { SendCommand(MakeRecord(CMD_SRV_CLIENT_FINISH, 0, 12)); });
    EXPECT_EQ(CMainLoop(&queue, CBrowserManager::GetInstance()).Run(), 0);
    peer.join();
    EXPECT_EQ(endpoint.Releases(), 1);
    // The finish command has already released and unregistered the endpoint, which is why the
    // further Release below leaves the count at 1.
    EXPECT_EQ(CMainClientEndpoint::Get(), nullptr);
    CMainClientEndpoint::Release(); // as shutdown does
    EXPECT_EQ(endpoint.Releases(), 1);
}

TEST_F(RoadTest, a_quit_packet_ends_the_loop_with_zero)
{
    std::thread peer([&] { ASSERT_GT(client.SendQuit(), 0); });
    EXPECT_EQ(CMainLoop(&queue, CBrowserManager::GetInstance()).Run(), 0);
    peer.join();
}

} // namespace
