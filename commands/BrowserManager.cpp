#include "commands/BrowserManager.h"

#include "browser/MyWebBrowser.h"
#include "commands/CommandSet.h"
#include "commands/MainClientEndpoint.h"
#include "commands/RecordCompressor.h"
#include "common/TextConvert.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

using namespace commands;

namespace {

// The window's Navigate kind for each navigation command.
constexpr struct {
    uint16_t wCmd;
    uint32_t kind;
} kNavigationKinds[] = {
    { CMD_SRV_GO_BACK, 0 },
    { CMD_SRV_GO_FORWARD, 1 },
    { CMD_SRV_RELOAD, 4 },
    { CMD_SRV_STOP_LOAD, 5 },
};

uint32_t NavigationKind(uint16_t wCmd)
{
    for (const auto& entry : kNavigationKinds)
        if (entry.wCmd == wCmd)
            return entry.kind;
    return 3; // Navigate does nothing with it
}

// The record of every command whose size is checked is exactly this long.
constexpr uint32_t kCreateSize = kRecordSizeOf<WebCreateInfo>;
constexpr uint32_t kResizeSize = kRecordSizeOf<ResizeInfo>;
constexpr uint32_t kLoadUrlSize = kRecordSizeOf<UrlInfo>;
constexpr uint32_t kSetHtmlSize = kRecordSizeOf<HtmlInfo>;
constexpr uint32_t kRunScriptSize = kRecordSizeOf<ScriptInfo>;
constexpr uint32_t kSetWindowsSize = kRecordSizeOf<commands::WindowPair>;
constexpr uint32_t kBareSize = kHeaderSize;

// Styles of the browser window: child, clip siblings, clip children, tab
// stop; hidden until its first page has loaded.
constexpr DWORD kBrowserWindowStyle = 0x46010000;

template<typename Payload> Payload ReadPayload(const uint8_t* record)
{
    Payload payload;
    std::memcpy(&payload, record + kHeaderSize, sizeof payload);
    return payload;
}

// A text field is read up to its first NUL, and never past its own end.
std::string ReadText(const uint8_t* field, size_t capacity)
{
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, capacity));
}

// Width or height from two edges, wrapping instead of overflowing on
// nonsense edges from the peer.
int Span(int32_t from, int32_t to)
{
    return static_cast<int>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// Made during static initialisation, before any thread of the program runs.
[[maybe_unused]] CBrowserManager* g_pBrowserManager = &CBrowserManager::GetInstance();

} // namespace

CBrowserManager::CBrowserManager()
    : m_browserFactory([] { return new CMyWebBrowser; })
{
}

CBrowserManager::~CBrowserManager() = default;

CBrowserManager& CBrowserManager::GetInstance()
{
    static CBrowserManager instance;
    return instance;
}

void CBrowserManager::SetBrowserFactory(BrowserFactory factory)
{
    m_browserFactory = std::move(factory);
}

