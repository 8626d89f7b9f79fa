// The browser window with the real engine: the program with Chromium, run
// by this test as its main client, in windows of another X client.
#include <gtest/gtest.h>

// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "tests/browser/WebProcessSession.h"
#include "tests/window/ForeignClient.h"

#include <X11/extensions/XTest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace commands;
using namespace std::chrono_literals;

namespace {

// A page of one colour that calls the host once it has loaded.
std::string Page(const std::string& script, const std::string& extraBody = "")
{
    // The red of the body, rgb(200,30,40), is the 0xc81e28 that the pixel checks wait for, and the
    // title is what WaitForTitledLoadEnd compares, so neither can change alone. The script comes
    // after extraBody and therefore finds that markup already in the document.
    return "<html><head><title>Engine page</title></head>"
           "<body style=\"margin:0;background:rgb(200,30,40)\">"
        + extraBody + "<script>" + script + "</script></body></html>";
}

class BrowserEngineTest : public testing::Test {
protected:
    // The parent fills the top-level from its corner, so a point in the page has the same offset
    // from both windows. XSync makes the X server finish creating them before their ids go to the
    // web process, which talks to the server over another connection.
    void SetUp() override
    {
        display = foreign.display();
        topLevel = foreign.CreateTopLevel(100, 80, 400, 300);
        parent = foreign.CreateChild(topLevel, 0, 0, 400, 300);
        XSync(display, False);
    }

