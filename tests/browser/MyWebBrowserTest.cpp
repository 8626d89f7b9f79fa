// The browser window between the main client's commands and a (fake) engine
// browser: pending and queued work, load end, events, navigation, closing.
#include "CefViewBrowserApp/LocalPageOrigin.h"
#include "common/TextConvert.h"
#include "platform/window/WinApi.h"
#include "tests/browser/BrowserWindowFixture.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using testing::_;
using testing::InSequence;

// Drives a browser window from both sides: commands go in as raw payload bytes, as the main client
// would send them, and a mock engine browser stands where the real one would be. A typical test
// creates a window, attaches the fake browser, reports a load end, and then checks the calls the
// mocks received or the events the window sent back. What a command does depends on how far that
// path has come, so the order of Create, Attach, LoadEnd and the commands is the subject of many
// tests. Expectations are set before the step that should meet them.
std::vector<uint8_t> UrlPayload(const std::string& url)
{
    // The zeroed struct supplies the terminator after the copied text. The copy has no bound of
    // its own, so a url used here must be shorter than the url field.
    commands::UrlInfo info {};
    std::memcpy(info.url, url.data(), url.size());
    std::vector<uint8_t> bytes(sizeof info);
    std::memcpy(bytes.data(), &info, sizeof info);
    return bytes;
}

std::vector<uint8_t> HtmlPayload(const std::string& html)
{
    std::vector<uint8_t> bytes(sizeof(commands::HtmlInfo));
    // The text starts after the first four bytes, which stay zero like the rest of the record, so
    // the text ends at the first zero behind it. It must fit in what remains of HtmlInfo.
    std::memcpy(bytes.data() + 4, html.data(), html.size());
    return bytes;
}

std::vector<uint8_t> ScriptPayload(const std::string& script)
{
    std::vector<uint8_t> bytes(sizeof(commands::ScriptInfo));
    // Same layout as HtmlPayload: four zero bytes, then the script, then zeros to the end of the
    // record.
    std::memcpy(bytes.data() + 4, script.data(), script.size());
    return bytes;
}

// The helpers wrap a text in its record and send it through Command, so a test exercises the
// command path and not the window's methods directly. objId picks the window that was given the
// same number in Create.
class MyWebBrowserTest : public BrowserWindowTest {
protected:
    void LoadUrl(uint32_t objId, const std::string& url)
    {
        const auto payload = UrlPayload(url);
        Command(commands::CMD_SRV_LOAD_URL, objId, payload.data(), payload.size());
    }
    void SetHtml(uint32_t objId, const std::string& html)
    {
        const auto payload = HtmlPayload(html);
        Command(commands::CMD_SRV_SET_HTML, objId, payload.data(), payload.size());
    }
    void RunScript(uint32_t objId, const std::string& script)
    {
        const auto payload = ScriptPayload(script);
        Command(commands::CMD_SRV_RUN_SCRIPT, objId, payload.data(), payload.size());
    }
    // Gives screen coordinates, so the rectangles of a window and its parent can be compared
    // without conversion. If the call fails, the rectangle stays all zero.
    static RECT RectOf(HWND hwnd)
    {
        RECT rect {};
        GetWindowRect(hwnd, &rect);
        return rect;
    }
};

TEST_F(MyWebBrowserTest, creation_sends_513_with_the_windows_own_handle_and_leaves_it_hidden)
{
    CMyWebBrowser* browser = Create(7, 300, 200);
    ASSERT_NE(browser, nullptr);
    const auto created = EventsOf(commands::CMD_CLIENT_CREATED);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].header.dwObjID, 7u);
    EXPECT_EQ(created[0].header.wFlags, 0);
    commands::CreatedInfo info {};
    // The size is asserted before the copy, because a shorter payload would make memcpy read past
    // its end.
    ASSERT_EQ(created[0].payload.size(), sizeof info);
    std::memcpy(&info, created[0].payload.data(), sizeof info);
    EXPECT_EQ(info.nSize, 8);
    EXPECT_EQ(info.hWnd, browser->m_hWnd);
    EXPECT_NE(info.hWnd, 0u);
    EXPECT_FALSE(IsWindowVisible(browser->m_hWnd));
    EXPECT_TRUE(CMyWebBrowserProbe::Handler(*browser));
}