void CBrowserManager::Dispatch(const uint8_t* record, int32_t length)
{
    if (!record || length < 1)
        return;
    // A record shorter than its header reads as if zeros followed it.
    CmdHeader header {};
    std::memcpy(&header, record, std::min<size_t>(static_cast<size_t>(length), sizeof header));
    LOG(INFO) << "recv obj id=" << header.dwObjID << ", cmd=" << header.wCmd << ", size=" << length;

    const uint32_t size = static_cast<uint32_t>(length);
    auto sized = [&](uint32_t expected) { return size == expected && header.dwSize == size; };
    const uint32_t objId = header.dwObjID;

    switch (header.wCmd) {
    case CMD_SRV_ENABLE_EVENTS:
        m_bEventsEnabled.store(1);
        break;
    case CMD_SRV_RESIZE:
        if (sized(kResizeSize))
            ResizeBrowser(objId, record);
        break;
    case CMD_SRV_UNREGISTER:
        if (sized(kBareSize))
            UnregisterBrowser(objId);
        break;
    case CMD_SRV_CLIENT_FINISH:
        Finish();
        break;
    case CMD_SRV_CREATE:
        if (sized(kCreateSize))
            CreateBrowser(objId, record);
        break;
    case CMD_SRV_LOAD_URL:
        if (sized(kLoadUrlSize)) {
            const std::u16string url
                = AnsiToWide(ReadText(record + kHeaderSize + offsetof(UrlInfo, url), sizeof UrlInfo::url));
            if (!url.empty())
                WithBrowser(objId, [&](CMyWebBrowser& browser) { browser.LoadUrl(url); });
        }
        break;
    case CMD_SRV_SET_HTML:
        if (sized(kSetHtmlSize)) {
            const std::u16string html = AnsiToWide(
                ReadText(record + kHeaderSize + offsetof(HtmlInfo, html), sizeof HtmlInfo::html));
            if (!html.empty())
                WithBrowser(objId, [&](CMyWebBrowser& browser) { browser.SetHtml(html); });
        }
        break;
    case CMD_SRV_GO_BACK:
    case CMD_SRV_GO_FORWARD:
    case CMD_SRV_RELOAD:
    case CMD_SRV_STOP_LOAD:
        if (sized(kBareSize)) {
            const uint32_t kind = NavigationKind(header.wCmd);
            WithBrowser(objId, [&](CMyWebBrowser& browser) { browser.Navigate(kind); });
        }
        break;
    case CMD_SRV_SET_WINDOWS:
        if (sized(kSetWindowsSize))
            SetWindows(record);
        break;
    case CMD_SRV_RUN_SCRIPT:
        if (sized(kRunScriptSize)) {
            const std::string script
                = ReadText(record + kHeaderSize + offsetof(ScriptInfo, script), sizeof ScriptInfo::script);
            if (!script.empty())
                WithBrowser(objId, [&](CMyWebBrowser& browser) { browser.RunScript(script); });
        }
        break;
    case CMD_SRV_LOST_FOCUS:
        if (sized(kBareSize))
            WithBrowser(objId, [](CMyWebBrowser& browser) { browser.SetLostFocus(); });
        break;
    default:
        break;
    }
}

int32_t CBrowserManager::Send(
    uint16_t code, int32_t flag, uint32_t objId, const void* payload, int32_t length)
{
    if ((m_bEventsEnabled.load() == 0 && code != CMD_CLIENT_CONNECTED) || m_bEventsStopped.load())
        return 0;
    // A negative length would make a record shorter than its own header.
    if (length < 0 || static_cast<uint32_t>(length) > kMaxRecordSize)
        return 0;

    std::vector<uint8_t> record(static_cast<size_t>(length) + kHeaderSize);
    CmdHeader header;
    header.dwSize = static_cast<uint32_t>(record.size());
    header.wCmd = code;
    header.wFlags = flag == 0 ? 1 : 0;
    header.dwObjID = objId;
    std::memcpy(record.data(), &header, sizeof header);
    if (length > 0 && payload)
        std::memcpy(record.data() + kHeaderSize, payload, static_cast<size_t>(length));

    uint8_t compressed[kMaxCompressedSize];
    const size_t compressedLength
        = CRecordCompressor::Compress(record.data(), record.size(), compressed, sizeof compressed);
    if (compressedLength == 0) {
        LOG(INFO) << "uncompress failed.";
        return 0;
    }
    vanduProcClient::IVDPC* pEndpoint = CMainClientEndpoint::Get();
    const int32_t result = compressedLength < kMaxCompressedSize && pEndpoint
        ? pEndpoint->SendData(compressed, static_cast<int32_t>(compressedLength))
        : 0;
    // The event is on its way: the reset of the compression state costs it nothing now.
    CRecordCompressor::PrepareNext();
    return result;
}

bool CBrowserManager::PreTranslate(const MSG& message)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (CMyWebBrowser* browser : m_Browsers) {
        if (browser->PreTranslateMessage(message))
            return true;
    }
    return false;
}

bool CBrowserManager::RemoveBrowser(CMyWebBrowser* window)
{
    if (!window)
        return false;
    LOG(INFO) << "remove browser from vector.";
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = std::find(m_Browsers.begin(), m_Browsers.end(), window);
    if (found != m_Browsers.end())
        m_Browsers.erase(found);
    return true;
}

