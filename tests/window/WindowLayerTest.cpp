// The window layer against a second X client that plays the main client.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "ForeignClient.h"
#include "WindowTestSupport.h"

#include "platform/window/WinApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Registered once in the process and shared by all fixtures here; the test of duplicate
// registration relies on it already being taken.
constexpr const char16_t* kClass = u"layertest";
// The bits add up as 0x40000000 + 0x04000000 + 0x02000000 + 0x00010000. WS_VISIBLE is not among
// them, so a child stays unmapped until a test shows it.
constexpr DWORD kChildStyle = 0x46010000; // child, clip siblings, clip children, tab stop; hidden

// GoogleTest builds a new fixture for each test, so each one gets its own second client, while the
// class registration and the message log outlive it.
class WindowLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterRecordingClass(kClass);
        // Also puts the WM_NCCREATE answer back to TRUE, which the refusal test changes.
        MessageLog::Instance().Clear();
    }
    ForeignClient main;
};

TEST_F(WindowLayerTest, a_child_in_a_foreign_top_level_gets_its_size_and_dies_with_it)
{
    uint32_t top = main.CreateTopLevel(50, 60, 400, 300);
    int marker = 0;
    HWND child
        = CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 200, 100, top, nullptr, nullptr, &marker);
    ASSERT_NE(child, 0u);
    // Read without pumping: both creation messages must have been delivered before CreateWindowExW
    // returned.
    auto log = MessageLog::Instance().All();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, WM_NCCREATE);
    EXPECT_EQ(log[0].createParam, &marker);
    EXPECT_EQ(log[1].message, WM_CREATE);
    EXPECT_EQ(log[1].createParam, &marker);
    EXPECT_TRUE(IsWindow(child));
    EXPECT_FALSE(IsWindowVisible(child));

    RECT rect {};
    ASSERT_TRUE(GetWindowRect(child, &rect));
    // Screen coordinates: the child sits at 0,0 in a parent at 50,60, so its 200x100 area ends at
    // 50 + 200 = 250 and 60 + 100 = 160.
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right, 250);
    EXPECT_EQ(rect.bottom, 160);

    // The other client does the resizing, so our side can learn the new size only from the X
    // server, and the queue has to be pumped.
    main.Resize(child, 320, 240);
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(child, WM_SIZE); }));
    for (const Recorded& message : MessageLog::Instance().All()) {
        if (message.message == WM_SIZE) {
            EXPECT_EQ(LOWORD(message.lParam), 320);
            EXPECT_EQ(HIWORD(message.lParam), 240);
        }
    }

    // Drops the creation and size messages, so that the exact comparison below sees the
    // destruction alone.
    MessageLog::Instance().Clear();
    // The X server destroys a window's subwindows with it, whichever client created them; no
    // DestroyWindow call is made for the child.
    main.Destroy(top);
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(child, WM_NCDESTROY); }));
    EXPECT_EQ(MessageLog::Instance().MessagesOf(child), (std::vector<UINT> { WM_DESTROY, WM_NCDESTROY }));
    EXPECT_FALSE(IsWindow(child));
}