// Html is sent both before and after the url, so the test shows that the url wins whichever of
// them came first.
TEST_F(MyWebBrowserTest, a_url_before_the_browser_replaces_the_first_url_and_early_html_is_not_applied)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    SetHtml(1, "<p>early</p>");
    LoadUrl(1, "http://second.test/");
    SetHtml(1, "<p>later</p>");
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    // gmock tries the newest matching expectation first. The broad ban therefore has to stand
    // above the specific one: the second url meets its own expectation, and a load of any other
    // address, such as the window's first url, falls through to Times(0) and fails.
    EXPECT_CALL(*fake.frame, LoadURL(_)).Times(0);
    EXPECT_CALL(*fake.frame, LoadURL(CefString("http://second.test/"))).Times(1);
    EXPECT_CALL(*fake.frame, LoadString(_, _)).Times(0);
    Attach(*browser, fake);
    FlushEngine();
}

TEST_F(MyWebBrowserTest, html_alone_before_the_browser_is_served_from_memory_after_it_arrives)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    SetHtml(1, "<p>hi</p>");
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    // Html that waited for the browser is not pushed in with LoadString. The frame is sent to the
    // local page address instead.
    EXPECT_CALL(*fake.frame, LoadURL(CefString(LocalPageOrigin()))).Times(1);
    Attach(*browser, fake);
    FlushEngine();
}

TEST_F(MyWebBrowserTest, html_after_the_first_load_is_loaded_into_the_main_frame_directly)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    LoadEnd(*browser, fake);
    EXPECT_CALL(*fake.frame,
        LoadString(testing::Truly([](const CefString& page) {
            // The window wraps the html in a page of its own. Only the end is matched, so the html
            // must sit directly before the closing tags while the part ahead of it may change
            // freely.
            return page.ToString().find("<p>hi</p></body></html>") != std::string::npos;
        }),
            CefString(LocalPageOrigin())))
        .Times(1);
    SetHtml(1, "<p>hi</p>");
    FlushEngine();
}

TEST_F(MyWebBrowserTest, a_url_after_the_browser_navigates_at_once)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    // No load end has been reported at this point: unlike a script, a url does not wait for one.
    EXPECT_CALL(*fake.frame, LoadURL(CefString("http://now.test/"))).Times(1);
    LoadUrl(1, "http://now.test/");
    FlushEngine();
}

// The four scripts cover the stages of a window's life: a and b arrive before there is a browser,
// c after it is attached but before the load end, and d once the page has loaded.
TEST_F(MyWebBrowserTest, scripts_before_the_first_load_run_after_it_in_arrival_order_in_the_main_frame)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    RunScript(1, "a()");
    RunScript(1, "b()");
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    RunScript(1, "c()");
    {
        // Each expectation stands for exactly one call. A wrong order fails, and so does a script
        // that runs again at the second load end.
        InSequence order;
        EXPECT_CALL(*fake.frame, ExecuteJavaScript(CefString("a()"), CefString("http://page.test/"), 1));
        EXPECT_CALL(*fake.frame, ExecuteJavaScript(CefString("b()"), CefString("http://page.test/"), 1));
        EXPECT_CALL(*fake.frame, ExecuteJavaScript(CefString("c()"), CefString("http://page.test/"), 1));
        EXPECT_CALL(*fake.frame, ExecuteJavaScript(CefString("d()"), CefString("http://page.test/"), 1));
    }
    FlushEngine();
    LoadEnd(*browser, fake);
    RunScript(1, "d()"); // the page has loaded: runs at once
    FlushEngine();
    // The queue was emptied: a second load end runs nothing again.
    LoadEnd(*browser, fake);
}

// The earlier load end does not count for the new address: LoadUrl puts the window back into the
// state where scripts are queued.
TEST_F(MyWebBrowserTest, a_script_after_a_new_LoadUrl_waits_for_that_page_instead_of_running_in_the_old_one)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    LoadEnd(*browser, fake);
    LoadUrl(1, "http://next.test/");
    // A marker in the call sequence. The script must come after it, so a script that ran in the
    // old page, before the marker was called, would break the order.
    testing::MockFunction<void()> newPageLoaded;
    {
        InSequence order;
        EXPECT_CALL(newPageLoaded, Call());
        EXPECT_CALL(*fake.frame, ExecuteJavaScript(CefString("s()"), _, 1));
    }
    RunScript(1, "s()");
    // The flush comes before the marker so that a script sent too early has its chance to arrive
    // and be caught.
    FlushEngine();
    newPageLoaded.Call();
    LoadEnd(*browser, fake);
}

