// The engine's browser windows against a real Chromium and the test X
// server: a browser created as the child of a foreign window draws its page
// there, follows its size, and takes the mouse as page input.
#include "LoopbackHttpServer.h"
#include "RecordingEngineTest.h"

#include "platform/engine/Cef.h"
#include "platform/engine/chromium/ContextMenuWindow.h"
#include "platform/engine/chromium/ui/JsDialogLayout.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "ForeignWindow.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <future>
#include <thread>

namespace {

// Drives browser windows from outside, as an X client would, and checks what comes back on two
// paths: pixels read from the window, and lines the recording client logs when the page or the
// engine calls back. A test puts a page on the loopback server, creates a browser as a child of
// the foreign window, and sends input through the X server or script through the main frame. Open
// must have succeeded before the pixel and click helpers are used, because they work on the window
// handle it stores. Results arrive asynchronously, so the tests wait for a line or poll a pixel.
class EngineWindowTest : public RecordingEngineTest {
protected:
    // The display is checked before the base set-up, so without an X server the failure is
    // reported here and the test body does not run.
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "needs the test X server";
        RecordingEngineTest::SetUp();
    }
    // Returns once the main frame has loaded, and only then stores the window handle. A loaded
    // page may still be undrawn, so colour checks have to poll.
    void Open(const std::string& url, CefRect rect)
    {
        CefWindowInfo info;
        info.SetAsChild(static_cast<CefWindowHandle>(parent), rect);
        ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client, url, CefBrowserSettings(), nullptr));
        ASSERT_TRUE(client->WaitForPrefix("load-end main " + url));
        window = client->Browser()->GetHost()->GetWindowHandle();
        ASSERT_NE(window, 0u);
    }
    // The pixel at x, y of the browser's window, as 0xRRGGBB.
    unsigned long Pixel(int x, int y)
    {
        // Fetches a single pixel from the server. When no image can be had the result is 0, the
        // same value as black, so a test should expect some other colour.
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }
    // Frames come as JPEG: colours are near, not exact.
    static bool Near(unsigned long a, unsigned long b)
    {
        // Compares channel by channel, with a difference of up to 12 allowed in each. Against
        // 0xff0000, 0xf30000 is near (255 - 243 = 12) while 0xf20000 is not (13).
        for (int shift = 0; shift < 24; shift += 8) {
            int ca = static_cast<int>((a >> shift) & 0xff);
            int cb = static_cast<int>((b >> shift) & 0xff);
            if (ca - cb > 12 || cb - ca > 12)
                return false;
        }
        return true;
    }
    bool PixelBecomes(int x, int y, unsigned long rgb, int timeoutMs = 5000)
    {
        // Looks every 20 ms, 250 times with the default timeout. Only the sleeps are counted, so
        // the real wait can be somewhat longer.
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (Near(Pixel(x, y), rgb))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Takes coordinates within the browser window and converts them to screen positions, since the
    // pointer is moved on the screen. Ctrl goes down before the click and up after it, so that the
    // button press carries the modifier.
    void ClickAt(int x, int y, bool withCtrl = false)
    {
        KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
        if (withCtrl)
            XTestFakeKeyEvent(display, ctrl, True, 0);
        foreign.Click(foreign.OnScreen(window, x, y), 1);
        if (withCtrl) {
            // The key state belongs to the X server, not to this test: without the release, Ctrl
            // would stay held for later input. The flush sends the release even if no other
            // request follows.
            XTestFakeKeyEvent(display, ctrl, False, 0);
            XFlush(display);
        }
    }

    // The "main client's" window, made by another connection.
    ForeignWindow foreign;
    // Copied from foreign when the fixture is built, so foreign has to stay declared above these
    // two members.
    Display* const display = foreign.display;
    const Window parent = foreign.parent;
    CefWindowHandle window = 0;
    LoopbackHttpServer server;
};

TEST_F(EngineWindowTest, a_browser_in_a_foreign_window_draws_its_page_there)
{
    server.Serve("/red", "<body style='margin:0;background:#ff0000'></body>");
    Open(server.Url("/red"), CefRect { 10, 20, 200, 100 });
    Window root;
    Window parentOfView;
    Window* children = nullptr;
    unsigned count = 0;
    // Asks the server for the actual parent. The call also returns a list of children, which the
    // caller must free.
    XQueryTree(display, window, &root, &parentOfView, &children, &count);
    if (children)
        XFree(children);
    EXPECT_EQ(parentOfView, parent);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    // The position is relative to the parent window, so it equals the rectangle given to Open
    // wherever the parent lies on the screen.
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.y, 20);
    EXPECT_EQ(attributes.width, 200);
    EXPECT_EQ(attributes.height, 100);
    EXPECT_TRUE(PixelBecomes(100, 50, 0xff0000)) << std::hex << Pixel(100, 50);
}

