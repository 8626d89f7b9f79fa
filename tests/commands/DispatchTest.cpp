/*
 * Feeds command records to the one browser manager and checks which window operations, outgoing
 * events and log lines result. The fixture installs a recording endpoint and a factory for
 * recording browsers, then creates a parent window and enables events. A record passes through
 * Dispatch to the browser with its object id, whose overrides note the call in static lists. The
 * manager and those lists outlive a test, so SetUp resets the lists, and TearDown removes the
 * windows and puts the plain factory back.
 */
#include "RecordingEndpoint.h"
#include "Records.h"
#include "tests/support/LogCapture.h"

#include "browser/MyWebBrowser.h"
#include "commands/BrowserManager.h"
#include "commands/MainClientEndpoint.h"
#include "platform/window/WinApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace commands;

namespace {

// A browser window that writes down every operation the manager calls on
// it, then does what the real window does.
class RecordingBrowser final : public CMyWebBrowser {
public:
    // Static, because the manager makes and deletes the browsers itself, and tests read the calls
    // and the deletion count after the objects are gone.
    static std::vector<std::string> s_calls;
    static int s_nDeleted;
    static std::function<void()> s_onNavigate;
    // Which windows answer true to a caption-mouse event.
    static std::vector<uint32_t> s_mouseOwners;

    ~RecordingBrowser() override { ++s_nDeleted; }

    bool LoadUrl(const std::u16string& url) override
    {
        s_calls.push_back("LoadUrl " + Narrow(url));
        return CMyWebBrowser::LoadUrl(url);
    }
    bool SetHtml(const std::u16string& html) override
    {
        s_calls.push_back("SetHtml " + Narrow(html));
        return CMyWebBrowser::SetHtml(html);
    }
    void RunScript(const std::string& script) override
    {
        s_calls.push_back("RunScript " + script);
        CMyWebBrowser::RunScript(script);
    }
    // Only notes the kind and runs the hook, without going on to the base class. The hook runs on
    // the dispatching thread, in the middle of the command, which lets a test act while the
    // manager is busy.
    void Navigate(uint32_t kind) override
    {
        s_calls.push_back("Navigate " + std::to_string(kind));
        if (s_onNavigate)
            s_onNavigate();
    }
    bool OnCaptionMouse(HWND, UINT, int, int) override
    {
        // Noted before the answer is worked out, so windows that refuse the event show up in the
        // list too.
        s_calls.push_back("OnCaptionMouse " + std::to_string(GetObjID()));
        return std::find(s_mouseOwners.begin(), s_mouseOwners.end(), GetObjID()) != s_mouseOwners.end();
    }
    void SetLostFocus() override
    {
        s_calls.push_back("SetLostFocus");
        CMyWebBrowser::SetLostFocus();
    }

private:
    // Cuts each UTF-16 unit down to one char, which keeps ASCII text such as these tests use
    // intact.
    static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
};

std::vector<std::string> RecordingBrowser::s_calls;
int RecordingBrowser::s_nDeleted = 0;
std::function<void()> RecordingBrowser::s_onNavigate;
std::vector<uint32_t> RecordingBrowser::s_mouseOwners;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

constexpr uint32_t kObjId = 77;

class DispatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        RecordingBrowser::s_calls.clear();
        RecordingBrowser::s_nDeleted = 0;
        // A hook left by an earlier test refers to that test's locals, so it must be gone before a
        // command can reach it.
        RecordingBrowser::s_onNavigate = nullptr;
        RecordingBrowser::s_mouseOwners.clear();
        CMainClientEndpoint::Set(&endpoint);
        // Has to be in place before the first create command, or the manager would make browsers
        // that record nothing.
        manager.SetBrowserFactory([] { return new RecordingBrowser; });
        WNDCLASSW wc {};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"dispatch_test_parent";
        // The same class is registered for each test and the result is not looked at; the check on
        // the parent window below is what catches an unusable class.
        RegisterClassW(&wc);
        hParent = CreateWindowExW(0, u"dispatch_test_parent", u"parent", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
            0, nullptr, nullptr, nullptr);
        ASSERT_TRUE(IsWindow(hParent));
        // A bare 12-byte header with object id 0. It comes after the endpoint is set, so the
        // events it turns on have somewhere to go.
        Dispatch(MakeRecord(CMD_SRV_ENABLE_EVENTS, 0, 12));
    }
    void TearDown() override
    {
        // Destroying the parent takes the browser windows with it; each
        // leaves the registry and deletes itself.
        DestroyWindow(hParent);
        // Handles messages still queued for the dying windows before Shutdown deals with whatever
        // is left in the registry.
        PumpMessages();
        manager.Shutdown();
        // The manager lives on after this fixture, so later users of it get plain browsers again.
        manager.SetBrowserFactory([] { return new CMyWebBrowser; });
        // The endpoint is a member of the fixture and is about to be destroyed; the global pointer
        // must not outlive it.
        CMainClientEndpoint::Set(nullptr);
    }

    void Dispatch(const std::vector<uint8_t>& record)
    {
        manager.Dispatch(record.data(), static_cast<int32_t>(record.size()));
    }
    static void PumpMessages()
    {
        MSG msg;
        // PeekMessageW returns at once when the queue is empty, so this drains what is there and
        // never blocks.
        while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Returns 0 when no browser is registered under the id afterwards, so tests can assert on the
    // handle alone. If the id was already in use, the handle is that of the existing window.
    HWND CreateBrowserWindow(uint32_t objId = kObjId)
    {
        Dispatch(MakeRecord(CMD_SRV_CREATE, objId, CreateInfoFor(hParent)));
        CMyWebBrowser* browser = manager.FindBrowser(objId);
        return browser ? browser->m_hWnd : 0;
    }
    // Keeps only the created events, so other events the endpoint collected do not disturb the
    // counts.
    std::vector<SentEvent> CreatedEvents()
    {
        std::vector<SentEvent> created;
        for (SentEvent& event : endpoint.Events()) {
            if (event.header.wCmd == CMD_CLIENT_CREATED)
                created.push_back(std::move(event));
        }
        return created;
    }

    CBrowserManager& manager = CBrowserManager::GetInstance();
    RecordingEndpoint endpoint;
    HWND hParent = 0;
};