// The tree starts as desktop, top, inner, child, with park as a second top-level window to move
// the child into.
TEST_F(WindowLayerTest, ancestor_first_child_and_reparenting_follow_the_x_tree)
{
    uint32_t top = main.CreateTopLevel(0, 0, 300, 300);
    uint32_t inner = main.CreateChild(top, 10, 10, 200, 200);
    uint32_t park = main.CreateTopLevel(400, 0, 100, 100);
    HWND child
        = CreateWindowExW(0, kClass, nullptr, kChildStyle, 5, 5, 50, 50, inner, nullptr, nullptr, nullptr);
    ASSERT_NE(child, 0u);

    EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), inner);
    // A top-level window is its own root, and its parent is the desktop, not zero.
    EXPECT_EQ(GetAncestor(top, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(top, GW_CHILD), inner);
    EXPECT_EQ(GetWindow(inner, GW_CHILD), child);
    EXPECT_EQ(GetWindow(child, GW_CHILD), 0u);

    // The newest sibling is on top, so it is the first child.
    HWND second
        = CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 10, 10, inner, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetWindow(inner, GW_CHILD), second);
    // GW_HWNDNEXT walks down the stacking order, from the newer sibling to the older.
    EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), child);

    // SetParent answers the parent the window had before, which the second call below shows again
    // with park.
    EXPECT_EQ(SetParent(child, park), inner);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), park);
    EXPECT_EQ(GetWindow(park, GW_CHILD), child);
    RECT rect {};
    ASSERT_TRUE(GetWindowRect(child, &rect));
    // The child keeps its offset of 5,5 inside the new parent: 400 + 5 = 405 across and 0 + 5 = 5
    // down.
    EXPECT_EQ(rect.left, 405);
    EXPECT_EQ(rect.top, 5);

    EXPECT_EQ(SetParent(child, 0), park);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), GetDesktopWindow());

    // The child now hangs under the desktop, so the end of the foreign windows would no longer
    // take it along.
    EXPECT_TRUE(DestroyWindow(child));
    EXPECT_TRUE(DestroyWindow(second));
}

TEST_F(WindowLayerTest, posting_close_to_a_foreign_top_level_asks_it_to_delete_its_window)
{
    uint32_t top = main.CreateTopLevel(0, 0, 100, 100);
    HWND child
        = CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    // The handle belongs to another client, so no window procedure of ours sees this message; the
    // check is what the owner receives within two seconds.
    ASSERT_TRUE(PostMessageW(GetAncestor(child, GA_ROOT), WM_CLOSE, 0, 0));
    EXPECT_TRUE(main.WaitForDeleteRequest(top, 2s));
    EXPECT_FALSE(PostMessageW(top, WM_USER, 0, 0)); // nothing else crosses to another client
    DestroyWindow(child);
}