TEST_F(MyWebBrowserTest, scripts_queued_while_loading_are_dropped_when_the_window_closes_first)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    EXPECT_CALL(*fake.frame, ExecuteJavaScript(_, _, _)).Times(0);
    RunScript(1, "never()");
    // The browser's window is a child of hParent, so it is destroyed along with it. No load end
    // was reported, so the script is still in the queue at that moment.
    DestroyWindow(hParent);
    FlushEngine();
}

TEST_F(MyWebBrowserTest, every_finished_frame_sends_258_with_the_title_cut_at_63_units)
{
    CMyWebBrowser* browser = Create(9, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    // All 70 characters differ and take one UTF-16 unit each, so a cut at the wrong place cannot
    // produce the expected text.
    std::u16string title;
    for (int i = 0; i < 70; ++i)
        title += static_cast<char16_t>(u'\u4e00' + i);
    CefRefPtr<QCefViewBrowserHandler> handler = CMyWebBrowserProbe::Handler(*browser);
    // The title has to be known before the load ends, because the load end events carry the title
    // the window holds by then.
    RunOnUi([&] { handler->OnTitleChange(fake.browser.get(), CefString(title)); });
    LoadEnd(*browser, fake); // main frame
    LoadEnd(*browser, fake); // a sub-frame
    const auto loads = EventsOf(commands::CMD_CLIENT_LOAD_END);
    ASSERT_EQ(loads.size(), 2u);
    for (const auto& load : loads) {
        EXPECT_EQ(load.header.dwObjID, 9u);
        commands::LoadEndInfo info {};
        ASSERT_EQ(load.payload.size(), sizeof info);
        std::memcpy(&info, load.payload.data(), sizeof info);
        // 63 units and a terminator take 128 bytes, and the two leading fields take the other 8.
        EXPECT_EQ(info.nSize, 136);
        EXPECT_EQ(info.nReserved, 0);
        // The string is built up to the first zero unit, so this also proves that the cut title is
        // terminated.
        EXPECT_EQ(std::u16string(info.szTitle), title.substr(0, 63));
    }
}

TEST_F(MyWebBrowserTest,
    the_window_stays_hidden_until_the_first_load_end_then_shows_with_the_engine_window_fitted)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    HWND hSibling = 0;
    RunOnUi([&] {
        // A second child, 7 by 7, beside the engine's own child, so that the test can tell fitting
        // one child from fitting all of them.
        hSibling = CreateWindowExW(
            0, u"browsertest", nullptr, 0x56010000, 2, 2, 7, 7, hEngineWnd, nullptr, nullptr, nullptr);
    });
    Attach(*browser, fake);
    EXPECT_FALSE(IsWindowVisible(browser->m_hWnd));
    // Placed at 0, 0 of the browser window with its size at once.
    RECT engine = RectOf(hEngineWnd), self = RectOf(browser->m_hWnd);
    EXPECT_EQ(engine.left, self.left);
    EXPECT_EQ(engine.right - engine.left, 300);
    EXPECT_EQ(engine.bottom - engine.top, 200);

    LoadEnd(*browser, fake);
    EXPECT_TRUE(IsWindowVisible(browser->m_hWnd));
    // GW_CHILD gives the child at the top of the Z order. The test asks for it and does not assume
    // which of the two children that is.
    const RECT child = RectOf(GetWindow(hEngineWnd, GW_CHILD));
    EXPECT_EQ(child.right - child.left, 300);
    EXPECT_EQ(child.bottom - child.top, 200);
    // Only the chain of first children is fitted.
    const RECT sibling = RectOf(GetWindow(hEngineWnd, GW_CHILD) == hSibling ? hEngineChild : hSibling);
    // The other child must have kept its small size. For hSibling that is 7, well below the 300 it
    // would have if it had been fitted.
    EXPECT_LT(sibling.right - sibling.left, 10);
}