// Overwrites the first header field and leaves the vector's length alone, so a test can make the
// declared and the real size disagree.
void SetDwSize(std::vector<uint8_t>& record, uint32_t dwSize)
{
    std::memcpy(record.data(), &dwSize, sizeof dwSize);
}

// N is deduced from the member pointer. Text of N or more characters fills the field and leaves no
// NUL; shorter text is followed by the zeros of the empty payload.
template<typename Payload, size_t N>
std::vector<uint8_t> WithText(uint16_t code, char (Payload::*field)[N], const std::string& text)
{
    Payload payload {};
    std::memcpy(payload.*field, text.data(), std::min(text.size(), N));
    return MakeRecord(code, kObjId, payload);
}

TEST_F(DispatchTest, each_command_acts_only_at_its_exact_size)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> record; // at the size the command accepts
        std::string expectedCall;
    };
    UrlInfo url {};
    std::strcpy(url.url, "http://a.test/");
    HtmlInfo html {};
    std::strcpy(html.html, "<p>hi</p>");
    ScriptInfo* script = new ScriptInfo {};
    std::strcpy(script->script, "go();");
    const std::vector<Row> rows = {
        { "load url", MakeRecord(CMD_SRV_LOAD_URL, kObjId, url), "LoadUrl http://a.test/" },
        { "set html", MakeRecord(CMD_SRV_SET_HTML, kObjId, html), "SetHtml <p>hi</p>" },
        { "run script", MakeRecord(CMD_SRV_RUN_SCRIPT, kObjId, *script), "RunScript go();" },
        { "go back", MakeRecord(CMD_SRV_GO_BACK, kObjId, 12), "Navigate 0" },
        { "go forward", MakeRecord(CMD_SRV_GO_FORWARD, kObjId, 12), "Navigate 1" },
        { "reload", MakeRecord(CMD_SRV_RELOAD, kObjId, 12), "Navigate 4" },
        { "stop", MakeRecord(CMD_SRV_STOP_LOAD, kObjId, 12), "Navigate 5" },
        { "lost focus", MakeRecord(CMD_SRV_LOST_FOCUS, kObjId, 12), "SetLostFocus" },
    };
    // The rows hold their own bytes by now, so the payload is no longer needed.
    delete script;
    ASSERT_TRUE(CreateBrowserWindow());

    // Each row is first sent in four spoiled forms. For a 12-byte command these are 16 bytes
    // declaring 16, 12 bytes declaring 16, 16 bytes declaring 12, and a correct record for another
    // object.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t size = static_cast<uint32_t>(row.record.size());
        std::vector<uint8_t> tooLong = row.record; // length and dwSize agree, 4 too many
        tooLong.resize(size + 4);
        SetDwSize(tooLong, size + 4);
        std::vector<uint8_t> sizeSaysMore = row.record;
        SetDwSize(sizeSaysMore, size + 4);
        std::vector<uint8_t> moreArrived = row.record;
        moreArrived.resize(size + 4);
        std::vector<uint8_t> otherWindow = row.record;
        // Byte 8 is the low byte of the object id, so 77 becomes 78.
        otherWindow[8] += 1; // dwObjID of no registered window

        RecordingBrowser::s_calls.clear();
        LogCapture log;
        for (const auto* ignored : { &tooLong, &sizeSaysMore, &moreArrived, &otherWindow })
            Dispatch(*ignored);
        EXPECT_TRUE(RecordingBrowser::s_calls.empty());
        // Ignored records leave the receive line and nothing else.
        EXPECT_EQ(log.Lines().size(), 4u);
        // Together with the total above, this shows that all four lines are receive lines.
        EXPECT_EQ(log.LinesWith("recv obj id=").size(), 4u);

        // The untouched record does act, which proves that the four before it were ignored for
        // their changes and not for some other reason.
        Dispatch(row.record);
        EXPECT_EQ(RecordingBrowser::s_calls, std::vector<std::string> { row.expectedCall });
    }
}

