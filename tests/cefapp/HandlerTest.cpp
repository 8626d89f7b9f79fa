// The client handler's life span, popup decisions, navigations, menus and
// the close protocol, against fake browsers on the engine's own threads.
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"
#include "EngineFakes.h"
#include "shell/ProcessSettings.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using testing::_;
using testing::InSequence;
using testing::NiceMock;
using testing::Return;
using testing::StrictMock;

namespace fs = std::filesystem;

// Each test builds one handler over a mock window and feeds it the engine's callbacks, using fake
// browsers whose hosts and frames are mocks. What the handler does with a callback is then read
// from the calls that arrive at the window, a host or a frame, and from the captured log.
// Callbacks that belong to the UI thread go through RunOnUi, whose results are read as soon as it
// returns; calls that a client makes from its own thread are made straight from the test. The
// derived PopupTest runs popup decisions on the IO thread and puts a recording script in front of
// the real URL opener. A browser counts for the handler only once OnAfterCreated has run, so tests
// about lists and closing create their browsers first.
class HandlerTest : public EngineThreadsTest {
protected:
    // The fixture's reference to the handler is dropped before the base class tears down, so a
    // handler that dies here does so while the base fixture is still up.
    void TearDown() override
    {
        handler = nullptr;
        EngineThreadsTest::TearDown();
    }
    // A test that expects something of the creation itself calls MakeBrowser, sets its
    // expectations and then calls this. CreateBrowser does both steps at once and leaves no room
    // for expectations in between.
    void Create(FakeBrowser& fake)
    {
        RunOnUi([&] { handler->OnAfterCreated(fake.browser); });
    }
    // A fake browser the handler has been told of.
    FakeBrowser CreateBrowser(int nId, bool bPopup)
    {
        FakeBrowser fake = MakeBrowser(nId, bPopup);
        Create(fake);
        return fake;
    }

    // The handler is constructed with this address. Being declared first, the window is built
    // before the handler member and destroyed after it.
    NiceMock<MockWindow> window;
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(&window);
};

TEST_F(HandlerTest, the_first_browser_becomes_the_main_browser_and_the_window_hears_of_it)
{
    FakeBrowser main = MakeBrowser(3, false);
    CefRefPtr<CefBrowser> seen;
    // GetMainBrowser is read inside the notification, not after it, so the handler must have
    // stored the main browser before it calls the window. A window that asks for the browser in
    // this callback relies on that order.
    EXPECT_CALL(window, BrowHandler_AfterCreate()).WillOnce([&] {
        seen = handler->GetMainBrowser();
        return 1;
    });
    Create(main);
    EXPECT_EQ(seen.get(), main.browser.get());
    EXPECT_EQ(handler->GetMainBrowser().get(), main.browser.get());
    EXPECT_EQ(handler->GetMainBrowserId(), 3);
}