void CBrowserManager::DistributeMouse(HWND hwnd, UINT message, int x, int y)
{
    // A main-thread command may hold the lock while it waits for this very
    // thread to handle an engine window's messages: waiting here would hang
    // both, so a busy registry costs the event instead.
    std::unique_lock<std::recursive_mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    for (CMyWebBrowser* browser : m_Browsers) {
        if (browser->OnCaptionMouse(hwnd, message, x, y))
            return;
    }
}

CBrowserManager::WindowPair CBrowserManager::GetWindowPair()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return { m_hWnd1, m_hParkWnd };
}

void CBrowserManager::DelAllBrowsers(bool bDelete)
{
    LOG(INFO) << "DelAllBrowsers.";
    if (!bDelete)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // PrepareDelete may come back through RemoveBrowser; walk a copy.
    const std::vector<CMyWebBrowser*> browsers = m_Browsers;
    for (CMyWebBrowser* browser : browsers) {
        browser->PrepareDelete();
        delete browser;
    }
    // Gives the engine time to close the browsers it was just asked to.
    if (!browsers.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    m_Browsers.clear();
}

void CBrowserManager::StopEvents()
{
    m_bEventsStopped.store(true);
}

void CBrowserManager::Shutdown()
{
    m_bEventsEnabled.store(0);
    if (g_hMouseHook) {
        UnhookWindowsHookEx(g_hMouseHook);
        g_hMouseHook = nullptr;
    }
    DelAllBrowsers(true);
}

CMyWebBrowser* CBrowserManager::FindBrowser(uint32_t objId)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (CMyWebBrowser* browser : m_Browsers) {
        if (browser->GetObjID() == objId)
            return browser;
    }
    return nullptr;
}

void CBrowserManager::WithBrowser(uint32_t objId, const std::function<void(CMyWebBrowser&)>& action)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (CMyWebBrowser* browser = FindBrowser(objId))
        action(*browser);
}

void CBrowserManager::CreateBrowser(uint32_t objId, const uint8_t* record)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (FindBrowser(objId))
        return;
    const WebCreateInfo info = ReadPayload<WebCreateInfo>(record);
    CMyWebBrowser* browser = m_browserFactory();
    browser->SetObjID(objId);
    browser->SetCreateInfo(info);

    const HWND hWnd = browser->CreateWnd(0, u"webbrowser", nullptr, kBrowserWindowStyle, 0, 0,
        Span(info.rcBrowser.left, info.rcBrowser.right), Span(info.rcBrowser.top, info.rcBrowser.bottom),
        static_cast<HWND>(info.hParent), nullptr, nullptr);
    if (hWnd) {
        m_Browsers.push_back(browser);
        return;
    }
    // A failed creation never disposes of the object: it is ours to free,
    // after the answer, which the main client waits for and which needs
    // nothing of the object (its destructor writes a log line and the
    // mutex's message).
    const CreatedInfo created { static_cast<int32_t>(sizeof(CreatedInfo)), 0 };
    Send(CMD_CLIENT_CREATED, 0, objId, &created, sizeof created);
    delete browser;
}

void CBrowserManager::ResizeBrowser(uint32_t objId, const uint8_t* record)
{
    const ResizeInfo info = ReadPayload<ResizeInfo>(record);
    WithBrowser(objId, [&](CMyWebBrowser& browser) {
        const HWND hWnd = browser.m_hWnd;
        if (IsWindow(hWnd))
            SetWindowPos(hWnd, 0, 0, 0, Span(info.rc.left, info.rc.right), Span(info.rc.top, info.rc.bottom),
                SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void CBrowserManager::UnregisterBrowser(uint32_t objId)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = std::find_if(m_Browsers.begin(), m_Browsers.end(),
        [objId](CMyWebBrowser* browser) { return browser->GetObjID() == objId; });
    if (found != m_Browsers.end())
        m_Browsers.erase(found);
}

void CBrowserManager::Finish()
{
    LOG(INFO) << "recv CMD_SRV_CLIENT_FINISH.";
    CMainClientEndpoint::Release();
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
}

void CBrowserManager::SetWindows(const uint8_t* record)
{
    const commands::WindowPair pair = ReadPayload<commands::WindowPair>(record);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_hWnd1 = static_cast<HWND>(pair.hWnd1);
    m_hParkWnd = static_cast<HWND>(pair.hParkWnd);
}