TEST_F(DispatchTest, resize_moves_the_window_to_the_parents_origin_at_the_new_size)
{
    const HWND hWnd = CreateBrowserWindow();
    ASSERT_TRUE(hWnd);
    ResizeInfo resize {};
    resize.rc = { 10, 20, 310, 170 };
    std::vector<uint8_t> longer = MakeRecord(CMD_SRV_RESIZE, kObjId, resize);
    longer.push_back(0);
    // The declared size is raised along with the appended byte, so the record is refused for being
    // too long and not for a mismatch. The window keeps its creation width of 200.
    SetDwSize(longer, 33);
    Dispatch(longer);
    RECT parentRect, rect;
    GetWindowRect(hParent, &parentRect);
    GetWindowRect(hWnd, &rect);
    EXPECT_EQ(rect.right - rect.left, 200);

    // The rectangle gives only the size: 310 - 10 = 300 wide and 170 - 20 = 150 high. Its left and
    // top, 10 and 20, do not move the window away from the parent's corner.
    Dispatch(MakeRecord(CMD_SRV_RESIZE, kObjId, resize));
    GetWindowRect(hWnd, &rect);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 150);
    EXPECT_EQ(rect.left, parentRect.left);
    EXPECT_EQ(rect.top, parentRect.top);
}

TEST_F(DispatchTest, an_unregistered_window_takes_no_more_commands_but_lives_on)
{
    const HWND hWnd = CreateBrowserWindow();
    ASSERT_TRUE(hWnd);
    Dispatch(MakeRecord(CMD_SRV_UNREGISTER, kObjId, 16, 16)); // wrong size: ignored
    Dispatch(MakeRecord(CMD_SRV_GO_BACK, kObjId, 12));
    Dispatch(MakeRecord(CMD_SRV_UNREGISTER, kObjId, 12));
    Dispatch(MakeRecord(CMD_SRV_GO_BACK, kObjId, 12));
    // Just one entry, from the command sent between the two unregister records. The refused one
    // left the window registered; the accepted one cut it off.
    EXPECT_EQ(RecordingBrowser::s_calls, std::vector<std::string> { "Navigate 0" });
    EXPECT_EQ(manager.FindBrowser(kObjId), nullptr);
    // Unregistering ends only the lookup by id: the window still exists and its object has not
    // been deleted.
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_EQ(RecordingBrowser::s_nDeleted, 0);
}

TEST_F(DispatchTest, set_windows_keeps_the_last_pair_and_reads_no_object_id)
{
    Dispatch(MakeRecord(CMD_SRV_SET_WINDOWS, 5, WindowPair { 11, 12 }));
    Dispatch(MakeRecord(CMD_SRV_SET_WINDOWS, 0, WindowPair { 21, 22 }));
    // Length and declared size agree on 24, so only the command's own size check can refuse this.
    // The pair 31, 32 must not replace 21, 22.
    std::vector<uint8_t> wrongSize = MakeRecord(CMD_SRV_SET_WINDOWS, 0, WindowPair { 31, 32 });
    wrongSize.resize(24);
    SetDwSize(wrongSize, 24);
    Dispatch(wrongSize);
    const CBrowserManager::WindowPair pair = manager.GetWindowPair();
    EXPECT_EQ(pair.hWnd1, static_cast<HWND>(21));
    EXPECT_EQ(pair.hParkWnd, static_cast<HWND>(22));
}