    // Creates browser window objId in the foreign parent; returns its handle.
    uint32_t Create(uint32_t objId, const std::string& url, int width = 400, int height = 300,
        uint32_t hDragWnd = 0, int32_t captionHeight = 0)
    {
        // Zeroed first, so the copy of at most sizeof info.url - 1 characters always leaves a
        // terminating zero.
        WebCreateInfo info {};
        info.hParent = parent;
        info.hDragWnd = hDragWnd;
        info.rcBrowser = { 0, 0, width, height };
        info.captionHeight = captionHeight;
        std::strncpy(info.url, url.c_str(), sizeof info.url - 1);
        web.Send(CMD_SRV_CREATE, objId, &info, sizeof info);
        const auto created = web.WaitForCode(CMD_CLIENT_CREATED);
        // A missing answer and one of the wrong size both give 0, which is why tests assert that
        // the handle is not 0 before using it.
        if (!created || created->payload.size() != sizeof(CreatedInfo))
            return 0;
        CreatedInfo answer {};
        std::memcpy(&answer, created->payload.data(), sizeof answer);
        return answer.hWnd;
    }
    // Takes a load end of this window whatever its title, so use it only where it does not matter
    // which document finished.
    std::optional<WebEvent> WaitForLoadEnd(uint32_t objId)
    {
        return web.WaitFor([objId](const WebEvent& e) {
            return e.header.wCmd == CMD_CLIENT_LOAD_END && e.header.dwObjID == objId;
        });
    }
    // Stricter than WaitForLoadEnd: the title must match as well, which ties the event to the
    // test's own page. The payload size is checked before the copy, so an event of another shape
    // is passed over and not misread.
    std::optional<WebEvent> WaitForTitledLoadEnd(uint32_t objId, const std::u16string& title)
    {
        return web.WaitFor([&](const WebEvent& e) {
            if (e.header.wCmd != CMD_CLIENT_LOAD_END || e.header.dwObjID != objId
                || e.payload.size() != sizeof(LoadEndInfo))
                return false;
            LoadEndInfo info {};
            std::memcpy(&info, e.payload.data(), sizeof info);
            return std::u16string(info.szTitle) == title;
        });
    }
    // The text of a log event is read from offset 4 of its payload. The result still carries the
    // prefix, so a caller that wants the value skips it, as with the 5 characters of "time=".
    std::optional<std::string> WaitForLog(const std::string& prefix)
    {
        const auto event = web.WaitFor([&](const WebEvent& e) {
            return e.header.wCmd == CMD_CLIENT_LOG
                && std::strncmp(
                       reinterpret_cast<const char*>(e.payload.data()) + 4, prefix.c_str(), prefix.size())
                == 0;
        });
        if (!event)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(event->payload.data()) + 4);
    }
    int MapState(uint32_t window)
    {
        XWindowAttributes attributes {};
        // Xlib's map states run from 0 to 2, so -1 matches none of them and WaitForMapState keeps
        // polling until its deadline.
        if (!XGetWindowAttributes(display, window, &attributes))
            return -1;
        return attributes.map_state;
    }
    bool WaitForMapState(uint32_t window, int state)
    {
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (MapState(window) != state) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    XWindowAttributes Attributes(uint32_t window)
    {
        // Zeroed so that a failed query gives a width and height of 0, which no size check here
        // expects.
        XWindowAttributes attributes {};
        XGetWindowAttributes(display, window, &attributes);
        return attributes;
    }
    uint32_t FirstChild(uint32_t window)
    {
        Window root = 0, parentOut = 0, *children = nullptr;
        unsigned int count = 0;
        uint32_t first = 0;
        // XQueryTree lists children from bottom to top, so the last entry is the topmost one. The
        // list belongs to the caller and is freed even when it is not used.
        if (XQueryTree(display, window, &root, &parentOut, &children, &count) && count > 0)
            first = static_cast<uint32_t>(children[count - 1]);
        if (children)
            XFree(children);
        return first;
    }
    // The colour at x, y of a window, as 0xRRGGBB, as the screen shows it.
    unsigned long Pixel(uint32_t window, int x, int y)
    {
        // Reads a single pixel. Asking the parent also takes in the child windows visible over it,
        // which lets a test see the page through the parent's handle. The mask drops whatever lies
        // above the 24 colour bits, and an image that can't be had reads as 0, black.
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }
    // Frames reach the window as JPEG images: colours come close, not exact.
    static bool Near(unsigned long a, unsigned long b)
    {
        // Compares blue, green and red apart, each with a tolerance of 12. Against a red of 200,
        // 188 still passes (difference 12) and 187 does not.
        for (int shift : { 0, 8, 16 }) {
            const int da = static_cast<int>((a >> shift) & 0xff), db = static_cast<int>((b >> shift) & 0xff);
            if (std::abs(da - db) > 12)
                return false;
        }
        return true;
    }
    bool WaitForPixel(uint32_t window, int x, int y, unsigned long colour)
    {
        // The picture may reach the window some time after the load end, so the colour is polled
        // every 50 ms for up to 10 s.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            if (Near(Pixel(window, x, y), colour))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    struct POINT_ {
        int x;
        int y;
    };
    POINT_ Origin(uint32_t window)
    {
        // Maps the window's own corner to root coordinates. The result stays a screen position
        // even if a window manager has put the window inside a frame, where its plain x and y
        // would be relative to that frame.
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return { x, y };
    }

    // Members are destroyed in reverse order, so the web session goes before the X client whose
    // windows it draws in. Keep web declared last.
    ForeignClient foreign;
    Display* display = nullptr;
    uint32_t topLevel = 0;
    uint32_t parent = 0;
    WebProcessSession web;
};

TEST_F(BrowserEngineTest, a_window_stays_hidden_until_its_page_loads_then_shows_it_in_the_parent)
{
    HeldPageServer server(Page(""));
    ASSERT_TRUE(web.Start());
    // 300 by 200 is smaller than the 400 by 300 parent, so the size check further down can tell
    // the requested rectangle from the parent's own size.
    const uint32_t hWnd = Create(1, server.Url(), 300, 200);
    ASSERT_NE(hWnd, 0u);
    // Time for a window shown too early to appear; without the pause the two checks below could
    // pass merely by being quick.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(MapState(hWnd), IsUnmapped);
    EXPECT_EQ(Pixel(parent, 20, 20), 0u);

    server.Release();
    const auto loaded = WaitForTitledLoadEnd(1, u"Engine page");
    ASSERT_TRUE(loaded);
    // Shown before the event left; the X server may take this connection's
    // question before the web process's request.
    EXPECT_TRUE(WaitForMapState(hWnd, IsViewable));
    ASSERT_NE(FirstChild(hWnd), 0u);
    EXPECT_EQ(Attributes(FirstChild(hWnd)).width, 300);
    EXPECT_EQ(Attributes(FirstChild(hWnd)).height, 200);
    // A screenshot of the parent shows the page.
    EXPECT_TRUE(WaitForPixel(parent, 20, 20, 0xc81e28));
    EXPECT_TRUE(web.Finish());
}

// The engine once reported a load end for the blank document a new browser
// starts with; the window then counted its page as loaded before it was,
// and a size change went through at once.
TEST_F(BrowserEngineTest, a_size_change_before_the_page_loaded_applies_at_load_end)
{
    HeldPageServer server(Page(""));
    ASSERT_TRUE(web.Start());
    const uint32_t hWnd = Create(1, server.Url(), 300, 200);
    ASSERT_NE(hWnd, 0u);
    std::this_thread::sleep_for(500ms);
    const ResizeInfo resize { 0, { 0, 0, 360, 240 } };
    web.Send(CMD_SRV_RESIZE, 1, &resize, sizeof resize);
    std::this_thread::sleep_for(300ms);
    ASSERT_NE(FirstChild(hWnd), 0u);
    // Still the width from creation: the resize has been received but must wait while the server
    // holds the page back.
    EXPECT_EQ(Attributes(FirstChild(hWnd)).width, 300);
    server.Release();
    ASSERT_TRUE(WaitForTitledLoadEnd(1, u"Engine page"));
    // No second resize is sent, so 360 by 240 can only come from the one that was waiting.
    EXPECT_EQ(Attributes(FirstChild(hWnd)).width, 360);
    EXPECT_EQ(Attributes(FirstChild(hWnd)).height, 240);
}

TEST_F(BrowserEngineTest, each_sub_frame_of_a_page_adds_one_258)
{
    ASSERT_TRUE(web.Start());
    // The frames come once the page itself has loaded, so their load ends
    // follow the page's.
    const std::string addFrames = "setTimeout(function () {"
                                  "  for (const text of ['one', 'two']) {"
                                  "    const frame = document.createElement('iframe');"
                                  "    frame.srcdoc = '<p>' + text + '</p>';"
                                  "    document.body.appendChild(frame);"
                                  "  }"
                                  "}, 500);";
    // Window 2 loads the same page without frames. Its count of 0 shows that the two extra load
    // ends of window 3 come from the frames.
    ASSERT_NE(Create(2, DataUrl(Page(""))), 0u);
    ASSERT_NE(Create(3, DataUrl(Page(addFrames))), 0u);
    ASSERT_TRUE(WaitForTitledLoadEnd(2, u"Engine page"));
    ASSERT_TRUE(WaitForTitledLoadEnd(3, u"Engine page"));
    // Covers the page's 500 ms timer and the loading of both frames, and leaves time for a surplus
    // event to show up.
    std::this_thread::sleep_for(2s);
    // Load ends after each window's first one with the page's title.
    auto laterLoadEnds = [this](uint32_t objId) {
        // Events up to and including the first titled load end only set the flag; each one after
        // it counts. A sequence of untitled, titled, frame, frame gives 2.
        bool bPageLoaded = false;
        size_t count = 0;
        for (const WebEvent& event : web.Events()) {
            if (event.header.wCmd != CMD_CLIENT_LOAD_END || event.header.dwObjID != objId)
                continue;
            LoadEndInfo info {};
            // Copies no more than the payload holds and no more than the struct takes; whatever is
            // left of info stays zero.
            std::memcpy(&info, event.payload.data(), std::min(event.payload.size(), sizeof info));
            if (bPageLoaded)
                ++count;
            else
                bPageLoaded = std::u16string(info.szTitle) == u"Engine page";
        }
        return count;
    };
    EXPECT_EQ(laterLoadEnds(2), 0u);
    EXPECT_EQ(laterLoadEnds(3), 2u);
}

TEST_F(BrowserEngineTest, getcurtime_answers_the_page_with_the_server_time_of_the_command_line_plus_the_uptime)
{
    // Taken before the process starts, so the time measured from here is at least as long as the
    // process has been up.
    const auto startedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(web.Start(1000));
    // The page defines web_getservertime before it asks for the time, because the answer comes as
    // a call to that function. The function passes the value on through the log, where the test
    // can read it.
    const std::string script
        = "function web_getservertime(t) { QCefClient.invokeMethod('log', 'time=' + t); }"
          "QCefClient.invokeMethod('js_getcurtime');";
    ASSERT_NE(Create(3, DataUrl(Page(script))), 0u);
    const auto text = WaitForLog("time=");
    ASSERT_TRUE(text);
    const int seconds = std::atoi(text->c_str() + 5);
    EXPECT_GE(seconds, 1000);
    const auto upSeconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startedAt).count();
    // The cast cuts off fractions, so one second is added. With 2.9 s gone upSeconds is 2 and the
    // limit is 1003.
    EXPECT_LE(seconds, 1000 + upSeconds + 1);
}

