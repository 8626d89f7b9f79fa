// Mouse and keyboard input from XTest, the thread mouse hooks, and the
// clipboard as other programs see it. The pointer, the focus and the
// clipboard belong to the whole X server, so these tests run one at a time
// on a screen of their own.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "ForeignClient.h"
#include "WindowTestSupport.h"

#include "platform/window/WinApi.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char16_t* kClass = u"inputtest";

// One call of MouseHook, copied out of the hook's lParam so that it can be examined after the hook
// has returned.
struct HookCall {
    UINT message;
    HWND hwnd;
    POINT pt;
    bool dispatchedAlready; // the procedure had seen this message before the hook
};

// Guards the two vectors below, which the hooks fill and the tests read. The hook handles are not
// covered by it.
std::mutex g_lock;
std::vector<HookCall> g_hookCalls;
std::vector<char> g_secondHookSaw;
HHOOK g_hook = nullptr;
HHOOK g_secondHook = nullptr;

LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        auto* info = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam);
        std::lock_guard guard(g_lock);
        // Asks the message log whether the window has already recorded this message. A hook that
        // runs before dispatch finds nothing there, so the flag stays false for the first click of
        // its kind.
        g_hookCalls.push_back({ static_cast<UINT>(wParam), info->hwnd, info->pt,
            MessageLog::Instance().Has(info->hwnd, static_cast<UINT>(wParam)) });
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

LRESULT SecondHook(int code, WPARAM wParam, LPARAM lParam)
{
    {
        // The inner scope frees the lock before the next hook is called. MouseHook takes the same
        // non-recursive mutex, so holding it across CallNextHookEx would deadlock.
        std::lock_guard guard(g_lock);
        g_secondHookSaw.push_back(1);
    }
    return CallNextHookEx(g_secondHook, code, wParam, lParam);
}

class InputTest : public testing::Test {
protected:
    // The message log and the hook records are globals shared by the tests, so what an earlier
    // test left must go before the next one counts anything.
    void SetUp() override
    {
        RegisterRecordingClass(kClass);
        MessageLog::Instance().Clear();
        std::lock_guard guard(g_lock);
        g_hookCalls.clear();
        g_secondHookSaw.clear();
    }

    HWND CreateMappedTopLevel(int x, int y)
    {
        HWND hwnd = CreateWindowExW(
            0, kClass, u"input", WS_POPUP | WS_VISIBLE, x, y, 200, 150, 0, nullptr, nullptr, nullptr);
        // Waits for the first WM_PAINT so that the window is on the screen before fake input is
        // aimed at it. EXPECT is used because ASSERT cannot return from a function that has a
        // value to return.
        EXPECT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(hwnd, WM_PAINT); }));
        return hwnd;
    }

    // Moves the pointer first, because a fake button event happens wherever the pointer is. x and
    // y are screen coordinates. In X, button 1 is left, 3 is right, and 4 and 5 are the wheel
    // turned up and down.
    void Click(int x, int y, unsigned int button = 1)
    {
        XTestFakeMotionEvent(fake.display(), 0, x, y, 0);
        XTestFakeButtonEvent(fake.display(), button, True, 0);
        XTestFakeButtonEvent(fake.display(), button, False, 0);
        XSync(fake.display(), False);
    }

    // Presses and releases one key, with Shift held around it if asked. The keysym only selects
    // the physical key, so a capital A is XK_a with shift set, not a keysym of its own.
    void Type(KeySym key, bool shift = false)
    {
        Display* d = fake.display();
        KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(d, shiftCode, True, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, 0);
        if (shift)
            XTestFakeKeyEvent(d, shiftCode, False, 0);
        XSync(d, False);
    }

    // Returns a copy, so the caller can walk the calls without holding the lock while the hook may
    // still add to them.
    std::vector<HookCall> HookCalls()
    {
        std::lock_guard guard(g_lock);
        return g_hookCalls;
    }

    ForeignClient fake;
};