TEST_F(DispatchTest, a_created_window_is_a_hidden_child_of_the_named_parent_and_reports_its_handle)
{
    const HWND hWnd = CreateBrowserWindow();
    ASSERT_TRUE(hWnd);
    EXPECT_FALSE(IsWindowVisible(hWnd));
    EXPECT_EQ(GetAncestor(hWnd, GA_PARENT), hParent);
    RECT rect;
    GetWindowRect(hWnd, &rect);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 100);

    const std::vector<SentEvent> created = CreatedEvents();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].header.dwObjID, kObjId);
    EXPECT_EQ(created[0].header.wFlags, 0u);
    CreatedInfo info;
    ASSERT_EQ(created[0].payload.size(), sizeof info);
    std::memcpy(&info, created[0].payload.data(), sizeof info);
    // nSize counts the whole payload, itself included: four bytes of size and four of handle.
    EXPECT_EQ(info.nSize, 8);
    EXPECT_EQ(info.hWnd, static_cast<WireHandle>(hWnd));
}

TEST_F(DispatchTest, a_second_create_for_the_same_id_does_nothing)
{
    const HWND hWnd = CreateBrowserWindow();
    ASSERT_TRUE(hWnd);
    Dispatch(MakeRecord(CMD_SRV_CREATE, kObjId, CreateInfoFor(hParent)));
    // Still one event, so the repeated create is not even answered. The deletion count below shows
    // that no spare object was made and thrown away.
    EXPECT_EQ(CreatedEvents().size(), 1u);
    EXPECT_EQ(manager.FindBrowser(kObjId)->m_hWnd, hWnd);
    EXPECT_EQ(RecordingBrowser::s_nDeleted, 0);
}

TEST_F(
    DispatchTest, a_parent_that_is_not_a_window_gets_handle_zero_with_flag_bit_zero_and_frees_the_object_once)
{
    // Tries both a null handle and a nonzero number that names no window.
    for (WireHandle hBogus : { WireHandle(0), WireHandle(0x7ffffff0) }) {
        SCOPED_TRACE(hBogus);
        RecordingBrowser::s_nDeleted = 0;
        // Events pile up over both passes while the deletion count starts again, so the second
        // pass expects 1 + 1 = 2 events but still one deletion.
        const size_t eventsBefore = CreatedEvents().size();
        Dispatch(MakeRecord(CMD_SRV_CREATE, kObjId, CreateInfoFor(hBogus)));
        // Runs before the checks so that a second deletion triggered by a queued message would be
        // counted.
        PumpMessages();
        EXPECT_EQ(manager.FindBrowser(kObjId), nullptr);
        EXPECT_EQ(RecordingBrowser::s_nDeleted, 1);
        const std::vector<SentEvent> created = CreatedEvents();
        ASSERT_EQ(created.size(), eventsBefore + 1);
        const SentEvent& event = created.back();
        EXPECT_EQ(event.header.wFlags & 1, 1);
        EXPECT_EQ(event.header.dwObjID, kObjId);
        // The size 8 in little-endian order, then a zero handle. A failed create is answered in
        // the same layout as a successful one.
        EXPECT_EQ(event.payload, (std::vector<uint8_t> { 8, 0, 0, 0, 0, 0, 0, 0 }));
    }
}

TEST_F(DispatchTest, texts_without_a_nul_end_at_the_records_end)
{
    ASSERT_TRUE(CreateBrowserWindow());
    // Fills the field to its last byte. A reader that looked for a NUL would run on past the
    // record, so the text has to be bounded by the field's size.
    const std::string fullUrl(sizeof UrlInfo::url, 'u');
    Dispatch(WithText<UrlInfo>(CMD_SRV_LOAD_URL, &UrlInfo::url, fullUrl));
    const std::string fullHtml(sizeof HtmlInfo::html, 'h');
    Dispatch(WithText<HtmlInfo>(CMD_SRV_SET_HTML, &HtmlInfo::html, fullHtml));
    ScriptInfo* script = new ScriptInfo {};
    std::memset(script->script, 's', sizeof script->script);
    Dispatch(MakeRecord(CMD_SRV_RUN_SCRIPT, kObjId, *script));
    delete script;
    ASSERT_EQ(RecordingBrowser::s_calls.size(), 3u);
    EXPECT_EQ(RecordingBrowser::s_calls[0], "LoadUrl " + fullUrl);
    EXPECT_EQ(RecordingBrowser::s_calls[1], "SetHtml " + fullHtml);
    EXPECT_EQ(RecordingBrowser::s_calls[2], "RunScript " + std::string(sizeof ScriptInfo::script, 's'));
}