TEST_F(BrowserEngineTest, js_close_asks_the_main_clients_top_level_to_close)
{
    ASSERT_TRUE(web.Start());
    ASSERT_NE(Create(4, DataUrl(Page("QCefClient.invokeMethod('js_close');"))), 0u);
    // The browser sits in parent, a child window, yet the close request must arrive at the
    // top-level above it.
    EXPECT_TRUE(foreign.WaitForDeleteRequest(topLevel, 15s));
}

TEST_F(BrowserEngineTest, onclipboard_puts_its_first_argument_on_the_clipboard)
{
    ASSERT_TRUE(web.Start());
    // The doubled backslash leaves the escape for JavaScript to resolve into one character; the
    // bytes e4 b8 ad expected at the end are that character in UTF-8. The log call comes second,
    // so its event shows that the script got past the clipboard call.
    const std::string script = "QCefClient.invokeMethod('onclipboard', 'copied \\u4e2d text', 'second');"
                               "QCefClient.invokeMethod('log', 'copied');";
    ASSERT_NE(Create(5, DataUrl(Page(script))), 0u);
    ASSERT_TRUE(WaitForLog("copied"));
    std::string text;
    const auto end = std::chrono::steady_clock::now() + 5s;
    // The log event does not prove that the clipboard can already be read, so xclip is run again
    // until it prints something or 5 s have passed. Each round closes its own pipe through pclose.
    while (std::chrono::steady_clock::now() < end) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            popen("xclip -o -selection clipboard 2>/dev/null", "r"), pclose);
        text.clear();
        char buffer[256];
        while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
            text += buffer;
        if (!text.empty())
            break;
        std::this_thread::sleep_for(100ms);
    }
    // An exact comparison, so any trace of the second argument would fail it.
    EXPECT_EQ(text, "copied \xe4\xb8\xad text");
}