// A page loaded from OnAfterCreated, while the first one was still on its
// way, once stayed blank: the screencast asked for in between was refused
// ("Not attached to an active page") and never asked for again.
TEST_F(EngineWindowTest, a_page_loaded_as_soon_as_the_browser_exists_is_drawn)
{
    server.Serve("/green", "<body style='margin:0;background:#00ff00'></body>");
    // Has to be set before the browser is created, because the creation callback uses it. Open is
    // not used here: it would wait for about:blank to finish, and this load may replace that page
    // first.
    client->loadWhenCreated = server.Url("/green");
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(parent), CefRect { 0, 0, 200, 100 });
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client, "about:blank", CefBrowserSettings(), nullptr));
    ASSERT_TRUE(client->WaitForLine("load-end main " + server.Url("/green")));
    window = client->Browser()->GetHost()->GetWindowHandle();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(PixelBecomes(100, 50, 0x00ff00)) << std::hex << Pixel(100, 50);
}

TEST_F(EngineWindowTest, the_page_follows_the_window_size)
{
    server.Serve("/size",
        "<script>addEventListener('resize', () => QCefClient.invokeMethod('size', innerWidth, "
        "innerHeight))</script>");
    Open(server.Url("/size"), CefRect { 0, 0, 200, 100 });
    // The resize comes from the X side, not through the browser's interface, so the size has to
    // travel from the window to the page. The page reports its inner size on resize, which must go
    // from 200x100 to 320x240.
    XResizeWindow(display, window, 320, 240);
    XFlush(display);
    EXPECT_TRUE(client->WaitForText("s:size,i:320,i:240")) << "the page never saw 320x240";
}