TEST_F(MyWebBrowserTest, a_size_change_before_the_page_loaded_waits_for_load_end)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    const commands::ResizeInfo resize { 0, { 0, 0, 420, 260 } };
    Command(commands::CMD_SRV_RESIZE, 1, &resize, sizeof resize);
    // Let the WM_SIZE of the new size arrive and be handled.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    MSG msg;
    // Nothing signals that a fit did not happen, so this loop always runs its full 300 ms, whereas
    // the later one can leave as soon as the size is right.
    while (std::chrono::steady_clock::now() < until) {
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RECT engine = RectOf(hEngineWnd);
    EXPECT_EQ(engine.right - engine.left, 300);
    // The load end applies the size that was held back: the engine window goes from 300 wide to
    // 420 by 260.
    LoadEnd(*browser, fake);
    engine = RectOf(hEngineWnd);
    EXPECT_EQ(engine.right - engine.left, 420);
    EXPECT_EQ(engine.bottom - engine.top, 260);

    // Once loaded, WM_SIZE fits the engine window at once.
    const commands::ResizeInfo again { 0, { 0, 0, 380, 240 } };
    Command(commands::CMD_SRV_RESIZE, 1, &again, sizeof again);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The time limit only bounds a failure. If the width never becomes 380, the loop ends after
    // three seconds and the checks below report the size that was found.
    while (std::chrono::steady_clock::now() < deadline) {
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        engine = RectOf(hEngineWnd);
        if (engine.right - engine.left == 380)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(engine.right - engine.left, 380);
    EXPECT_EQ(engine.bottom - engine.top, 240);
}

TEST_F(MyWebBrowserTest, navigate_kinds_call_back_forward_reload_and_stop)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    browser->Navigate(0); // no browser yet: nothing
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    {
        // Eight kinds are sent but only five calls are expected. The remaining values, up to the
        // largest uint32_t, must be ignored.
        InSequence order;
        EXPECT_CALL(*fake.browser, GoBack());
        EXPECT_CALL(*fake.browser, GoForward());
        EXPECT_CALL(*fake.browser, Reload()); // 2
        EXPECT_CALL(*fake.browser, Reload()); // 4
        EXPECT_CALL(*fake.browser, StopLoad());
    }
    for (uint32_t kind : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 0xffffffffu })
        browser->Navigate(kind);
    FlushEngine();
    // Closing a window calls StopLoad too. Checking and clearing here keeps the call made during
    // teardown from counting as a second StopLoad against the expectation above.
    testing::Mock::VerifyAndClearExpectations(fake.browser.get());
}

TEST_F(MyWebBrowserTest, the_navigation_commands_reach_the_engine_browser)
{
    CMyWebBrowser* browser = Create(1, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    {
        InSequence order;
        EXPECT_CALL(*fake.browser, GoBack());
        EXPECT_CALL(*fake.browser, GoForward());
        EXPECT_CALL(*fake.browser, Reload());
        EXPECT_CALL(*fake.browser, StopLoad());
    }
    // These commands carry no payload; the object id alone says which browser is meant.
    for (uint16_t code : { commands::CMD_SRV_GO_BACK, commands::CMD_SRV_GO_FORWARD, commands::CMD_SRV_RELOAD,
             commands::CMD_SRV_STOP_LOAD })
        Command(code, 1);
    FlushEngine();
    // Cleared before teardown for the same reason as in the test above: closing the window would
    // add another StopLoad.
    testing::Mock::VerifyAndClearExpectations(fake.browser.get());
}

TEST_F(MyWebBrowserTest, a_scheme_url_sends_822_cut_at_2047_bytes)
{
    CMyWebBrowser* browser = Create(4, 300, 200);
    const std::string shortUrl = "zumbrane://action/open?x=1";
    // 11 bytes of scheme and 3000 of x make 3011 bytes, so the cut keeps the scheme and 2036 of
    // the x.
    const std::string longUrl = "zumbrane://" + std::string(3000, 'x');
    RunOnUi([&] {
        browser->BrowHandler_SchemeUrl(shortUrl);
        browser->BrowHandler_SchemeUrl(longUrl);
    });
    const auto urls = EventsOf(commands::CMD_CLIENT_SCHEME_URL);
    ASSERT_EQ(urls.size(), 2u);
    commands::TextInfo info {};
    ASSERT_EQ(urls[0].payload.size(), sizeof info);
    std::memcpy(&info, urls[0].payload.data(), sizeof info);
    // 2052 is the 4-byte size field and 2048 bytes of text, which leaves room for 2047 bytes and a
    // terminator.
    EXPECT_EQ(info.nSize, 2052);
    EXPECT_EQ(std::string(info.szText), shortUrl);
    std::memcpy(&info, urls[1].payload.data(), sizeof info);
    EXPECT_EQ(std::string(info.szText), longUrl.substr(0, 2047));
    EXPECT_EQ(urls[1].header.dwObjID, 4u);
}

TEST_F(MyWebBrowserTest, a_page_call_through_the_handler_sends_the_functions_event_for_this_window)
{
    CMyWebBrowser* browser = Create(5, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    // The function's name selects the event code, and its text argument becomes a number in the
    // record.
    RunOnUi([&] { browser->BrowHandler_ScriptCall(1, 2, u"js_entergame", { u"77" }); });
    const auto calls = EventsOf(commands::CMD_CLIENT_JS_ENTERGAME);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].header.dwObjID, 5u);
    EXPECT_EQ(calls[0].header.wFlags, 0);
    // Two little-endian 32-bit values: the record's size, 8, and the argument, 77.
    EXPECT_EQ(calls[0].payload, (std::vector<uint8_t> { 8, 0, 0, 0, 77, 0, 0, 0 }));
}