TEST_F(InputTest, a_thread_hook_installed_from_another_thread_sees_clicks_before_dispatch)
{
    HWND top = CreateMappedTopLevel(100, 100);
    DWORD self = GetCurrentThreadId();
    std::thread installer([self] { g_hook = SetWindowsHookExW(WH_MOUSE, MouseHook, nullptr, self); });
    // The join also makes the installer's write to g_hook visible here.
    installer.join();
    ASSERT_NE(g_hook, nullptr);

    Click(130, 140);
    // The release comes after the press, so once it has been recorded the press has been through
    // both the hook and the window.
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(top, WM_LBUTTONUP); }));
    auto calls = HookCalls();
    auto down = std::find_if(
        calls.begin(), calls.end(), [](const HookCall& c) { return c.message == WM_LBUTTONDOWN; });
    ASSERT_NE(down, calls.end());
    EXPECT_EQ(down->hwnd, top);
    EXPECT_EQ(down->pt.x, 130);
    EXPECT_EQ(down->pt.y, 140);
    EXPECT_FALSE(down->dispatchedAlready);
    for (const Recorded& message : MessageLog::Instance().All()) {
        if (message.message == WM_LBUTTONDOWN) {
            // The window stands at 100,100, so the click at 130,140 is 30,40 inside it. The hook
            // reported the screen position instead.
            EXPECT_EQ(GET_X_LPARAM(message.lParam), 30); // client coordinates
            EXPECT_EQ(GET_Y_LPARAM(message.lParam), 40);
            EXPECT_EQ(message.wParam & MK_LBUTTON, MK_LBUTTON);
        }
    }
    EXPECT_TRUE(
        std::any_of(calls.begin(), calls.end(), [](const HookCall& c) { return c.message == WM_LBUTTONUP; }));

    // Two hooks: the newest runs first and passes the event on.
    g_secondHook = SetWindowsHookExW(WH_MOUSE, SecondHook, nullptr, self);
    Click(131, 141, 3);
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(top, WM_RBUTTONUP); }));
    const std::vector<HookCall> afterSecond = HookCalls();
    // SecondHook is now the newest, so MouseHook sees the right button only if SecondHook passes
    // the event on.
    EXPECT_TRUE(std::any_of(afterSecond.begin(), afterSecond.end(),
        [](const HookCall& c) { return c.message == WM_RBUTTONDOWN; }));
    {
        std::lock_guard guard(g_lock);
        EXPECT_FALSE(g_secondHookSaw.empty());
    }

    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    EXPECT_TRUE(UnhookWindowsHookEx(g_secondHook));
    // The handle was used up two lines above, so removing it again must fail.
    EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
    size_t before = HookCalls().size();
    Click(132, 142);
    // The log still holds the WM_LBUTTONUP of the first click, which would satisfy the wait below
    // at once. After the clear, only a release delivered from now on can end it.
    MessageLog::Instance().Clear();
    Click(133, 143);
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(top, WM_LBUTTONUP); }));
    EXPECT_EQ(HookCalls().size(), before);
    DestroyWindow(top);
}

TEST_F(InputTest, the_wheel_gives_wm_mousewheel_with_the_delta_and_screen_position)
{
    HWND top = CreateMappedTopLevel(300, 300);
    Click(310, 320, 4);
    Click(310, 320, 5);
    ASSERT_TRUE(PumpUntil([&] {
        auto m = MessageLog::Instance().MessagesOf(top);
        // Each wheel button press must give exactly one message, and the releases give none.
        return std::count(m.begin(), m.end(), WM_MOUSEWHEEL) == 2;
    }));
    std::vector<int> deltas;
    for (const Recorded& message : MessageLog::Instance().All()) {
        if (message.message == WM_MOUSEWHEEL) {
            deltas.push_back(GET_WHEEL_DELTA_WPARAM(message.wParam));
            // Unlike the button messages, the wheel carries screen coordinates: the client
            // position would have been 10,20.
            EXPECT_EQ(GET_X_LPARAM(message.lParam), 310);
            EXPECT_EQ(GET_Y_LPARAM(message.lParam), 320);
        }
    }
    EXPECT_EQ(deltas, (std::vector<int> { WHEEL_DELTA, -WHEEL_DELTA }));
    DestroyWindow(top);
}