TEST_F(DispatchTest, empty_texts_call_nothing_and_unknown_codes_only_log_the_receive_line)
{
    ASSERT_TRUE(CreateBrowserWindow());
    LogCapture log;
    Dispatch(MakeRecord(CMD_SRV_LOAD_URL, kObjId, UrlInfo {}));
    Dispatch(MakeRecord(CMD_SRV_SET_HTML, kObjId, HtmlInfo {}));
    Dispatch(MakeRecord(999, kObjId, 12));
    // Even a record too short to hold an object id leaves a line, which makes four lines for four
    // records.
    Dispatch(MakeRecord(CMD_SRV_GO_BACK, kObjId, 5)); // shorter than a header
    EXPECT_TRUE(RecordingBrowser::s_calls.empty());
    EXPECT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.LinesWith("recv obj id=77, cmd=999, size=12").size(), 1u);
}

TEST_F(DispatchTest, the_parent_destroyed_from_outside_removes_and_deletes_the_window_once)
{
    const HWND hWnd = CreateBrowserWindow();
    ASSERT_TRUE(hWnd);
    DestroyWindow(hParent);
    PumpMessages();
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(manager.FindBrowser(kObjId), nullptr);
    // Exactly one: the window's own destruction deletes the object, and nothing else may delete it
    // again.
    EXPECT_EQ(RecordingBrowser::s_nDeleted, 1);
}

TEST_F(DispatchTest, shutdown_prepares_and_deletes_every_registered_window_and_leaves_them_to_the_system)
{
    const HWND hFirst = CreateBrowserWindow(1);
    const HWND hSecond = CreateBrowserWindow(2);
    ASSERT_TRUE(hFirst && hSecond);
    // Deletes the objects at once, with no messages pumped in between. TearDown calls it again, so
    // it must also cope with an empty registry.
    manager.Shutdown();
    EXPECT_EQ(RecordingBrowser::s_nDeleted, 2);
    EXPECT_EQ(manager.FindBrowser(1), nullptr);
    EXPECT_EQ(manager.FindBrowser(2), nullptr);
    EXPECT_TRUE(IsWindow(hFirst));
    // The windows are no longer linked to the deleted objects: destroying
    // them reaches nothing that was freed.
    DestroyWindow(hParent);
    PumpMessages();
    // Still two, so destroying the windows did not delete their objects a second time.
    EXPECT_EQ(RecordingBrowser::s_nDeleted, 2);
}

} // namespace

namespace {

TEST_F(DispatchTest, caption_mouse_events_go_to_the_windows_in_order_until_one_takes_them)
{
    ASSERT_TRUE(CreateBrowserWindow(1) && CreateBrowserWindow(2) && CreateBrowserWindow(3));
    RecordingBrowser::s_mouseOwners = { 2 };
    // Drops whatever was noted while the windows were created, so the list holds mouse calls
    // alone.
    RecordingBrowser::s_calls.clear();
    std::thread engineUi([&] { manager.DistributeMouse(0, WM_LBUTTONDOWN, 5, 5); });
    // The call list has no lock of its own; joining first makes it fit to read here.
    engineUi.join();
    // Window 2 takes the event, so window 3 is not asked.
    EXPECT_EQ(
        RecordingBrowser::s_calls, (std::vector<std::string> { "OnCaptionMouse 1", "OnCaptionMouse 2" }));
}

TEST_F(DispatchTest, a_caption_mouse_event_is_skipped_not_waited_for_while_a_command_holds_the_registry)
{
    ASSERT_TRUE(CreateBrowserWindow());
    std::atomic<bool> bDistributed { false };
    RecordingBrowser::s_onNavigate = [&] {
        // The command is under the registry lock now; the engine UI thread
        // must come back without waiting for it.
        std::thread engineUi([&] {
            manager.DistributeMouse(0, WM_MOUSEMOVE, 1, 1);
            bDistributed = true;
        });
        // Detached and not joined: if the mouse call did wait for the registry lock, a join here
        // would never return, because this thread is the one holding it.
        engineUi.detach();
        // Gives the other thread up to 200 times 10 ms, two seconds, so a blocked call fails the
        // test and does not hang it.
        for (int i = 0; i < 200 && !bDistributed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    Dispatch(MakeRecord(CMD_SRV_GO_BACK, kObjId, 12));
    EXPECT_TRUE(bDistributed) << "the mouse event waited for the registry lock";
    // No OnCaptionMouse entry appears, so the skipped event is dropped and not delivered once the
    // command is done.
    EXPECT_EQ(RecordingBrowser::s_calls, std::vector<std::string> { "Navigate 0" });
}

} // namespace
