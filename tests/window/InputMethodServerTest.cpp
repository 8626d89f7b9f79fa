// What an X input-method server that answers badly does to the thread of
// the windows that use it. A server lists itself on the root window, where
// every client's XOpenIM looks, so these run on the screen server, one at a
// time.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "tests/support/HeldAnswerImServer.h"
#include "WindowTestSupport.h"

#include "platform/window/XConnect.h"
#include "platform/window/XInputMethod.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// XMODIFIERS names the server while a case runs.
class InputMethodServers : public testing::Test {
protected:
    void SetUp() override
    {
        const char* modifiers = std::getenv("XMODIFIERS");
        if (modifiers)
            m_saved = modifiers;
        setenv("XMODIFIERS", "@im=heldanswer", 1);
    }
    void TearDown() override { m_saved ? setenv("XMODIFIERS", m_saved->c_str(), 1) : unsetenv("XMODIFIERS"); }

private:
    std::optional<std::string> m_saved;
};

// Regression: fcitx5 at its start held its answer to the first request of
// an opening of its method until another client's request reached it, and
// the thread that opened it (the engine's, with every panel's window)
// waited in Xlib for good. A hang here ends in the test's time-out.
TEST_F(InputMethodServers, a_server_that_holds_its_first_answer_does_not_stop_the_thread_that_opens_it)
{
    HeldAnswerImServer server("heldanswer");
    ASSERT_TRUE(server.Running());
    Display* display = winx::OpenXDisplay();
    ASSERT_NE(display, nullptr);
    {
        winx::XInputMethod method(display); // opens the server's method at once
    }
    XCloseDisplay(display);
    EXPECT_TRUE(server.Released()) << "the opening returned without the answer it waits for";
}

// The same server starting while a window takes text: Xlib opens its method
// inside the thread's event filtering, as the server lists itself.
TEST_F(InputMethodServers, a_server_that_holds_its_first_answer_as_it_starts_does_not_stop_the_windows_thread)
{
    RegisterRecordingClass(u"imeservertest");
    HWND hwnd = CreateWindowExW(
        0, u"imeservertest", u"ime", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ImeEnable(hwnd, TRUE)); // X's local method until a server comes
    ASSERT_TRUE(PumpUntil([&] { return MessageLog::Instance().Has(hwnd, WM_PAINT); }));

    HeldAnswerImServer server("heldanswer");
    ASSERT_TRUE(server.Running());
    EXPECT_TRUE(PumpUntil([&] { return server.Released(); }))
        << "the server's announcement was never taken up";
    DestroyWindow(hwnd);
}

} // namespace