TEST_F(InputTest, keys_give_virtual_key_codes_and_translate_message_adds_the_typed_characters)
{
    HWND top = CreateMappedTopLevel(500, 100);
    SetFocus(top);
    Type(XK_a);
    Type(XK_a, true);
    Type(XK_Return);
    ASSERT_TRUE(PumpUntil([&] {
        auto m = MessageLog::Instance().MessagesOf(top);
        // Four releases are due: the plain a, the shifted a, Shift itself and Return. Waiting for
        // the last one means the whole sequence is in the log.
        return std::count(m.begin(), m.end(), WM_KEYUP) >= 4;
    }));
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const Recorded& message : MessageLog::Instance().All()) {
        if (message.message == WM_KEYDOWN || message.message == WM_CHAR || message.message == WM_KEYUP)
            keys.emplace_back(message.message, message.wParam);
    }
    // WM_KEYDOWN and WM_KEYUP carry 'A' for both letters, since they name the key. Only WM_CHAR
    // tells 'a' from 'A', and it comes between the press and the release. Shift alone gives no
    // character.
    std::vector<std::pair<UINT, WPARAM>> expected {
        { WM_KEYDOWN, 'A' },
        { WM_CHAR, 'a' },
        { WM_KEYUP, 'A' },
        { WM_KEYDOWN, VK_SHIFT },
        { WM_KEYDOWN, 'A' },
        { WM_CHAR, 'A' },
        { WM_KEYUP, 'A' },
        { WM_KEYUP, VK_SHIFT },
        { WM_KEYDOWN, VK_RETURN },
        { WM_CHAR, '\r' },
        { WM_KEYUP, VK_RETURN },
    };
    EXPECT_EQ(keys, expected);
    DestroyWindow(top);
}

bool PutOnClipboard(const std::u16string& text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // One unit more than the text for the terminating zero: "second" takes 7 units, 14 bytes, and
    // the empty text still takes 2.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block);
    // The block is not freed here, since a successful SetClipboardData hands it to the clipboard.
    bool set = SetClipboardData(CF_UNICODETEXT, block) == block;
    // CloseClipboard stands first so that it runs even when setting the data failed. Otherwise
    // this thread would keep the clipboard open for the tests that follow.
    return CloseClipboard() && set;
}

TEST(Clipboard, other_programs_paste_the_text_while_the_process_lives)
{
    ASSERT_TRUE(PutOnClipboard(u"h\u00e9llo \u2713 world"));
    EXPECT_EQ(RunCommand("xclip -o -selection clipboard"), "h\xc3\xa9llo \xe2\x9c\x93 world");
    std::string targets = RunCommand("xclip -o -selection clipboard -t TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos);
    EXPECT_NE(targets.find("TARGETS"), std::string::npos);
    // STRING is Latin-1, so the accented e is the single byte e9 instead of the UTF-8 pair c3 a9,
    // and the check mark, which Latin-1 lacks, becomes a question mark.
    EXPECT_EQ(RunCommand("xclip -o -selection clipboard -t STRING"), "h\xe9llo ? world");

    ASSERT_TRUE(PutOnClipboard(u"second"));
    EXPECT_EQ(RunCommand("xclip -o -selection clipboard"), "second");
    ASSERT_TRUE(PutOnClipboard(u""));
    EXPECT_EQ(RunCommand("xclip -o -selection clipboard"), "");
}

TEST(Clipboard, is_held_by_one_thread_between_open_and_close)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Starts as TRUE so that the check below passes only if the other thread's call really
    // returned FALSE.
    BOOL openedElsewhere = TRUE;
    std::thread other([&] { openedElsewhere = OpenClipboard(nullptr); });
    other.join();
    EXPECT_FALSE(openedElsewhere);
    EXPECT_TRUE(CloseClipboard());
    // After the first close nobody holds the clipboard, so both closing and emptying it must fail.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(EmptyClipboard());
}

} // namespace
