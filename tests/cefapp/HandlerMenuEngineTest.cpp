// The context menu of the client handler against a real Chromium in a window
// of the test X server: a right-click shows no menu to ordinary users, and
// the "&Debug" item (internal staff only) opens the developer tools in a
// popup titled "DevTools".
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"
#include "CefViewBrowserApp/StartBrowserEngine.h"
#include "LoopbackHttpServer.h"
#include "shell/ProcessSettings.h"

#include "platform/engine/Cef.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "ForeignWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The window's side: the URLs of finished frames.
class LoadRecordingWindow : public CCefWindow {
public:
    int BrowHandler_AfterCreate() override { return 1; }
    int BrowHandler_LoadStart() override { return 1; }
    int BrowHandler_LoadEnd(CefRefPtr<CefFrame> frame) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_loaded.push_back(frame ? frame->GetURL().ToString() : std::string());
        }
        m_changed.notify_all();
        return 1;
    }
    int BrowHandler_ScriptCall(int, int, const std::u16string&, const std::vector<std::u16string>&) override
    {
        return 1;
    }
    int BrowHandler_SchemeUrl(std::string) override { return 1; }

    bool WaitForLoadWith(const std::string& part, int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& url : m_loaded)
                if (url.find(part) != std::string::npos)
                    return true;
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_loaded;
};

class HandlerMenuEngineTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(display, nullptr) << "needs the test X server"; }
    void TearDown() override
    {
        if (handler) {
            handler->CloseAllBrowsers(true);
            handler = nullptr;
            CefShutdown();
        }
        GetProcessSettings().bInternalStaff = 0;
    }
    void Start(bool bInternalStaff)
    {
        GetProcessSettings().bInternalStaff = bInternalStaff ? 1 : 0;
        StartBrowserEngine(CefMainArgs());
        handler = new QCefViewBrowserHandler(&window);
        server.Serve("/menu", "<body style='margin:0'><p>menu</p></body>");
        CefWindowInfo info;
        info.SetAsChild(static_cast<CefWindowHandle>(parent), CefRect { 0, 0, 300, 200 });
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(info, handler, server.Url("/menu"), CefBrowserSettings(), nullptr));
        ASSERT_TRUE(window.WaitForLoadWith("/menu"));
        browserWindow = handler->GetMainBrowser()->GetHost()->GetWindowHandle();
        ASSERT_NE(browserWindow, 0u);
    }
    // Screen position of x, y in the browser's window.
    std::pair<int, int> OnScreen(int x, int y) { return foreign.OnScreen(browserWindow, x, y); }
    // The viewable top-level windows of the screen.
    std::set<Window> TopLevels()
    {
        Window root;
        Window rootParent;
        Window* children = nullptr;
        unsigned count = 0;
        std::set<Window> viewable;
        XQueryTree(display, DefaultRootWindow(display), &root, &rootParent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                viewable.insert(children[i]);
        }
        if (children)
            XFree(children);
        return viewable;
    }
    // A viewable top-level window that was not there before, within timeoutMs.
    Window NewTopLevel(const std::set<Window>& before, int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            for (Window w : TopLevels())
                if (!before.count(w))
                    return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    // WM_NAME whatever its text type (the window layer writes UTF8_STRING).
    std::string NameOf(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, w, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count,
                &remaining, &data)
                == Success
            && data) {
            if (format == 8)
                text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return text;
    }

    // The "main client's" window, made by another connection.
    ForeignWindow foreign;
    Display* const display = foreign.display;
    const Window parent = foreign.parent;
    CefWindowHandle browserWindow = 0;
    LoopbackHttpServer server;
    LoadRecordingWindow window;
    CefRefPtr<QCefViewBrowserHandler> handler;
};

TEST_F(HandlerMenuEngineTest, a_right_click_shows_no_menu_to_ordinary_users)
{
    Start(false);
    const std::set<Window> before = TopLevels();
    const std::pair<int, int> at = OnScreen(40, 30);
    foreign.Click(at, 3);
    EXPECT_EQ(NewTopLevel(before, 700), 0u);
    foreign.Click({ at.first + 20, at.second + 10 }, 1);
    EXPECT_FALSE(window.WaitForLoadWith("devtools", 700));
}

TEST_F(HandlerMenuEngineTest, internal_staff_get_a_debug_item_that_opens_devtools_in_its_own_window)
{
    Start(true);
    const std::set<Window> before = TopLevels();
    const std::pair<int, int> at = OnScreen(40, 30);
    foreign.Click(at, 3);
    const Window menu = NewTopLevel(before, 5000);
    ASSERT_NE(menu, 0u) << "no menu appeared";
    // The menu opens at the cursor; its one item is right below it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::set<Window> withMenu = TopLevels();
    withMenu.insert(menu);
    foreign.Click({ at.first + 20, at.second + 10 }, 1);
    EXPECT_TRUE(window.WaitForLoadWith("/devtools/"));
    bool bTitled = false;
    for (int waited = 0; waited < 5000 && !bTitled; waited += 50) {
        for (Window w : TopLevels())
            bTitled = bTitled || (!withMenu.count(w) && NameOf(w) == "DevTools");
        if (!bTitled)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(bTitled) << "no top-level window titled DevTools";
}

} // namespace
