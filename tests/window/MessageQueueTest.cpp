// Posting between threads, the order of the queue and the waits.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "WindowTestSupport.h"

#include "platform/window/WinApi.h"

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(MessageQueue, thread_messages_come_back_in_posting_order_with_their_parameters)
{
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 10, 20));
    // The two ways to reach this thread's queue are mixed on purpose: a post to the thread id and
    // a post to window 0 must keep their common order.
    ASSERT_TRUE(PostMessageW(0, WM_USER + 2, 30, 40));
    PostQuitMessage(7);
    MSG msg {};
    ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(msg.wParam, 10u);
    EXPECT_EQ(msg.lParam, 20);
    // PM_NOREMOVE only looks, so the next call has to return the same message again.
    ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // GetMessageW returns FALSE for WM_QUIT, with the exit code 7 in wParam. The quit message is
    // used up by this, so the queue is empty afterwards.
    EXPECT_EQ(GetMessageW(&msg, 0, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, a_thread_message_from_another_thread_wakes_a_waiting_thread_at_once)
{
    DWORD self = GetCurrentThreadId();
    MSG msg;
    // Empties the queue first, because a leftover message would end the wait before the other
    // thread has posted.
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) { }
    auto posted = std::async(std::launch::async, [self] {
        std::this_thread::sleep_for(20ms);
        return PostThreadMessageW(self, WM_USER + 5, 1, 2);
    });
    auto start = Clock::now();
    DWORD result = MsgWaitForFds(0, nullptr, 2000);
    auto waited = Clock::now() - start;
    // With no handles to wait for, index 0 stands for input in the queue. The post comes after
    // about 20 ms, so returning in under 1 s of the allowed 2 s shows that the message ended the
    // wait.
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_LT(waited, 1s);
    EXPECT_TRUE(posted.get());
    ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5u);
}

TEST(MessageQueue, a_thread_that_never_used_the_layer_can_be_posted_to)
{
    std::promise<DWORD> id;
    std::promise<void> posted;
    std::atomic<UINT> received { 0 };
    std::thread worker([&] {
        id.set_value(GetCurrentThreadId());
        // Holds the worker back until the post has been made. Its first message call therefore
        // comes after the message, which must have been kept for it.
        posted.get_future().wait();
        MSG msg;
        if (GetMessageW(&msg, 0, 0, 0))
            received = msg.message;
    });
    DWORD workerId = id.get_future().get();
    EXPECT_TRUE(PostThreadMessageW(workerId, WM_APP, 0, 0));
    posted.set_value();
    worker.join();
    EXPECT_EQ(received.load(), WM_APP);
    EXPECT_FALSE(PostThreadMessageW(1, WM_APP, 0, 0)); // not a thread of this process
}

TEST(MessageQueue, the_wait_reports_events_and_times_out_without_input)
{
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE events[] = { manual, automatic };
    auto start = Clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 5, QS_ALLINPUT), WAIT_TIMEOUT);
    // One millisecond less than the time-out of 5 ms, as slack for rounding.
    EXPECT_GE(Clock::now() - start, 4ms);

    std::thread setter([&] { SetEvent(automatic); });
    // The result names the event by its place in the array: automatic is at index 1. The wait also
    // resets it, which the next check relies on.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 2000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    setter.join();
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT); // auto-reset

    SetEvent(manual);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0); // stays set
    ResetEvent(manual);
    PostMessageW(0, WM_USER, 0, 0);
    // Two events take the indexes 0 and 1, so 2 means a message is waiting. The manual event had
    // to be reset first, or index 0 would be reported.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    MSG msg;
    // Takes the posted message out so that it does not reach a later test.
    PeekMessageW(&msg, 0, 0, 0, PM_REMOVE);
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST(MessageQueue, a_message_posted_to_a_window_runs_on_the_thread_that_owns_it)
{
    RegisterRecordingClass(u"queuetest");
    std::promise<HWND> created;
    std::atomic<DWORD> handledOn { 0 };
    std::atomic<DWORD> ownerId { 0 };
    std::thread owner([&] {
        ownerId = GetCurrentThreadId();
        HWND hwnd
            = CreateWindowExW(0, u"queuetest", nullptr, WS_POPUP, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
        created.set_value(hwnd);
        // The window belongs to the thread that created it, so this thread has to pump. A message
        // posted before the pump starts waits in its queue.
        PumpUntil([&] { return MessageLog::Instance().Has(hwnd, WM_APP + 1); });
        handledOn = GetCurrentThreadId();
        DestroyWindow(hwnd);
    });
    HWND hwnd = created.get_future().get();
    ASSERT_NE(hwnd, 0u);
    EXPECT_TRUE(PostMessageW(hwnd, WM_APP + 1, 0, 0));
    // The owner leaves its pump once the message is in the log, so the join waits for the handling
    // as well as the thread.
    owner.join();
    EXPECT_EQ(handledOn.load(), ownerId.load());
    EXPECT_TRUE(MessageLog::Instance().Has(hwnd, WM_APP + 1));
}

TEST(MessageQueue, attach_thread_input_is_a_harmless_success)
{
    // Success is expected even though the test has not created any thread with the second id.
    EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), 12345, TRUE));
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
}

} // namespace
