/*
 * Feeds packets and notices directly into CProcCallBack::OnRecv and checks what comes out: records
 * in the MainQueue, events at the recording endpoint, log lines, and WM_QUIT among the thread's
 * messages. Data goes in compressed and has to leave the queue as the plain record, while an
 * undecodable packet leaves only a log line. The MainQueue tests work without the callback; two of
 * them count wake-ups, which depend on whether the queue was empty and whether its consumer was
 * watching.
 */
#include "RecordingEndpoint.h"
#include "Records.h"
#include "tests/support/LogCapture.h"

#include "commands/BrowserManager.h"
#include "commands/MainClientEndpoint.h"
#include "commands/MainQueue.h"
#include "commands/ProcCallBack.h"
#include "platform/window/WinApi.h"
#include "shell/ProcessSettings.h"

#include <gtest/gtest.h>

using namespace commands;
using vanduProcClient::REC_CONNECTED;
using vanduProcClient::REC_DATA;
using vanduProcClient::REC_QUIT;

namespace {

class ProcCallBackTest : public testing::Test {
protected:
    void SetUp() override
    {
        // QuitMessageWaits reads the calling thread's messages, so the test thread has to be the
        // UI thread.
        dwUiThreadId = GetCurrentThreadId();
        callback.SetQueue(&queue);
        CMainClientEndpoint::Set(&endpoint);
    }
    // The endpoint dies with the fixture, so the global pointer to it is cleared first.
    void TearDown() override { CMainClientEndpoint::Set(nullptr); }