// Xlib's default error handler exits the process on an error such as BadWindow, so merely reaching
// the end of this test is part of the result.
TEST_F(WindowLayerTest, a_destroyed_foreign_window_makes_calls_fail_but_never_ends_the_process)
{
    uint32_t top = main.CreateTopLevel(0, 0, 100, 100);
    main.Destroy(top);
    RECT rect {};
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_FALSE(GetWindowRect(top, &rect));
    EXPECT_FALSE(GetClientRect(top, &rect));
    EXPECT_FALSE(SetWindowPos(top, 0, 1, 1, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_EQ(GetAncestor(top, GA_ROOT), 0u);
    EXPECT_EQ(GetWindow(top, GW_CHILD), 0u);
    EXPECT_FALSE(PostMessageW(top, WM_CLOSE, 0, 0));
    EXPECT_EQ(
        CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 10, 10, top, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The refusal has to come before WM_NCCREATE, or the procedure would have recorded it.
    EXPECT_TRUE(MessageLog::Instance().All().empty());

    // Created after the log check, because its own creation messages are recorded too. It gives
    // SetParent a live window to move under the dead one.
    HWND orphan = CreateWindowExW(0, kClass, nullptr, WS_POPUP, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetParent(orphan, top), 0u);
    uint32_t pixel = 0;
    EXPECT_FALSE(DrawBitmap(top, 0, 0, 1, 1, &pixel, 4));
    EXPECT_TRUE(DestroyWindow(orphan));
}

TEST_F(WindowLayerTest, a_child_of_a_handle_that_is_no_window_is_refused_whether_or_not_the_server_is_asked)
{
    // Ids with any of the top three bits set are never resource ids; the
    // last one could be, but names no window.
    for (const HWND parent : { 0x7ffffff0u, 0xE0000001u, 0x20000000u, 0x1ffffff0u }) {
        // Adds the handle to the failure text, since all four rounds share the same lines.
        SCOPED_TRACE(parent);
        // Clears the code left by the round before, which would otherwise satisfy the check below
        // even if this call set none.
        SetLastError(0);
        EXPECT_EQ(
            CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr),
            0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
    EXPECT_TRUE(MessageLog::Instance().All().empty()) << "a refused window got messages";

    // The counterpart: the same child creation succeeds under a live window of this process, so
    // the refusals above are not due to the other arguments.
    HWND own = CreateWindowExW(0, kClass, nullptr, WS_POPUP, 0, 0, 50, 50, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(own, 0u);
    HWND child
        = CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 10, 10, own, nullptr, nullptr, nullptr);
    EXPECT_NE(child, 0u) << "a child of our own window";
    EXPECT_EQ(GetAncestor(child, GA_PARENT), own);
    // Ends the child as well, so it needs no call of its own.
    EXPECT_TRUE(DestroyWindow(own));
}

// WM_DESTROY goes from the parent down, then WM_NCDESTROY comes from the child back up, so a
// parent's last message follows all those of its child.
TEST_F(WindowLayerTest, destroying_a_window_ends_its_children_first_in_win32_order)
{
    HWND parent = CreateWindowExW(0, kClass, nullptr, WS_POPUP, 0, 0, 100, 100, 0, nullptr, nullptr, nullptr);
    HWND child
        = CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    MessageLog::Instance().Clear();
    ASSERT_TRUE(DestroyWindow(parent));
    // Pairs of window and message show how the two windows' messages interleave, which a list per
    // window from MessagesOf would hide.
    std::vector<std::pair<HWND, UINT>> order;
    for (const Recorded& message : MessageLog::Instance().All())
        order.emplace_back(message.hwnd, message.message);
    std::vector<std::pair<HWND, UINT>> expected { { parent, WM_DESTROY }, { child, WM_DESTROY },
        { child, WM_NCDESTROY }, { parent, WM_NCDESTROY } };
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(child));
    // The handle is dead after the first call, so a second destruction reports failure.
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowLayerTest, a_window_whose_nccreate_answers_zero_is_not_created_and_gets_no_ncdestroy)
{
    // Makes RecordingProc refuse the next creations; the Clear in the following test's SetUp
    // undoes it.
    MessageLog::Instance().ncCreateResult = FALSE;
    EXPECT_EQ(CreateWindowExW(0, kClass, nullptr, WS_POPUP, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr), 0u);
    auto log = MessageLog::Instance().All();
    // The single entry also proves that neither WM_CREATE nor WM_DESTROY was sent.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, WM_NCCREATE);
}

TEST_F(WindowLayerTest, registering_a_class_twice_fails_with_class_already_exists)
{
    // SetUp has already registered this name, so this is at least the second attempt in the
    // process.
    WNDCLASSW wc {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(
        CreateWindowExW(0, u"nosuchclass", nullptr, WS_POPUP, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr), 0u);
}

// The request is sent through the other client's connection, as a window manager would send it
// from outside.
TEST_F(WindowLayerTest, a_delete_request_for_our_top_level_arrives_as_wm_close_and_the_default_destroys_it)
{
    HWND top = CreateWindowExW(
        0, kClass, u"Top", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(top, 0u);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = top;
    event.xclient.message_type = XInternAtom(main.display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(main.display(), "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is our side.
    XSendEvent(main.display(), top, False, NoEventMask, &event);
    // Pushes the request out of the connection's buffer and waits until the server has handled it;
    // otherwise it could sit there while the loop below pumps.
    XSync(main.display(), False);
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(top, WM_NCDESTROY); }));
    auto messages = MessageLog::Instance().MessagesOf(top);
    std::erase(messages, WM_PAINT); // the mapped window was exposed too
    // WM_CLOSE leads to the last two messages only because RecordingProc passes it on to
    // DefWindowProcW.
    EXPECT_EQ(messages, (std::vector<UINT> { WM_NCCREATE, WM_CREATE, WM_CLOSE, WM_DESTROY, WM_NCDESTROY }));
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(WindowLayerTest, the_user_data_slot_keeps_a_value_per_window)
{
    HWND hwnd = CreateWindowExW(0, kClass, nullptr, WS_POPUP, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    // Each write answers the value it replaces: first 0, then 1234.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 99), 1234);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 99);
    DestroyWindow(hwnd);
    // The slot goes with the window; a dead handle reads as 0, not as the last value 99.
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
}

TEST_F(WindowLayerTest, show_window_maps_and_reports_the_previous_state)
{
    uint32_t top = main.CreateTopLevel(0, 0, 100, 100);
    HWND child
        = CreateWindowExW(0, kClass, nullptr, kChildStyle, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    // The result is the visibility before the call, not success: false for the hidden child here,
    // true for the shown one two lines on.
    EXPECT_FALSE(ShowWindow(child, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(child, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(child));
    // Moves, resizes and shows in one call.
    EXPECT_TRUE(SetWindowPos(child, 0, 3, 4, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW));
    RECT client {};
    ASSERT_TRUE(GetClientRect(child, &client));
    // A client rectangle starts at 0,0, so right and bottom are the width and height, and the
    // position 3,4 does not appear in them.
    EXPECT_EQ(client.right, 30);
    EXPECT_EQ(client.bottom, 40);
    EXPECT_TRUE(IsWindowVisible(child));
    // Our own resize comes back as WM_SIZE too.
    ASSERT_TRUE(PumpUntil([&] {
        for (const Recorded& message : MessageLog::Instance().All()) {
            // Width in the low word, height in the high one: 40 * 65536 + 30 = 2621470. Matching
            // the exact value skips any WM_SIZE for another size.
            if (message.message == WM_SIZE && message.lParam == MAKELPARAM(30, 40))
                return true;
        }
        return false;
    }));
    DestroyWindow(child);
}

} // namespace

namespace {

// The main client as a process of its own, ended with SIGKILL as a crash
// would end it.
class PeerProcess {
public:
    // Starts the peer with its standard output on a pipe and blocks until it has printed its
    // window id. On a failure `window` stays 0, which the test asserts against before using it.
    PeerProcess()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::string program = std::string(std::getenv("ZUMBRA_BIN_DIR")) + "/window_test_peer";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = { program.data(), nullptr };
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Once our copy of the write end is closed, a peer that dies without printing gives end of
        // file; with it open, the read below would wait forever.
        close(out[1]);
        FILE* reader = fdopen(out[0], "r");
        unsigned long id = 0;
        if (reader && std::fscanf(reader, "%lu", &id) == 1)
            window = static_cast<uint32_t>(id);
        if (reader)
            std::fclose(reader);
    }
    ~PeerProcess() { Kill(); }
    void Kill()
    {
        // Makes a second call harmless, as the destructor follows the test's own Kill. kill() with
        // pid 0 would signal this process's whole group.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            // Reaps the process, so no zombie remains and Kill returns only after it has ended.
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }
    uint32_t window = 0;

private:
    pid_t m_pid = 0;
};

TEST_F(WindowLayerTest, a_child_in_a_killed_main_clients_window_gets_its_final_messages)
{
    PeerProcess peer;
    ASSERT_NE(peer.window, 0u);
    HWND child = CreateWindowExW(
        0, kClass, nullptr, kChildStyle, 0, 0, 100, 100, peer.window, nullptr, nullptr, nullptr);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), peer.window);
    // The peer gets no chance to clean up; the X server closes its connection and destroys its
    // windows, and our child inside them too.
    peer.Kill();
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(child, WM_NCDESTROY); }));
    // The log was not cleared, so the list covers the child's whole life, creation included.
    EXPECT_EQ(MessageLog::Instance().MessagesOf(child),
        (std::vector<UINT> { WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY }));
    EXPECT_FALSE(IsWindow(peer.window));
}

} // namespace
