/*
 * Plays both neighbours of a browser window: the main client, by handing command records to the
 * manager, and the engine, by calling the window's handler on the UI thread. A test creates a
 * window, makes a fake engine browser for it, attaches that and can then report load ends. What
 * the window sends lands in the recording endpoint, which SetUp installs before the first command
 * and EventsOf reads. TearDown destroys the parent, lets the engine run its remaining tasks and
 * only then removes the endpoint.
 */
#include "tests/browser/BrowserWindowFixture.h"

#include "platform/window/WinApi.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterPlainClass()
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"browsertest";
    // The result is ignored: this runs for every test and again on the engine UI thread, so the
    // class may exist already.
    RegisterClassW(&wc);
}

} // namespace

void BrowserWindowTest::SetUp()
{
    EngineThreadsTest::SetUp();
    CMainClientEndpoint::Set(&endpoint);
    Command(commands::CMD_SRV_ENABLE_EVENTS, 0);
    RegisterPlainClass();
    hParent = CreateWindowExW(0, u"browsertest", nullptr, 0, 50, 60, 640, 480, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(hParent, 0u);
    ShowWindow(hParent, SW_SHOW);
}

void BrowserWindowTest::TearDown()
{
    // Takes the browser windows with it (WM_DESTROY, then their deletion).
    if (IsWindow(hParent))
        DestroyWindow(hParent);
    FlushEngine();
    // The endpoint is a member and dies with the fixture, so the global pointer is cleared, but
    // after the flush, since a late task may still send through it.
    CMainClientEndpoint::Set(nullptr);
    EngineThreadsTest::TearDown();
}

void BrowserWindowTest::Command(uint16_t code, uint32_t objId, const void* payload, size_t size)
{
    std::vector<uint8_t> record(commands::kHeaderSize + size);
    // The length field counts the whole record, header included; a command without payload is just
    // kHeaderSize bytes.
    const commands::CmdHeader header { static_cast<uint32_t>(record.size()), code, 0, objId };
    std::memcpy(record.data(), &header, sizeof header);
    if (size)
        std::memcpy(record.data() + commands::kHeaderSize, payload, size);
    CBrowserManager::GetInstance().Dispatch(record.data(), static_cast<int32_t>(record.size()));
}

CMyWebBrowser* BrowserWindowTest::Create(
    uint32_t objId, int width, int height, HWND hDragWnd, int32_t captionHeight, const std::string& url)
{
    commands::WebCreateInfo info {};
    info.hParent = hParent;
    info.hDragWnd = hDragWnd;
    info.rcBrowser = { 0, 0, width, height };
    info.captionHeight = captionHeight;
    // The URL must be shorter than info.url; the zeros behind it end the string.
    std::memcpy(info.url, url.data(), url.size());
    Command(commands::CMD_SRV_CREATE, objId, &info, sizeof info);
    return CBrowserManager::GetInstance().FindBrowser(objId);
}

FakeBrowser BrowserWindowTest::MakeEngineBrowser(CMyWebBrowser& browser, int nId)
{
    using testing::Return;
    FakeBrowser fake = MakeBrowser(nId, false);
    // The engine's windows belong to the engine UI thread.
    const HWND hBrowserWnd = browser.m_hWnd;
    RunOnUi([&] {
        RegisterPlainClass();
        // Both handles are overwritten on every call, so a test with two windows has to save the
        // first pair before making the second.
        hEngineWnd = CreateWindowExW(
            0, u"browsertest", nullptr, 0x56010000, 3, 4, 20, 10, hBrowserWnd, nullptr, nullptr, nullptr);
        hEngineChild = CreateWindowExW(
            0, u"browsertest", nullptr, 0x56010000, 1, 1, 5, 5, hEngineWnd, nullptr, nullptr, nullptr);
    });
    ON_CALL(*fake.host, GetWindowHandle()).WillByDefault(Return(hEngineWnd));
    ON_CALL(*fake.frame, GetURL()).WillByDefault(Return(CefString("http://page.test/")));
    return fake;
}

void BrowserWindowTest::Attach(CMyWebBrowser& browser, const FakeBrowser& fake)
{
    CefRefPtr<QCefViewBrowserHandler> handler = CMyWebBrowserProbe::Handler(browser);
    CefRefPtr<CefBrowser> engineBrowser = fake.browser.get();
    RunOnUi([&] { handler->OnAfterCreated(engineBrowser); });
}

void BrowserWindowTest::LoadEnd(CMyWebBrowser& browser, const FakeBrowser& fake)
{
    CefRefPtr<QCefViewBrowserHandler> handler = CMyWebBrowserProbe::Handler(browser);
    // 200 is the HTTP status the engine passes for a page that loaded well.
    RunOnUi([&] { handler->OnLoadEnd(fake.browser.get(), fake.frame.get(), 200); });
}

void BrowserWindowTest::FlushEngine()
{
    // An empty task run on the UI thread: once it is done, the tasks queued there before it are
    // done too.
    RunOnUi([] {});
}

std::vector<SentEvent> BrowserWindowTest::EventsOf(uint16_t code)
{
    std::vector<SentEvent> found;
    for (SentEvent& event : endpoint.Events()) {
        if (event.header.wCmd == code)
            found.push_back(std::move(event));
    }
    return found;
}