    void Deliver(const std::vector<uint8_t>& packet)
    {
        callback.OnRecv(
            REC_DATA, static_cast<int32_t>(packet.size()), packet.data(), 10119, "127.0.0.1", 0, 0, 0, 0);
    }
    void Notify(int32_t type) { callback.OnRecv(type, 0, nullptr, 0, "", 0, 0, 0, 0); }
    // Removes messages up to and including the first WM_QUIT, so one posted quit is reported once.
    bool QuitMessageWaits()
    {
        MSG msg;
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the queue outlives the callback that holds its
    // address.
    RecordingEndpoint endpoint;
    MainQueue queue;
    CProcCallBack callback;
    LogCapture log;
};

TEST_F(ProcCallBackTest, a_data_packet_is_queued_as_its_decompressed_record_and_nothing_more)
{
    const std::vector<uint8_t> record = MakeRecord(CMD_SRV_GO_BACK, 5, 12);
    Deliver(Compress(record));
    MainRecord queued;
    ASSERT_TRUE(queue.Pop(queued));
    EXPECT_EQ(queued.kind, MAINREC_COMMAND);
    EXPECT_EQ(queued.data, record);
    EXPECT_TRUE(queue.Empty());
}

TEST_F(ProcCallBackTest, undecodable_packets_are_dropped_with_one_line_each)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
    };
    std::vector<uint8_t> damaged = Compress(MakeRecord(CMD_SRV_GO_BACK, 5, 12));
    damaged.back() ^= 0xff; // the Adler-32 trailer no longer matches
    // The oversized case is a valid zlib stream, so only its decompressed length, kMaxRecordSize +
    // 1, can get it refused.
    const std::vector<Case> cases = {
        { "not zlib data", { 'h', 'e', 'l', 'l', 'o' } },
        { "damaged stream", damaged },
        { "one byte past the record limit", Compress(std::vector<uint8_t>(kMaxRecordSize + 1)) },
        { "empty payload", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case starts empty; the fixture's log would already hold two lines at the
        // second case.
        LogCapture caseLog;
        Deliver(c.packet);
        EXPECT_TRUE(queue.Empty());
        EXPECT_EQ(caseLog.LinesWith("uncompress failed.").size(), 1u);
    }
}

TEST_F(ProcCallBackTest, a_record_of_exactly_the_limit_is_queued_whole)
{
    std::vector<uint8_t> record(kMaxRecordSize, 'x');
    Deliver(Compress(record));
    MainRecord queued;
    ASSERT_TRUE(queue.Pop(queued));
    EXPECT_EQ(queued.size(), static_cast<int32_t>(kMaxRecordSize));
    EXPECT_TRUE(log.LinesWith("uncompress failed.").empty());
}

TEST_F(ProcCallBackTest, the_connect_answer_sends_the_connected_event_before_events_are_enabled)
{
    CBrowserManager::GetInstance().Shutdown(); // events off
    Notify(REC_CONNECTED);
    const std::vector<SentEvent> events = endpoint.Events();
    ASSERT_EQ(events.size(), 1u);
    // 4 + 2 + 2 + 4 bytes: the header alone.
    EXPECT_EQ(events[0].header.dwSize, 12u);
    EXPECT_EQ(events[0].header.wCmd, CMD_CLIENT_CONNECTED);
    EXPECT_EQ(events[0].header.wFlags, 0u);
    EXPECT_EQ(events[0].header.dwObjID, 0u);
    EXPECT_TRUE(events[0].payload.empty());
    EXPECT_TRUE(queue.Empty());
}

TEST_F(ProcCallBackTest, a_quit_request_queues_a_quit_record_and_posts_wm_quit)
{
    Notify(REC_QUIT);
    MainRecord queued;
    ASSERT_TRUE(queue.Pop(queued));
    EXPECT_EQ(queued.kind, MAINREC_QUIT);
    EXPECT_EQ(queued.size(), 0);
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(QuitMessageWaits());
}

TEST_F(ProcCallBackTest, a_full_queue_drops_the_quit_record_but_still_posts_wm_quit)
{
    const std::vector<uint8_t> packet = Compress(MakeRecord(CMD_SRV_GO_BACK, 5, 12));
    // One packet more than fits, so the queue is full when the quit arrives.
    for (size_t i = 0; i < MainQueue::kMaxRecords + 1; ++i)
        Deliver(packet);
    Notify(REC_QUIT);
    EXPECT_TRUE(QuitMessageWaits());
    size_t commands = 0;
    MainRecord queued;
    while (queue.Pop(queued)) {
        EXPECT_EQ(queued.kind, MAINREC_COMMAND);
        ++commands;
    }
    EXPECT_EQ(commands, MainQueue::kMaxRecords);
}

TEST(MainQueueTest, wakes_its_consumer_only_when_a_record_lands_in_an_empty_queue)
{
    int wakeUps = 0;
    MainQueue queue([&] { ++wakeUps; });
    // The first push finds the queue empty and wakes, the second finds a record waiting and does
    // not: 1. After the drain the third wakes again: 2.
    queue.Push(MainRecord {});
    queue.Push(MainRecord {});
    EXPECT_EQ(wakeUps, 1);
    MainRecord record;
    while (queue.Pop(record)) { }
    queue.Push(MainRecord {});
    EXPECT_EQ(wakeUps, 2);
}

TEST(MainQueueTest, a_record_that_lands_while_its_consumer_watches_wakes_nobody_and_ends_the_watch_as_found)
{
    int wakeUps = 0;
    MainQueue queue([&] { ++wakeUps; });
    queue.StartWatching();
    EXPECT_FALSE(queue.StopWatching()) << "a watch that saw nothing";
    queue.StartWatching();
    // StopWatching returning true takes the place of the wake-up, so a consumer has to pop after
    // it instead of sleeping.
    queue.Push(MainRecord {});
    EXPECT_EQ(wakeUps, 0) << "the watching consumer was woken";
    EXPECT_TRUE(queue.StopWatching()) << "the record that skipped the wake-up was not reported";
    MainRecord record;
    // Without this drain the next push would meet a non-empty queue and wake nobody.
    while (queue.Pop(record)) { }
    queue.Push(MainRecord {});
    EXPECT_EQ(wakeUps, 1) << "a record after the watch";
}

TEST(MainQueueTest, pop_on_an_empty_queue_leaves_the_target_unchanged)
{
    MainQueue queue;
    MainRecord target;
    target.kind = MAINREC_QUIT;
    target.data = { 1, 2, 3 };
    EXPECT_FALSE(queue.Pop(target));
    EXPECT_EQ(target.kind, MAINREC_QUIT);
    EXPECT_EQ(target.data.size(), 3u);
}

} // namespace