TEST_F(BrowserEngineTest, a_caption_drag_moves_the_drag_window_by_the_mouse_travel)
{
    ASSERT_TRUE(web.Start());
    ASSERT_NE(Create(6, DataUrl(Page("")), 400, 300, topLevel, 40), 0u);
    ASSERT_TRUE(WaitForTitledLoadEnd(6, u"Engine page"));
    // The page must be on screen before any input is sent, since the fake mouse events go to
    // whatever window lies under the pointer.
    ASSERT_TRUE(WaitForPixel(parent, 20, 20, 0xc81e28));
    const POINT_ start = Origin(topLevel);
    auto press = [&](int x, int y) {
        // XTest input passes through the X server like that of a real mouse; -1 means the screen
        // the pointer is on. The sync and the pause give the web process time to take the press
        // before a move follows.
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        std::this_thread::sleep_for(150ms);
    };
    auto moveAndRelease = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        // The button stays down while the move is handled. Released at once, it could already read
        // as up, and a move without the left button ends the drag.
        std::this_thread::sleep_for(300ms);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        std::this_thread::sleep_for(200ms);
    };
    // Inside the band: the drag window follows.
    press(start.x + 200, start.y + 10);
    moveAndRelease(start.x + 215, start.y + 3);
    const POINT_ moved = Origin(topLevel);
    // The travel is 215 - 200 = 15 to the right and 3 - 10 = -7, that is 7 up.
    EXPECT_EQ(moved.x - start.x, 15);
    EXPECT_EQ(moved.y - start.y, -7);
    // At the band's edge: nothing moves.
    press(moved.x + 200, moved.y + 40);
    moveAndRelease(moved.x + 215, moved.y + 33);
    EXPECT_EQ(Origin(topLevel).x, moved.x);
    EXPECT_EQ(Origin(topLevel).y, moved.y);
    // Lost focus ends a drag: the move after it does not move the window.
    press(moved.x + 200, moved.y + 10);
    // The button is still held here, so only this command can end the drag. The pause lets it be
    // handled before the pointer moves by 30 and 10.
    web.Send(CMD_SRV_LOST_FOCUS, 6);
    std::this_thread::sleep_for(300ms);
    moveAndRelease(moved.x + 230, moved.y + 20);
    EXPECT_EQ(Origin(topLevel).x, moved.x);
    EXPECT_EQ(Origin(topLevel).y, moved.y);
}

TEST_F(BrowserEngineTest, destroying_the_parent_from_the_other_process_deletes_the_window_object_once)
{
    ASSERT_TRUE(web.Start());
    ASSERT_NE(Create(7, DataUrl(Page(""))), 0u);
    ASSERT_TRUE(WaitForLoadEnd(7));
    // Destroying an X window takes its children along, so the browser window goes without any
    // command to the web process.
    foreign.Destroy(parent);
    XSync(display, False);
    std::this_thread::sleep_for(1s);
    // Commands for the window that went do nothing.
    web.Send(CMD_SRV_GO_BACK, 7);
    // The log is counted only after the process has finished, so a second destroy or delete during
    // shutdown would be seen too.
    ASSERT_TRUE(web.Finish());
    EXPECT_EQ(web.LogLinesWith("recv WM_DESTROY").size(), 1u);
    EXPECT_EQ(web.LogLinesWith("cef close").size(), 1u);
    EXPECT_EQ(web.LogLinesWith("~CMyWebBrowser.").size(), 1u);
}

} // namespace
