/*
 * Runs the main loop on the test's own thread with a manager that only notes object ids. Records
 * enter the queue directly through Push or, compressed, through the callback, and the loop hands
 * commands to Dispatch. It ends on a quit record, a quit request or a WM_QUIT message, and most
 * tests queue everything before Run so that the order is fixed.
 */
#include "Records.h"

#include "commands/BrowserManager.h"
#include "commands/MainQueue.h"
#include "commands/ProcCallBack.h"
#include "platform/window/WinApi.h"
#include "shell/MainLoop.h"
#include "shell/ProcessSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace commands;

namespace {

// A manager that writes down the object id of every record it is handed.
class RecordingManager final : public CBrowserManager {
public:
    std::vector<uint32_t> dispatched;
    std::function<void(uint32_t)> onDispatch;

    // Does not go on to the base class, so no browser windows are needed. A failed ASSERT leaves
    // only this function; the loop carries on.
    void Dispatch(const uint8_t* record, int32_t length) override
    {
        CmdHeader header;
        ASSERT_GE(length, static_cast<int32_t>(sizeof header));
        std::memcpy(&header, record, sizeof header);
        dispatched.push_back(header.dwObjID);
        if (onDispatch)
            onDispatch(header.dwObjID);
    }
};

// Leaves kind at its default, which is a command.
MainRecord Command(uint32_t objId)
{
    MainRecord record;
    record.data = MakeRecord(CMD_SRV_GO_BACK, objId, 12);
    return record;
}

MainRecord Quit()
{
    MainRecord record;
    record.kind = MAINREC_QUIT;
    return record;
}

TEST(MainLoopTest, twenty_waiting_records_are_all_dispatched_in_one_pass_in_arrival_order)
{
    MainQueue queue;
    RecordingManager manager;
    for (uint32_t id = 1; id <= 20; ++id)
        queue.Push(Command(id));
    // Posted while the first record is dispatched: a loop that looked at
    // messages between records would end before the second.
    manager.onDispatch = [](uint32_t id) {
        // The 7 is the message's exit code, which Run must return once all 20 records are through.
        if (id == 1)
            PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
    };
    EXPECT_EQ(CMainLoop(&queue, manager).Run(), 7);
    std::vector<uint32_t> expected;
    for (uint32_t id = 1; id <= 20; ++id)
        expected.push_back(id);
    EXPECT_EQ(manager.dispatched, expected);
}

TEST(MainLoopTest, a_quit_record_behind_two_commands_ends_the_loop_after_both)
{
    MainQueue queue;
    RecordingManager manager;
    queue.Push(Command(1));
    queue.Push(Command(2));
    queue.Push(Quit());
    queue.Push(Command(3));
    EXPECT_EQ(CMainLoop(&queue, manager).Run(), 0);
    EXPECT_EQ(manager.dispatched, (std::vector<uint32_t> { 1, 2 }));
    // The loop stops at the quit record without draining the queue, so command 3 is still there to
    // pop.
    MainRecord left;
    ASSERT_TRUE(queue.Pop(left));
    EXPECT_EQ(left.kind, MAINREC_COMMAND);
}

TEST(MainLoopTest, without_a_queue_the_loop_ends_at_once)
{
    RecordingManager manager;
    EXPECT_EQ(CMainLoop(nullptr, manager).Run(), 0);
}

TEST(MainLoopTest, a_quit_request_ends_the_loop_even_behind_five_thousand_waiting_records)
{
    dwUiThreadId = GetCurrentThreadId();
    MainQueue queue;
    CProcCallBack callback;
    callback.SetQueue(&queue);
    // OnRecv is given the compressed form, unlike Push, which takes the plain record.
    const std::vector<uint8_t> packet = Compress(MakeRecord(CMD_SRV_GO_BACK, 9, 12));
    // Fills the queue to its limit, so the quit request has to get through when there is no room
    // for another record.
    for (size_t i = 0; i < MainQueue::kMaxRecords; ++i)
        callback.OnRecv(
            vanduProcClient::REC_DATA, static_cast<int32_t>(packet.size()), packet.data(), 0, "", 0, 0, 0, 0);
    callback.OnRecv(vanduProcClient::REC_QUIT, 0, nullptr, 0, "", 0, 0, 0, 0);
    RecordingManager manager;
    EXPECT_EQ(CMainLoop(&queue, manager).Run(), 0);
    // Not one waiting command ran: the request overtakes them, unlike a quit record, which waits
    // its turn.
    EXPECT_TRUE(manager.dispatched.empty());
}

TEST(MainLoopTest, a_record_pushed_from_another_thread_wakes_the_waiting_loop)
{
    const uint32_t mainThread = GetCurrentThreadId();
    // The wake function runs on the pushing thread, so the loop's thread id is captured
    // beforehand. WM_NULL carries no work and only ends the wait for messages.
    MainQueue queue([mainThread] { PostThreadMessageW(mainThread, WM_NULL, 0, 0); });
    RecordingManager manager;
    // Pushes from inside Dispatch, so the queue must not be locked while a record is being
    // handled.
    manager.onDispatch = [&](uint32_t) { queue.Push(Quit()); };
    std::thread producer([&] {
        // Gives the loop time to find the queue empty and start waiting before the record arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Push(Command(4));
    });
    EXPECT_EQ(CMainLoop(&queue, manager).Run(), 0);
    producer.join();
    EXPECT_EQ(manager.dispatched, std::vector<uint32_t> { 4 });
}

} // namespace