TEST_F(HandlerTest, a_popup_after_the_main_browser_keeps_the_main_browser_and_gets_the_focus)
{
    FakeBrowser main = MakeBrowser(3, false);
    FakeBrowser devtools = MakeBrowser(4, true);
    // Two browsers are created but the window hears of one: the popup brings no second
    // notification.
    EXPECT_CALL(window, BrowHandler_AfterCreate()).Times(1);
    std::promise<void> focused;
    // The focus call may run as a UI task of its own after Create has returned, so the test waits
    // for it through a promise. If the call never comes, the wait ends after 5 seconds with a
    // failure instead of hanging.
    EXPECT_CALL(*devtools.host, SetFocus(true)).WillOnce([&] {
        EXPECT_TRUE(CefCurrentlyOn(TID_UI));
        focused.set_value();
    });
    Create(main);
    Create(devtools);
    EXPECT_EQ(focused.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(handler->GetMainBrowser().get(), main.browser.get());
    EXPECT_EQ(handler->GetMainBrowserId(), 3);
}

TEST_F(HandlerTest, closing_the_main_browser_closes_every_popup_with_force_first)
{
    FakeBrowser main = CreateBrowser(1, false);
    FakeBrowser popupA = CreateBrowser(2, true);
    FakeBrowser popupB = CreateBrowser(3, true);
    // The force flag must be true although nobody asked for a forced close here. The main host
    // gets no CloseBrowser at all, because OnBeforeClose means that browser is already going away.
    EXPECT_CALL(*popupA.host, CloseBrowser(true));
    EXPECT_CALL(*popupB.host, CloseBrowser(true));
    EXPECT_CALL(*main.host, CloseBrowser(_)).Times(0);
    RunOnUi([&] { handler->OnBeforeClose(main.browser); });
    EXPECT_FALSE(handler->GetMainBrowser());
}

TEST_F(HandlerTest, a_closed_popup_leaves_the_list_and_is_not_closed_again)
{
    FakeBrowser main = CreateBrowser(1, false);
    FakeBrowser popupA = CreateBrowser(2, true);
    FakeBrowser popupB = CreateBrowser(3, true);
    RunOnUi([&] { handler->OnBeforeClose(popupA.browser); });
    // Popup A has reported its close, so it must be gone from the list by now; only B, which is
    // still open, is asked, and the caller's false is passed on unchanged.
    EXPECT_CALL(*popupA.host, CloseBrowser(_)).Times(0);
    EXPECT_CALL(*popupB.host, CloseBrowser(false));
    handler->CloseAllPopupBrowsers(false);
    // CloseAllPopupBrowsers is called off the UI thread and may leave its work queued there. This
    // empty task queues behind that work, so the closes have happened before the mocks are
    // checked.
    RunOnUi([] {});
}

TEST_F(HandlerTest, close_all_browsers_from_another_thread_logs_twice_and_never_notifies_the_window_again)
{
    LogCapture log;
    FakeBrowser main = CreateBrowser(1, false);
    FakeBrowser popup = CreateBrowser(2, true);
    {
        // Popups have to be asked before the main browser, and both on the UI thread although the
        // request comes from the test thread.
        InSequence order;
        EXPECT_CALL(*popup.host, CloseBrowser(false)).WillOnce([] { EXPECT_TRUE(CefCurrentlyOn(TID_UI)); });
        EXPECT_CALL(*main.host, CloseBrowser(false)).WillOnce([] { EXPECT_TRUE(CefCurrentlyOn(TID_UI)); });
    }
    handler->CloseAllBrowsers(false);
    // The browsers still exist after CloseAllBrowsers and go on reporting events. The block below
    // feeds one event into each of these four routes to the window, and none may get through.
    EXPECT_CALL(window, BrowHandler_LoadStart()).Times(0);
    EXPECT_CALL(window, BrowHandler_LoadEnd(_)).Times(0);
    EXPECT_CALL(window, BrowHandler_SchemeUrl(_)).Times(0);
    EXPECT_CALL(window, BrowHandler_ScriptCall(_, _, _, _)).Times(0);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("zumbrane://open?x=1");
    RunOnUi([&] {
        handler->OnLoadStart(main.browser, main.frame);
        handler->OnLoadEnd(main.browser, main.frame, 200);
        // The custom address is still cancelled although no window hears of it any more; otherwise
        // the page would navigate away while it is closing.
        EXPECT_TRUE(handler->OnBeforeBrowse(main.browser, main.frame, request, false));
        handler->OnProcessMessageReceived(main.browser, PID_RENDERER,
            MakeMessage("QCefClient#InvokeMethodNotify",
                { 7, std::string("invokeMethod"), std::string("js_close") }));
        handler->OnBeforeClose(popup.browser);
        handler->OnBeforeClose(main.browser);
    });
    // A single call from outside the UI thread leaves this line in the log twice.
    EXPECT_EQ(log.Count("CloseAllBrowsers.force_close=0"), 2);
    EXPECT_EQ(log.Count("OnBeforeClose."), 2);
    EXPECT_EQ(log.Count("OnBeforeClose.over"), 2);
}

TEST_F(HandlerTest, no_window_call_runs_after_close_all_browsers_returned)
{
    FakeBrowser main = CreateBrowser(1, false);
    // The UI thread raises load events without pause while the test thread closes. The flag is set
    // right after CloseAllBrowsers returns and is read on entry to the mock, so a window call that
    // begins after that point counts as late. A real window may be destroyed once the call
    // returns, which is why even one late call matters.
    std::atomic<bool> bDetached { false };
    std::atomic<int> nLateCalls { 0 };
    std::atomic<int> nCalls { 0 };
    ON_CALL(window, BrowHandler_LoadStart()).WillByDefault([&] {
        if (bDetached)
            ++nLateCalls;
        ++nCalls;
        // The short sleep keeps the UI thread inside the window call for much of the time, so the
        // close is likely to meet a call in progress.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return 1;
    });
    std::atomic<bool> bStop { false };
    std::promise<void> stopped;
    // Each run posts the next one until bStop is set; the last run fulfils the promise and posts
    // nothing. The closure uses the test's local variables by reference, so the test has to wait
    // for that last run before it returns.
    std::function<void()> fire = [&] {
        handler->OnLoadStart(main.browser, main.frame);
        if (bStop)
            stopped.set_value();
        else
            CefPostTask(TID_UI, CefCreateClosureTask(fire));
    };
    CefPostTask(TID_UI, CefCreateClosureTask(fire));
    // Closing before the loop has got going would prove nothing, so twenty window calls must have
    // been made first.
    while (nCalls < 20)
        std::this_thread::yield();
    handler->CloseAllBrowsers(true);
    bDetached = true;
    // The events go on for another 20 ms after the detachment; they still enter OnLoadStart but
    // must stop there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bStop = true;
    stopped.get_future().wait();
    EXPECT_EQ(nLateCalls, 0);
}

TEST_F(HandlerTest, close_all_browsers_without_a_main_browser_closes_only_popups)
{
    FakeBrowser popup = MakeBrowser(2, true);
    FakeBrowser main = MakeBrowser(1, false);
    Create(main);
    Create(popup);
    EXPECT_CALL(*popup.host, CloseBrowser(true)).Times(1); // from the main browser's close
    RunOnUi([&] { handler->OnBeforeClose(main.browser); });
    // This ends the first phase, so the forced close from OnBeforeClose is not counted towards the
    // next expectation. The popup has not reported its own close, so it is still listed and is
    // asked a second time, now without force.
    testing::Mock::VerifyAndClearExpectations(popup.host.get());
    EXPECT_CALL(*popup.host, CloseBrowser(false));
    EXPECT_CALL(*main.host, CloseBrowser(_)).Times(0);
    handler->CloseAllBrowsers(false);
    RunOnUi([] {});
}

TEST_F(HandlerTest, when_the_last_browser_closed_the_router_is_gone)
{
    FakeBrowser main = CreateBrowser(1, false);
    FakeBrowser popup = CreateBrowser(2, true);
    // A new message is built for each use. The main browser's close alone leaves the router
    // working for the remaining popup, which is why the first query is taken and only the one
    // after the last close is not.
    auto query = [] { return MakeMessage("QCefQuery", { 3, 1, std::string("q"), false }); };
    bool bTaken = false;
    RunOnUi([&] {
        handler->OnBeforeClose(main.browser);
        bTaken = handler->OnProcessMessageReceived(popup.browser, PID_RENDERER, query());
    });
    EXPECT_TRUE(bTaken);
    RunOnUi([&] {
        handler->OnBeforeClose(popup.browser);
        bTaken = handler->OnProcessMessageReceived(popup.browser, PID_RENDERER, query());
    });
    EXPECT_FALSE(bTaken);
}

TEST_F(HandlerTest, load_events_of_every_frame_and_browser_reach_the_window)
{
    FakeBrowser main = MakeBrowser(1, false);
    FakeBrowser popup = MakeBrowser(2, true);
    CefRefPtr<NiceMock<MockFrame>> subFrame = new NiceMock<MockFrame>();
    Create(main);
    Create(popup);
    // Three starts and three ends are raised: main frame, sub-frame and popup frame. The ends
    // carry the status codes 200, 404 and 0, and each is passed on with its own frame, so a failed
    // load is reported like a good one.
    EXPECT_CALL(window, BrowHandler_LoadStart()).Times(3);
    EXPECT_CALL(window, BrowHandler_LoadEnd(CefRefPtr<CefFrame>(main.frame)));
    EXPECT_CALL(window, BrowHandler_LoadEnd(CefRefPtr<CefFrame>(subFrame)));
    EXPECT_CALL(window, BrowHandler_LoadEnd(CefRefPtr<CefFrame>(popup.frame)));
    RunOnUi([&] {
        handler->OnLoadStart(main.browser, main.frame);
        handler->OnLoadStart(main.browser, subFrame);
        handler->OnLoadStart(popup.browser, popup.frame);
        handler->OnLoadEnd(main.browser, main.frame, 200);
        handler->OnLoadEnd(main.browser, subFrame, 404);
        handler->OnLoadEnd(popup.browser, popup.frame, 0);
    });
}

TEST_F(HandlerTest, only_the_main_browser_title_is_kept)
{
    FakeBrowser main = MakeBrowser(1, false);
    FakeBrowser popup = MakeBrowser(2, true);
    EXPECT_EQ(handler->GetPageTitle(), "");
    Create(main);
    Create(popup);
    RunOnUi([&] {
        // The title has non-ASCII bytes and must come back byte for byte after the trip through
        // the engine's string type.
        handler->OnTitleChange(main.browser, std::string("Lobby \xE5\xA4\xA7\xE5\x8E\x85"));
        handler->OnTitleChange(popup.browser, std::string("DevTools"));
    });
    EXPECT_EQ(handler->GetPageTitle(), "Lobby \xE5\xA4\xA7\xE5\x8E\x85");
}

TEST_F(HandlerTest, custom_scheme_navigations_go_to_the_main_client_and_the_page_stays)
{
    FakeBrowser main = CreateBrowser(1, false);
    struct Case {
        std::string url;
        bool bCustom;
    };
    const Case cases[] = {
        { "zumbrane://open?x=1", true },
        { "http://zumbrane//report?id=5", true },
        { "zumbrane:open", false },
        { "http://zumbrane/x", false },
        { "http://zumbrane.example//x", false },
        { "ZUMBRANE://open", false },
        { "https://example.test/", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_CALL(window, BrowHandler_SchemeUrl(c.url)).Times(c.bCustom ? 1 : 0);
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->SetURL(c.url);
        bool bCancelled = false;
        RunOnUi([&] { bCancelled = handler->OnBeforeBrowse(main.browser, main.frame, request, false); });
        // Returning true from OnBeforeBrowse cancels the navigation, so the result has to match
        // whether the window was told.
        EXPECT_EQ(bCancelled, c.bCustom);
        // Checking here reports a wrong count under the trace of its own address and gives the
        // next case a clean mock.
        testing::Mock::VerifyAndClearExpectations(&window);
    }
}

TEST_F(HandlerTest, a_renderer_crash_reloads_the_main_frame_url_every_time)
{
    FakeBrowser main = CreateBrowser(1, false);
    ON_CALL(*main.frame, GetURL()).WillByDefault(Return(CefString("http://local.zumbra.example/")));
    // Three endings with three different statuses give three reloads, so neither the kind of
    // ending nor an earlier reload holds one back.
    EXPECT_CALL(*main.frame, LoadURL(CefString("http://local.zumbra.example/"))).Times(3);
    RunOnUi([&] {
        handler->OnRenderProcessTerminated(main.browser, TS_PROCESS_CRASHED);
        handler->OnRenderProcessTerminated(main.browser, TS_PROCESS_WAS_KILLED);
        handler->OnRenderProcessTerminated(main.browser, TS_ABNORMAL_TERMINATION);
    });
}

TEST_F(HandlerTest, the_context_menu_is_empty_unless_for_internal_staff)
{
    FakeBrowser main = MakeBrowser(1, false);
    for (uint8_t bStaff : { 0, 1 }) {
        GetProcessSettings().bInternalStaff = bStaff;
        CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
        // The model starts with an item and a separator, as the engine would fill it. Both must be
        // gone in either case, since staff get exactly one item and others none.
        model->AddItem(100, "Back");
        model->AddSeparator();
        RunOnUi([&] { handler->OnBeforeContextMenu(main.browser, main.frame, nullptr, model); });
        if (bStaff) {
            ASSERT_EQ(model->GetCount(), 1u);
            // The debug command test below sends this same id to OnContextMenuCommand; the two
            // must agree or the item would do nothing.
            EXPECT_EQ(model->GetCommandIdAt(0), 26500);
            EXPECT_EQ(model->GetLabelAt(0).ToString(), "&Debug");
        } else {
            EXPECT_EQ(model->GetCount(), 0u);
        }
    }
    // The setting outlives the fixture, so it is put back for the tests that follow.
    GetProcessSettings().bInternalStaff = 0;
}

TEST_F(HandlerTest, the_debug_command_opens_developer_tools_in_a_popup_titled_devtools)
{
    FakeBrowser main = CreateBrowser(1, false);
    // No parent and no child style make a top-level window. The handler passes itself as the
    // client, so the tools' browser reports to the same handler and is listed as a popup.
    EXPECT_CALL(*main.host, ShowDevTools(_, _, _, _))
        .WillOnce([&](const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefBrowserSettings&,
                      const CefPoint& at) {
            EXPECT_EQ(info.window_name.ToString(), "DevTools");
            EXPECT_EQ(info.parent_window, 0u);
            EXPECT_EQ(info.style & CefWindowInfo::WS_CHILD, 0u);
            EXPECT_EQ(client.get(), static_cast<CefClient*>(handler.get()));
            EXPECT_EQ(at.x, 0);
            EXPECT_EQ(at.y, 0);
        });
    // Both results start with the opposite of what is expected, so a call that never ran would
    // show. The unknown id 26501 must return false and must not open the tools a second time.
    bool bDebug = false;
    bool bOther = true;
    RunOnUi([&] {
        bDebug = handler->OnContextMenuCommand(main.browser, main.frame, nullptr, 26500, 0);
        bOther = handler->OnContextMenuCommand(main.browser, main.frame, nullptr, 26501, 0);
    });
    EXPECT_TRUE(bDebug);
    EXPECT_FALSE(bOther);
}

class MockRequestCallback : public CefRequestCallback {
public:
    MOCK_METHOD(void, Continue, (bool allow), (override));
    MOCK_METHOD(void, Cancel, (), (override));
    IMPLEMENT_REFCOUNTING(MockRequestCallback);
};

TEST_F(HandlerTest, tab_openings_drags_and_quota_requests_are_refused_and_dialogs_and_keys_left_to_the_engine)
{
    FakeBrowser main = MakeBrowser(1, false);
    // The strict mock fails the test if Continue or Cancel is called, so the quota request is
    // settled by the return value alone.
    CefRefPtr<StrictMock<MockRequestCallback>> callback = new StrictMock<MockRequestCallback>();
    EXPECT_TRUE(handler->OnOpenURLFromTab(
        main.browser, main.frame, "https://example.test/", WOD_NEW_BACKGROUND_TAB, true));
    EXPECT_TRUE(handler->OnDragEnter(main.browser, nullptr, DRAG_OPERATION_EVERY));
    EXPECT_TRUE(handler->OnQuotaRequest(main.browser, "http://local.zumbra.example/", 1 << 20, callback));
    bool bSuppress = false;
    // False with bSuppress left unset tells the engine to show its own dialog; a true bSuppress
    // would swallow the message.
    EXPECT_FALSE(
        handler->OnJSDialog(main.browser, "http://x/", JSDIALOGTYPE_ALERT, "hi", "", nullptr, bSuppress));
    EXPECT_FALSE(bSuppress);
    EXPECT_FALSE(handler->OnKeyEvent(main.browser, CefKeyEvent(), nullptr));
    bool bAllow = false;
    handler->OnProtocolExecution(main.browser, "mailto:a@b", bAllow);
    EXPECT_FALSE(bAllow);
}

TEST_F(HandlerTest, the_client_hands_out_itself_for_its_eight_handlers_and_nothing_else)
{
    CefClient* self = handler.get();
    // The handler has several engine base classes, so a pointer to its life span part may differ
    // in address from its client part. Casting down to the full class and up again gives two
    // comparable pointers.
    EXPECT_EQ(
        static_cast<CefClient*>(static_cast<QCefViewBrowserHandler*>(handler->GetLifeSpanHandler().get())),
        self);
    EXPECT_TRUE(handler->GetContextMenuHandler());
    EXPECT_TRUE(handler->GetDisplayHandler());
    EXPECT_TRUE(handler->GetDragHandler());
    EXPECT_TRUE(handler->GetJSDialogHandler());
    EXPECT_TRUE(handler->GetKeyboardHandler());
    EXPECT_TRUE(handler->GetLoadHandler());
    EXPECT_TRUE(handler->GetRequestHandler());
    // A null handler leaves that area to the engine's default behaviour.
    EXPECT_FALSE(handler->GetDialogHandler());
    EXPECT_FALSE(handler->GetDownloadHandler());
    EXPECT_FALSE(handler->GetFindHandler());
    EXPECT_FALSE(handler->GetFocusHandler());
    EXPECT_FALSE(handler->GetGeolocationHandler());
    EXPECT_FALSE(handler->GetRenderHandler());
}

// A stand-in for xdg-open first on PATH that records its arguments.
class PopupTest : public HandlerTest {
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        m_dir = fs::temp_directory_path() / ("cefapp-popup-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_record = m_dir / "opened.txt";
        std::ofstream script(m_dir / "xdg-open");
        // Each start appends a line with the number of arguments and the first of them. An address
        // split in two would give "2|..." instead of "1|...".
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << m_record.string() << "'\n";
        // The script has to be closed before it is run: its text must be on disk, and Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        fs::permissions(m_dir / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        setenv("PATH", (m_dir.string() + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_dir);
        HandlerTest::TearDown();
    }
    // The recorded openings once count of them arrived (or after 5 s).
    std::vector<std::string> Opened(size_t count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 500; ++i) {
            // The file is read from the start on every round, so lines of the round before must
            // go. A file that does not exist yet simply gives no lines.
            lines.clear();
            std::ifstream in(m_record);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            // More lines than asked for are returned too, so an opening too many shows up in the
            // caller's comparison. With a count of 0 one read is enough.
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }
    bool Popup(FakeBrowser& fake, const std::string& url, int disposition)
    {
        CefWindowInfo info;
        CefRefPtr<CefClient> client;
        CefBrowserSettings settings;
        bool bNoScript = false;
        bool bResult = false;
        std::promise<void> done;
        // The task writes to local variables of this method by reference, so the method must not
        // return before the promise is set.
        CefPostTask(TID_IO, CefCreateClosureTask([&] {
            bResult = handler->OnBeforePopup(fake.browser, fake.frame, url, "",
                static_cast<cef_window_open_disposition_t>(disposition), true, CefPopupFeatures(), info,
                client, settings, &bNoScript);
            done.set_value();
        }));
        done.get_future().wait();
        return bResult;
    }

    fs::path m_dir;
    fs::path m_record;
    std::string m_oldPath;
};

TEST_F(PopupTest, dispositions_outside_four_to_seven_load_in_the_requesting_frame)
{
    FakeBrowser main = MakeBrowser(1, false);
    // These are the values on both sides of the range 4 to 7. The popup is cancelled by the true
    // result and the address goes to the frame that asked for it.
    for (int disposition : { 0, 1, 2, 3, 8, 9, 10 }) {
        SCOPED_TRACE(disposition);
        EXPECT_CALL(*main.frame, LoadURL(CefString("https://example.test/next")));
        EXPECT_CALL(window, BrowHandler_SchemeUrl(_)).Times(0);
        EXPECT_TRUE(Popup(main, "https://example.test/next", disposition));
        testing::Mock::VerifyAndClearExpectations(main.frame.get());
    }
    EXPECT_TRUE(Opened(0).empty());
}

TEST_F(PopupTest, new_tabs_popups_and_windows_go_by_the_kind_of_url)
{
    FakeBrowser main = MakeBrowser(1, false);
    EXPECT_CALL(*main.frame, LoadURL(_)).Times(0);
    // One custom address for each of the four dispositions makes four calls. The ftp, file and
    // javascript addresses are cancelled like the rest but reach neither the frame, the window nor
    // the opener.
    EXPECT_CALL(window, BrowHandler_SchemeUrl(std::string("zumbrane://open?x=1"))).Times(4);
    EXPECT_CALL(window, BrowHandler_SchemeUrl(std::string("http://zumbrane//pay"))).Times(1);
    for (int disposition : { 4, 5, 6, 7 }) {
        EXPECT_TRUE(Popup(main, "zumbrane://open?x=1", disposition));
        EXPECT_TRUE(Popup(main, "ftp://example.test/file", disposition));
        EXPECT_TRUE(Popup(main, "file:///etc/passwd", disposition));
        EXPECT_TRUE(Popup(main, "javascript:alert(1)", disposition));
    }
    EXPECT_TRUE(Popup(main, "http://zumbrane//pay", 6));
    EXPECT_TRUE(Popup(main, "https://example.test/a", 4));
    EXPECT_TRUE(Popup(main, "http://example.test/b", 7));
    // Two openings stay below the limit of three a second. They are separate processes, so their
    // lines may arrive in either order.
    const std::vector<std::string> opened = Opened(2);
    EXPECT_THAT(opened, testing::UnorderedElementsAre("1|https://example.test/a", "1|http://example.test/b"));
}

// Pop-ups in a loop once started as many xdg-open as the page asked for.
TEST_F(PopupTest, a_browser_hands_at_most_three_addresses_a_second_to_the_desktop_browser)
{
    LogCapture log;
    FakeBrowser main = MakeBrowser(1, false);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Popup(main, "https://example.test/" + std::to_string(i), 4));
    EXPECT_THAT(Opened(3),
        testing::UnorderedElementsAre("1|https://example.test/0", "1|https://example.test/1", "1|https://example.test/2"));
    // Ten requests less the three allowed leave seven log lines. A refused opening still returns
    // true, so no popup window appears in its place.
    EXPECT_EQ(log.LinesWith("xdg-open refused, more than 3 openings a second: url=https://example.test/").size(), 7u);
}

bool HasZombieChild()
{
    const std::string strParent = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    bool bZombie = false;
    while (dirent* entry = readdir(proc)) {
        // Entries of /proc that are no processes, and processes that end during the scan, give no
        // matching lines; both strings then stay empty and the entry is passed over.
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        std::string line, state, ppid;
        while (std::getline(status, line)) {
            if (line.starts_with("State:"))
                state = line;
            else if (line.starts_with("PPid:"))
                ppid = line.substr(5);
        }
        // The line "PPid:" tab "123" has lost its first five characters and now loses the tab,
        // leaving "123" to compare with the own process id.
        ppid.erase(0, ppid.find_first_not_of(" \t"));
        if (ppid == strParent && state.find('Z') != std::string::npos)
            bZombie = true;
    }
    closedir(proc);
    return bZombie;
}

TEST_F(PopupTest, the_address_reaches_the_opener_as_one_argument_and_the_opener_is_reaped)
{
    FakeBrowser main = MakeBrowser(1, false);
    // The address holds a command substitution, a semicolon, quotes, a space and a pipe. Had a
    // shell seen it, it would be split or run; the record must show one argument with every
    // character in place.
    const std::string url = "https://example.test/a?b=1&c=$(touch${IFS}/tmp/pwned);d='x' \"y\"|z";
    EXPECT_TRUE(Popup(main, url, 4));
    EXPECT_THAT(Opened(1), testing::ElementsAre("1|" + url));
    bool bZombie = true;
    // The opener writes its record before it exits, so it may still be waiting to be reaped at
    // this point. It gets about two seconds.
    for (int i = 0; i < 200 && bZombie; ++i) {
        bZombie = HasZombieChild();
        if (bZombie)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(bZombie);
}

} // namespace