// No load end is reported, so the answer must bypass the queue in which scripts from the client
// wait for the page.
TEST_F(MyWebBrowserTest, getcurtime_runs_the_server_time_script_in_the_main_frame_before_any_load)
{
    CMyWebBrowser* browser = Create(5, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    EXPECT_CALL(*fake.frame,
        ExecuteJavaScript(testing::Truly([](const CefString& code) {
            // rfind with position 0 tests for a prefix. The time inside the quotes changes from
            // run to run, so it is left out of the match.
            return code.ToString().rfind("web_getservertime(\"", 0) == 0;
        }),
            CefString("http://page.test/"), 1))
        .Times(1);
    RunOnUi([&] { browser->BrowHandler_ScriptCall(1, 2, u"js_getcurtime", {}); });
    FlushEngine();
}

TEST_F(MyWebBrowserTest, the_first_browser_installs_the_mouse_hook_once_for_every_window)
{
    CMyWebBrowser* first = Create(1, 300, 200);
    CMyWebBrowser* second = Create(2, 300, 200);
    FakeBrowser fake1 = MakeEngineBrowser(*first, 1);
    Attach(*first, fake1);
    // The hook handle is shared by the whole process. Keeping the value from the first browser
    // shows whether the second one put a new hook in its place.
    const HHOOK hook = g_hMouseHook;
    EXPECT_NE(hook, nullptr);
    FakeBrowser fake2 = MakeEngineBrowser(*second, 2);
    Attach(*second, fake2);
    EXPECT_EQ(g_hMouseHook.load(), hook);
}

TEST_F(
    MyWebBrowserTest, destroying_the_parent_closes_once_parks_the_engine_window_and_deletes_the_window_once)
{
    LogCapture log;
    const HWND hPark
        = CreateWindowExW(0, u"browsertest", nullptr, 0, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr);
    const commands::WindowPair pair { 0, hPark };
    // Sent with object id 0, because the parking window is a setting for all browser windows and
    // not for one of them.
    Command(commands::CMD_SRV_SET_WINDOWS, 0, &pair, sizeof pair);
    CMyWebBrowser* browser = Create(3, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    LoadEnd(*browser, fake);
    EXPECT_CALL(*fake.browser, StopLoad()).Times(1);
    // The argument false asks the engine to close without forcing it.
    EXPECT_CALL(*fake.host, CloseBrowser(false)).Times(1);
    // This reference keeps the handler alive after its window is gone, so that a late event can be
    // sent through it below.
    CefRefPtr<QCefViewBrowserHandler> handler = CMyWebBrowserProbe::Handler(*browser);

    DestroyWindow(hParent);
    FlushEngine();
    EXPECT_EQ(CBrowserManager::GetInstance().FindBrowser(3), nullptr);
    EXPECT_EQ(log.LinesWith("cef close").size(), 1u);
    EXPECT_EQ(log.LinesWith("~CMyWebBrowser.").size(), 1u);
    // Destroying a window destroys its children as well. The engine window survives only because
    // it was moved out of the browser window before that one went.
    EXPECT_TRUE(IsWindow(hEngineWnd));
    EXPECT_FALSE(IsWindowVisible(hEngineWnd));
    EXPECT_EQ(GetAncestor(hEngineWnd, GA_PARENT), hPark);

    // The handler was detached: its later events reach no window.
    const size_t loads = EventsOf(commands::CMD_CLIENT_LOAD_END).size();
    RunOnUi([&] { handler->OnLoadEnd(fake.browser.get(), fake.frame.get(), 200); });
    EXPECT_EQ(EventsOf(commands::CMD_CLIENT_LOAD_END).size(), loads);
    testing::Mock::VerifyAndClearExpectations(fake.browser.get());
    // The engine window is a child of hPark by now and is destroyed with it.
    DestroyWindow(hPark);
}

TEST_F(MyWebBrowserTest, without_a_live_parking_window_the_engine_window_goes_to_the_desktop)
{
    // The second value is a handle that belongs to no window, so the parking window is set but not
    // usable.
    const commands::WindowPair pair { 0, 0x7ffffff0 };
    Command(commands::CMD_SRV_SET_WINDOWS, 0, &pair, sizeof pair);
    CMyWebBrowser* browser = Create(3, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    DestroyWindow(hParent);
    EXPECT_EQ(GetAncestor(hEngineWnd, GA_PARENT), GetDesktopWindow());
    // The engine window no longer hangs below hParent, so the test has to remove it. A window can
    // only be destroyed by the thread that created it, hence RunOnUi.
    RunOnUi([&] { DestroyWindow(hEngineWnd); });
    const commands::WindowPair none { 0, 0 };
    // The pair outlives this test's window, so it is set back to zeros and later tests do not
    // inherit the dead handle.
    Command(commands::CMD_SRV_SET_WINDOWS, 0, &none, sizeof none);
}

TEST_F(MyWebBrowserTest, a_window_prepared_for_deletion_leaves_its_system_window_alive_and_unlinked)
{
    LogCapture log;
    CMyWebBrowser* browser = Create(6, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    // Copied now, because the checks below need the handle after the browser object has been
    // deleted.
    const HWND hWnd = browser->m_hWnd;
    // The order matters: the id is released first so that no command can find the window, then
    // PrepareDelete closes the browser and cuts the link to the system window, and only then is
    // the object deleted.
    Command(commands::CMD_SRV_UNREGISTER, 6);
    browser->PrepareDelete();
    EXPECT_TRUE(CMyWebBrowserProbe::IsClosing(*browser));
    delete browser;
    EXPECT_TRUE(IsWindow(hWnd));
    // Its later destruction (with the parent) reaches no deleted object.
    DestroyWindow(hParent);
    EXPECT_FALSE(IsWindow(hWnd));
    // Counted after the parent is gone: a second line here would mean that the destroyed system
    // window still reached the object.
    EXPECT_EQ(log.LinesWith("~CMyWebBrowser.").size(), 1u);
    EXPECT_EQ(log.LinesWith("cef close").size(), 1u);
}

TEST_F(MyWebBrowserTest, commands_for_an_unregistered_window_do_nothing)
{
    CMyWebBrowser* browser = Create(8, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    // Removes only the id under which commands find the window. The object and its system window
    // live on, which is why browser may still be used at the end.
    Command(commands::CMD_SRV_UNREGISTER, 8);
    EXPECT_CALL(*fake.frame, LoadURL(_)).Times(0);
    EXPECT_CALL(*fake.browser, GoBack()).Times(0);
    LoadUrl(8, "http://ignored.test/");
    Command(commands::CMD_SRV_GO_BACK, 8);
    FlushEngine();
    // Still alive and showing its page until the parent goes.
    EXPECT_TRUE(IsWindow(browser->m_hWnd));
}

} // namespace

namespace {

TEST_F(MyWebBrowserTest, a_windows_life_writes_its_log_lines)
{
    LogCapture log;
    CMyWebBrowser* browser = Create(12, 300, 200);
    FakeBrowser fake = MakeEngineBrowser(*browser, 1);
    Attach(*browser, fake);
    CefRefPtr<QCefViewBrowserHandler> handler = CMyWebBrowserProbe::Handler(*browser);
    RunOnUi([&] { handler->OnLoadStart(fake.browser.get(), fake.frame.get()); });
    LoadEnd(*browser, fake);
    DestroyWindow(hParent);
    char pointer[32];
    // Printed with %p as a pointer so that the text has the same form as the handle in the log
    // line.
    std::snprintf(pointer, sizeof pointer, "%p", reinterpret_cast<void*>(static_cast<uintptr_t>(hEngineWnd)));
    // Compared character by character, so the spelling here has to follow the logged text exactly.
    const std::vector<std::string> expected { "recv WM_CREATE.(widht=300, height=200",
        "url=http://first.test/", "BrowHandler_AfterCreate.objId=12", std::string("m_BrowserHwnd=") + pointer,
        "BrowHandler_LoadStart.objId=12", "BrowHandler_LoadEnd.objId=12", "recv WM_DESTROY", "cef close",
        "~CMyWebBrowser." };
    std::vector<std::string> seen;
    for (const std::string& line : log.Lines()) {
        // Other log lines are skipped, but the listed ones are kept in the order they were
        // written. A missing, repeated or misplaced one makes the lists differ.
        if (std::find(expected.begin(), expected.end(), line) != expected.end())
            seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);
}

} // namespace