// Since the pop-up blocker only a user's action opens a window: a real
// click still reaches OnBeforePopup, with the kind of window it asks for.
TEST_F(EngineWindowTest, a_click_that_opens_a_window_reaches_on_before_popup_with_its_disposition_and_gesture)
{
    server.Serve("/popup", "<p>popup</p>");
    const struct {
        const char* page;
        const char* open;
        int disposition;
    } cases[] = {
        { "/tab", "window.open('/popup')", 4 },
        { "/sized", "window.open('/popup', 'w', 'width=300,height=200')", 6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        server.Serve(c.page,
            std::string("<body style='margin:0'><button style='width:200px;height:80px' onclick=\"") + c.open
                + "\">open</button></body>");
        // A fresh client for each case keeps the lines of the previous browser out of this case's
        // waits and counts.
        client = new RecordingClient();
        Open(server.Url(c.page), CefRect { 0, 0, 300, 200 });
        // The middle of the 200x80 button.
        ClickAt(100, 40);
        EXPECT_TRUE(client->WaitForLine("popup " + server.Url("/popup") + " disposition "
            + std::to_string(c.disposition) + " gesture 1 on io"));
        EXPECT_EQ(client->Count("after-created popup on ui"), 0);
    }
    EXPECT_EQ(server.RequestsFor("/popup"), 0) << "a refused popup loads nothing";
}

TEST_F(EngineWindowTest, a_click_on_the_window_reaches_the_page_button)
{
    // The page sends event.isTrusted, which is true only for input dispatched by the browser. A
    // click made by script would arrive as b:0 and fail the test.
    server.Serve("/button",
        "<body style='margin:0'><button style='width:200px;height:100px'"
        " onclick=\"QCefClient.invokeMethod('clicked', event.isTrusted)\">go</button></body>");
    Open(server.Url("/button"), CefRect { 0, 0, 300, 200 });
    ClickAt(50, 50);
    EXPECT_TRUE(client->WaitForText("s:clicked,b:1"));
}

TEST_F(EngineWindowTest, keys_typed_into_the_window_reach_the_focused_input_after_on_pre_key_event)
{
    server.Serve("/input",
        "<body style='margin:0'><input id=i style='width:200px;height:40px'"
        " oninput=\"QCefClient.invokeMethod('value', this.value)\"></body>");
    Open(server.Url("/input"), CefRect { 0, 0, 300, 200 });
    // The click gives the input the focus; the pause lets that take effect before the keys are
    // sent, as they go to whatever holds the keyboard.
    ClickAt(50, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (KeySym key : { XK_a, XK_b }) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
    }
    XFlush(display);
    // The input event fires for each letter, so the page reports "a" first and then "ab". Waiting
    // for the second value shows that both keys arrived in order.
    EXPECT_TRUE(client->WaitForText("s:value,s:ab"));
    EXPECT_TRUE(client->WaitForPrefix("pre-key 0 65 ")) << "key down of A passed OnPreKeyEvent";
}

TEST_F(EngineWindowTest, a_ctrl_click_on_a_link_reaches_on_open_url_from_tab_and_opens_nothing)
{
    server.Serve("/links",
        "<body style='margin:0'><a href='/other' "
        "style='display:block;width:200px;height:100px'>x</a></body>");
    server.Serve("/other", "<p>other</p>");
    Open(server.Url("/links"), CefRect { 0, 0, 300, 200 });
    ClickAt(50, 50, true);
    EXPECT_TRUE(client->WaitForLine("open-from-tab " + server.Url("/other") + " disposition 5"));
    // Nothing announces that a window was not opened, so the test allows time for a late one
    // before counting. The unchanged URL shows that the link was not followed in this browser
    // either.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client->Count("after-created popup on ui"), 0);
    EXPECT_EQ(client->Browser()->GetMainFrame()->GetURL().ToString(), server.Url("/links"));
}

TEST_F(EngineWindowTest, the_engine_shows_its_own_confirm_dialog_and_ok_answers_the_page)
{
    server.Serve("/confirm", "<p>confirm</p>");
    Open(server.Url("/confirm"), CefRect { 0, 0, 300, 200 });
    // confirm() holds up the page's script until the dialog is answered, so the answer message can
    // only be sent after the click on OK.
    client->Browser()->GetMainFrame()->ExecuteJavaScript(
        "QCefClient.invokeMethod('answer', confirm('sure?'))", "", 1);
    ASSERT_TRUE(client->WaitForLine("dialog 1 sure?"));
    Window dialog = foreign.TopLevelNamed("127.0.0.1:" + std::to_string(server.Port()) + " says", 3000);
    ASSERT_NE(dialog, 0u) << "no dialog window";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The layout is measured from its text, so the title, message and label must match the dialog
    // on the screen, or the computed button position would be off.
    JsDialogContent content;
    content.title = "127.0.0.1:" + std::to_string(server.Port()) + " says";
    content.message = "sure?";
    content.cancelLabel = "Cancel";
    // Measured where the layer measures, on the engine UI thread: Pango's
    // font caches are not to be shared between threads.
    std::promise<DialogBox> laidOut;
    // The task uses content and laidOut by reference. Waiting on the future below keeps both alive
    // until it has run, and hands the box back to the test thread.
    ASSERT_TRUE(CefPostTask(
        TID_UI, CefCreateClosureTask([&] { laidOut.set_value(JsDialogLayout(content).accept); })));
    const DialogBox ok = laidOut.get_future().get();
    foreign.Click(foreign.OnScreen(dialog, ok.x + ok.width / 2, ok.y + ok.height / 2), 1);
    EXPECT_TRUE(client->WaitForText("s:answer,b:1"));
}

TEST_F(EngineWindowTest, a_right_click_builds_the_menu_and_a_chosen_item_reaches_on_context_menu_command)
{
    // Set before the right click, since the menu is built in answer to it.
    client->menuItems = true;
    server.Serve("/menu", "<p>menu</p>");
    Open(server.Url("/menu"), CefRect { 0, 0, 300, 200 });
    const std::pair<int, int> at = foreign.OnScreen(window, 40, 30);
    foreign.Click(at, 3);
    ASSERT_TRUE(client->WaitForLine("context-menu at 40,30"));
    // Aimed at the menu's first item once the menu is on the screen: a
    // click at a guessed moment went to the page when the menu came late.
    const Window menu = foreign.TopLevelNamed("menu", 10000);
    ASSERT_NE(menu, 0u) << "no menu on the screen";
    // Zeroed, so map_state starts as IsUnmapped and the loop runs at least once. A window can be
    // found by name before it is viewable, and a click sent then would land on what lies beneath.
    XWindowAttributes shown {};
    for (int waited = 0; waited < 10000 && shown.map_state != IsViewable; waited += 20) {
        XGetWindowAttributes(foreign.display, menu, &shown);
        if (shown.map_state != IsViewable)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(shown.map_state, IsViewable) << "the menu was never shown";
    // Half an item's height below the top padding is the middle of the first row. With a padding
    // of 4 and a height of 24, for example, that is y = 16.
    foreign.Click(foreign.OnScreen(menu, 20, ContextMenuWindow::kTopPadding + ContextMenuWindow::kItemHeight / 2), 1);
    EXPECT_TRUE(client->WaitForLine("menu-command 26500"));
}

} // namespace
